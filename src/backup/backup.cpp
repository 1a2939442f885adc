#include "backup/backup.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "backup/backup_log.h"
#include "backup/backup_testing.h"
#include "backup/backup_sites.h"
#include "console/console.h"
#include "file/dos_path.h"
#include "file/dos_error.h"
#include "file/file_ops.h"
#include "file/log_take_away.h"
#include "stop/stop.h"

namespace verla {

namespace backup {

namespace {

constexpr std::size_t kCopyBlock = 2048;
constexpr int kMessageRow = 4;

}  // namespace

// Called once the copy loop has ended, in tests (see run/process_state.h).
std::function<void()> gAfterCopyHook;
int gRefusalExitCode = 0;

namespace {

struct CopyResult {
  std::int64_t bytesRead = 0;
  std::int64_t bytesWritten = 0;
  bool endedOnEmptyRead = false;  // false: a write stored fewer bytes than read
};

// Streams the log into the backup through one block; stops on a read of 0
// bytes or on a write that stores fewer bytes than it was given.
CopyResult CopyBlocks(file::File& log, file::File& backup) {
  std::array<unsigned char, kCopyBlock> block;
  CopyResult result;
  for (;;) {
    stop::PollBreak();  // a large log takes seconds: Ctrl-C ends the copy at once
    std::size_t got = 0;
    CheckIo(file::ReadBlock(log, block.data(), block.size(), got), loc::kLogRead);
    if (got == 0) {
      result.endedOnEmptyRead = true;
      return result;
    }
    result.bytesRead += static_cast<std::int64_t>(got);
    std::size_t put = 0;
    CheckIo(file::WriteBlock(backup, block.data(), got, put), loc::kBackupWrite);
    result.bytesWritten += static_cast<std::int64_t>(put);
    if (put < got) return result;
  }
}

void WriteNotice(std::string_view text) {
  console::GotoXY(1, kMessageRow);
  console::Write(text);
  console::WriteLn();
}

void WriteDiskLine(const std::string& prefix, std::int64_t freeBytes, const char* tail) {
  console::GotoXY(1, kMessageRow);
  console::Write("Disk ");
  console::Write(prefix);
  console::Write(" as ");
  console::Write(std::to_string(freeBytes));
  console::Write(tail);
  console::WriteLn();
}

void Refuse(file::File& log, const std::string& prefix, std::int64_t freeBytes, std::int64_t size) {
  WriteDiskLine(prefix, freeBytes, " bytes free. ");
  console::Write("File size ");
  console::Write(std::to_string(size));
  console::Write(" bytes...");
  console::WriteLn();
  console::Write("Not enough disk space.");
  console::WriteLn();
  CheckIo(file::Close(log), loc::kRefusedLogClose);
}

// Copies the log into a new file that takes the backup name only once it
// holds the whole log. A write that stores fewer bytes than were read (the
// backup disk filled up) stops the run with 101; the partial copy is removed
// and an older backup of the name stays as it was. Returns whether the
// stored backup has the length copied; copied is the log as the copy left it.
bool CopyLog(file::File& log, const std::string& backupName, const std::string& prefix, std::int64_t freeBytes,
             std::int64_t size, file::FileStamp& copied) {
  file::File backup;
  CheckIo(file::CreateReplacement(backup, backupName, size), loc::kBackupCreate);
  WriteDiskLine(prefix, freeBytes, " bytes free ");
  console::Write("Copying ");
  console::Write(std::to_string(size));
  console::Write(" bytes...");
  console::Flush();  // a large log takes a while: show what is being done

  const CopyResult copy = CopyBlocks(log, backup);
  if (!copy.endedOnEmptyRead || copy.bytesWritten != copy.bytesRead) {
    file::Abandon(backup);
    RuntimeError(file::kDiskWriteError, loc::kBackupWrite, backupName);
  }
  CheckIo(file::Stat(log, copied), loc::kLogStamp);
  copied.size = copy.bytesRead;
  if (gAfterCopyHook) gAfterCopyHook();
  console::Write(" Done.");
  console::WriteLn();

  CheckIo(file::Close(log), loc::kLogClose);
  CheckIo(file::Close(backup), loc::kBackupClose);
  file::FileStamp stored;
  CheckIo(file::StatName(backupName, stored), loc::kBackupStamp);
  return stored.size == copy.bytesRead;
}

}  // namespace

BackupPlan PlanFor(int backupDay, int dayOfWeek) {
  if (backupDay == kNeverBackUp) return BackupPlan::Never;
  if (backupDay != dayOfWeek) return BackupPlan::NotToday;
  return BackupPlan::Copy;
}

std::string BackupName(const CalendarDate& date, int drive) {
  return file::DrivePrefix(drive) + std::to_string(date.month) + std::to_string(date.day) +
         std::to_string(date.year) + ".log";
}

void SetAfterCopyHook(std::function<void()> hook) { gAfterCopyHook = std::move(hook); }
void SetRefusalExitCode(int code) { gRefusalExitCode = code; }

void BackUp(const ConfigRecord& config, const CalendarDate& today) {
  const int drive = config.BackupDrive;
  const std::string backupName = BackupName(today, drive);
  switch (PlanFor(config.BackupDay, today.dayOfWeek)) {
    case BackupPlan::Never:
      WriteNotice("Not Copying activity log.");
      return;
    case BackupPlan::NotToday:
      WriteNotice("Not Copying activity log today.");
      return;
    case BackupPlan::Copy:
      break;
  }

  const std::string logName = file::PathFieldName(config.ActivityLogPath);
  file::File log;
  CheckIo(file::OpenRead(log, logName), loc::kLogOpen);
  std::int64_t size = 0;
  CheckIo(file::FileSize(log, size), loc::kLogSize);
  // Temporary files of earlier runs that were killed would take the space
  // the copy needs.
  file::RemoveStaleTemporaries(drive);
  std::int64_t freeBytes = 0;
  CheckIo(file::FreeSpace(drive, freeBytes), loc::kFreeSpace);
  const std::string prefix = file::DrivePrefix(drive);
  // A drive that does not exist (no entry, not a directory) cannot take the
  // backup file: path not found, as creating the file there would give.
  if (freeBytes < 0) RuntimeError(file::kPathNotFound, loc::kBackupCreate, backupName);

  // The space is tested before anything is created, so a refusal leaves any
  // older backup of this name as it was. Equal counts as not enough. The run
  // then ends with the refusal still on the screen.
  if (!(freeBytes > size)) {
    Refuse(log, prefix, freeBytes, size);
    stop::StopRun(gRefusalExitCode);
  }

  file::FileStamp copied;
  const bool complete = CopyLog(log, backupName, prefix, freeBytes, size, copied);
  if (config.KeepLog != 0 || !complete) return;
  file::LogTakeAway outcome = file::LogTakeAway::Changed;
  CheckIo(file::TakeAwayCopiedLog(logName, copied, outcome), loc::kLogErase);
  switch (outcome) {
    case file::LogTakeAway::Deleted:
      // Over the first line; the rest of that row stays as it was.
      console::GotoXY(1, kMessageRow);
      console::Write("Deleteing : ");
      console::Write(config.ActivityLogPath.View());
      console::WriteLn();
      return;
    case file::LogTakeAway::InUse:
      console::Write(kLogInUseNote);
      console::WriteLn();
      return;
    case file::LogTakeAway::Changed:
      console::Write(kLogChangedNote);
      console::WriteLn();
      return;
  }
}

}  // namespace backup

void BackupActivityLog() { backup::BackUp(gConfig, Today()); }

}  // namespace verla
