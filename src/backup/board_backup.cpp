// The backup day of a board of several nodes: one space test for every log,
// then each log copied as a board of one node's is.
#include <string>
#include <vector>

#include "backup/backup_log.h"
#include "backup/backup_sites.h"
#include "file/dos_path.h"
#include "file/file_ops.h"

namespace verla::backup {

BoardBackupResult BackUpLogs(const ConfigRecord& config, const std::vector<LogToBackUp>& logs) {
  BoardBackupResult result;
  if (logs.size() > 1) {
    std::int64_t total = 0;
    for (const LogToBackUp& log : logs) {
      file::File f;
      CheckIo(file::OpenRead(f, log.logName), loc::kBoardLogOpen);
      std::int64_t size = 0;
      CheckIo(file::FileSize(f, size), loc::kBoardLogSize);
      CheckIo(file::Close(f), loc::kBoardLogClose);
      total += size;
    }
    // Killed runs' temporaries would take the space, as for one log.
    file::RemoveStaleTemporaries(config.BackupDrive);
    std::int64_t freeBytes = 0;
    CheckIo(file::FreeSpace(config.BackupDrive, freeBytes), loc::kBoardFreeSpace);
    result.freeBytes = freeBytes;
    result.bytesNeeded = total;
    if (freeBytes >= 0 && !(freeBytes > total)) {
      WriteRefusal(file::DrivePrefix(config.BackupDrive), freeBytes, total);  // as for one log, the sizes added
      result.refused = true;
      return result;
    }
  }
  for (const LogToBackUp& log : logs) {
    const LogBackupResult& one = result.logs.emplace_back(BackUpLog(config, log));
    if (one.refused) {
      result.refused = true;
      result.freeBytes = one.freeBytes;
      result.bytesNeeded = one.bytesNeeded;
      return result;
    }
  }
  return result;
}

}  // namespace verla::backup
