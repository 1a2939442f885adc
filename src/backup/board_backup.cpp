// The backup day of a board of several nodes: one space test for every log,
// then each log copied as a board of one node's is.
#include <string>
#include <vector>

#include "backup/backup_log.h"
#include "backup/backup_sites.h"
#include "console/console.h"
#include "file/dos_path.h"
#include "file/file_ops.h"

namespace verla::backup {

namespace {

constexpr int kMessageRow = 4;

// The refusal lines of a single log, for all of them: their sizes added.
void RefuseAll(const std::string& prefix, std::int64_t freeBytes, std::int64_t size) {
  const console::WarningLines warning;
  console::GotoXY(1, kMessageRow);
  console::Write("Disk ");
  console::Write(prefix);
  console::Write(" as ");
  console::Write(std::to_string(freeBytes));
  console::Write(" bytes free. ");
  console::WriteLn();
  console::Write("File size ");
  console::Write(std::to_string(size));
  console::Write(" bytes...");
  console::WriteLn();
  console::Write("Not enough disk space.");
  console::WriteLn();
}

}  // namespace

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
      RefuseAll(file::DrivePrefix(config.BackupDrive), freeBytes, total);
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
