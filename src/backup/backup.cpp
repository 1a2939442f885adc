#include "backup/backup.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/after_copy.h"
#include "backup/backup_log.h"
#include "backup/backup_sites.h"
#include "common/printable.h"
#include "console/console.h"
#include "file/block_read.h"
#include "file/copy_record.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "file/log_settle.h"
#include "file/log_take_away.h"
#include "stop/stop.h"

namespace verla {

namespace backup {

namespace {

constexpr std::size_t kCopyBlock = 2048;
constexpr int kMessageRow = 4;
constexpr int kSettledRow = 3;  // between the heading's rule and the backup's lines

}  // namespace

int gRefusalExitCode = 0;

namespace {

struct CopyResult {
  std::int64_t bytesRead = 0;
  std::int64_t bytesWritten = 0;
  bool complete = false;  // false: a write stored fewer bytes than read
};

constexpr std::int64_t kToTheEnd = std::numeric_limits<std::int64_t>::max();

// Streams a file (its first `most` bytes) into the backup through one block;
// stops on a read of 0 bytes, once `most` bytes are copied, or on a write
// that stores fewer bytes than it was given.
CopyResult CopyBlocks(file::File& from, Location readAt, file::File& backup, std::int64_t most = kToTheEnd) {
  std::array<unsigned char, kCopyBlock> block;
  CopyResult result;
  for (;;) {
    stop::PollBreak();  // a large log takes seconds: Ctrl-C ends the copy at once
    std::size_t got = 0;
    if (result.bytesRead < most) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kCopyBlock, most - result.bytesRead));
      CheckIo(file::ReadBlock(from, block.data(), want, got), readAt);
    }
    if (got == 0) {
      result.complete = true;
      return result;
    }
    result.bytesRead += static_cast<std::int64_t>(got);
    std::size_t put = 0;
    CheckIo(file::WriteBlock(backup, block.data(), got, put), loc::kBackupWrite);
    result.bytesWritten += static_cast<std::int64_t>(put);
    if (put < got) return result;
  }
}

// An older backup under today's name: one of 11 January when it is 1
// November, or this morning's when the board's day is backed up twice.
struct OlderBackup {
  file::File file;
  std::int64_t size = 0;
  // Its first bytes kept at the front of the new copy: all of it, unless a
  // record of a copy of this very log says where that copy began in it, or
  // it is the log's own first bytes (the same log kept, grown since).
  std::int64_t kept = 0;
};

// Reads `want` bytes at `at` (fewer only at the end of the file).
std::size_t ReadAt(file::File& f, std::int64_t at, unsigned char* data, std::size_t want, Location where) {
  std::size_t got = 0;
  while (got < want) {
    std::size_t n = 0;
    CheckIo(file::ReadBlockAt(f, at + static_cast<std::int64_t>(got), data + got, want - got, n), where);
    if (n == 0) break;
    got += n;
  }
  return got;
}

// Whether the older backup's bytes from `from` to its end are the log's
// first bytes, compared block by block without moving where either stands.
bool RepeatsTheLogFrom(file::File& log, std::int64_t logSize, OlderBackup& older, std::int64_t from) {
  if (from < 0 || from > older.size || older.size - from > logSize) return false;
  std::array<unsigned char, kCopyBlock> ours, theirs;
  for (std::int64_t at = from; at < older.size;) {
    stop::PollBreak();
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kCopyBlock, older.size - at));
    if (ReadAt(older.file, at, theirs.data(), want, loc::kOlderRead) != want ||
        ReadAt(log, at - from, ours.data(), want, loc::kLogRead) != want ||
        !std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(want), theirs.begin()))
      return false;
    at += static_cast<std::int64_t>(want);
  }
  return true;
}

bool SameLog(const file::CopyRecord& a, const file::CopyRecord& b) {
  return a.device == b.device && a.inode == b.inode && a.bornNs == b.bornNs;
}

// Opens an older backup of the name when there is one and decides what of
// it the new copy keeps, by the log's identity, never by its bytes alone:
//  - a record of an earlier copy of this very log (a run stopped before the
//    log was gone, or a log that stays) says where that copy began: what
//    lies past it is dropped and copied again, when the log still begins
//    with all of it;
//  - without a record, a log the settings keep that begins with the whole
//    backup (the same log, grown) replaces it;
//  - otherwise all of it stays, and the whole log follows.
// False when there is none.
bool LookAtOlderBackup(const std::string& backupName, file::File& log, std::int64_t logSize, bool logKept,
                       const file::CopyRecord& self, const file::CopyRecord* record, OlderBackup& older) {
  const int e = file::OpenRead(older.file, backupName);
  if (e == file::kFileNotFound) return false;
  CheckIo(e, loc::kOlderOpen);
  CheckIo(file::FileSize(older.file, older.size), loc::kOlderRead);
  older.kept = older.size;
  if (record != nullptr) {
    if (SameLog(*record, self) && RepeatsTheLogFrom(log, logSize, older, record->backupSize))
      older.kept = record->backupSize;
  } else if (logKept && RepeatsTheLogFrom(log, logSize, older, 0)) {
    older.kept = 0;
  }
  if (older.kept == 0) CheckIo(file::Close(older.file), loc::kOlderClose);
  return true;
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
  WriteRefusal(prefix, freeBytes, size);
  CheckIo(file::Close(log), loc::kRefusedLogClose);
}

// Copies the log into a new file that takes the backup name only once it
// holds the whole log, after the part of an older backup it keeps (kept:
// open, or null). A write that stores fewer bytes than were read (the backup disk
// filled up) stops the run with 101; the partial copy is removed and an
// older backup of the name stays as it was. Returns whether the stored
// backup has the length written; copied is the log as the copy left it.
bool CopyLog(file::File& log, OlderBackup* kept, std::int64_t toWrite, const std::string& backupName,
             const std::string& prefix, std::int64_t freeBytes, std::int64_t size, file::FileStamp& copied,
             std::int64_t& stored) {
  file::File backup;
  CheckIo(file::CreateCopyOf(backup, backupName, log, toWrite), loc::kBackupCreate);
  // A backup written in place holds bytes of the copy from its first write:
  // its record must then outlive any stop. A new file takes the name only
  // when it is closed.
  const bool inPlace = file::WritesInPlace(backup);
  if (inPlace) file::KeepCopyRecordOnStop();
  WriteDiskLine(prefix, freeBytes, " bytes free ");
  console::Write("Copying ");
  console::Write(std::to_string(size));
  console::Write(" bytes...");
  console::Flush();  // a large log takes a while: show what is being done

  std::int64_t keptBytes = 0;
  if (kept != nullptr) {
    const CopyResult older = CopyBlocks(kept->file, loc::kOlderRead, backup, kept->kept);
    if (!older.complete || older.bytesWritten != older.bytesRead || older.bytesRead != kept->kept) {
      file::Abandon(backup);
      RuntimeError(file::kDiskWriteError, loc::kBackupWrite, backupName);
    }
    keptBytes = older.bytesWritten;
    CheckIo(file::Close(kept->file), loc::kOlderClose);
  }
  const CopyResult copy = CopyBlocks(log, loc::kLogRead, backup);
  if (!copy.complete || copy.bytesWritten != copy.bytesRead) {
    file::Abandon(backup);
    RuntimeError(file::kDiskWriteError, loc::kBackupWrite, backupName);
  }
  CheckIo(file::Stat(log, copied), loc::kLogStamp);
  copied.size = copy.bytesRead;
  AfterCopy();
  console::Write(" Done.");
  console::WriteLn();

  CheckIo(file::Close(log), loc::kLogClose);
  // From the moment the copy takes the backup's name, the record stays.
  file::KeepCopyRecordOnStop();
  const int closed = file::Close(backup);
  if (closed != file::kOk && !inPlace) file::RemoveCopyRecordOnStop();  // the backup as it was
  CheckIo(closed, loc::kBackupClose);
  file::FileStamp backupStamp;
  CheckIo(file::StatName(backupName, backupStamp), loc::kBackupStamp);
  stored = backupStamp.size;
  return stored == keptBytes + copy.bytesRead;
}

// The note of a log kept against the settings, for the sysop of an
// interactive run: its screen is cleared before the note can be read.
void NoteKeptLog(const LogToBackUp& which, std::string_view why) {
  stop::NoteBehindTheClearScreen("verla: the activity log " + Printable(which.logName) + " is backed up to " +
                                 Printable(which.backupName) + " but not deleted: " + std::string(why));
}

}  // namespace

void WriteRefusal(const std::string& prefix, std::int64_t freeBytes, std::int64_t size) {
  const console::WarningLines warning;
  WriteDiskLine(prefix, freeBytes, " bytes free. ");
  console::Write("File size ");
  console::Write(std::to_string(size));
  console::Write(" bytes...");
  console::WriteLn();
  console::Write("Not enough disk space.");
  console::WriteLn();
}

BackupPlan PlanFor(int backupDay, int dayOfWeek) {
  if (backupDay == kNeverBackUp) return BackupPlan::Never;
  if (backupDay != dayOfWeek) return BackupPlan::NotToday;
  return BackupPlan::Copy;
}

std::string BackupName(const CalendarDate& date, int drive) {
  return file::DrivePrefix(drive) + std::to_string(date.month) + std::to_string(date.day) + std::to_string(date.year) +
         ".log";
}

void SetRefusalExitCode(int code) { gRefusalExitCode = code; }
int RefusalExitCode() { return gRefusalExitCode; }

std::string NodeBackupName(const CalendarDate& date, int drive, int node) {
  std::string name = BackupName(date, drive);
  if (node == 1) return name;
  const std::string digits = std::to_string(node);
  name.resize(name.size() - 3);  // "log"
  return name + std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits;
}

LogToBackUp SettingsLog(const ConfigRecord& config, const CalendarDate& today) {
  return {file::PathFieldName(config.ActivityLogPath), std::string(config.ActivityLogPath.View()),
          BackupName(today, config.BackupDrive)};
}

void BackUp(const ConfigRecord& config, const CalendarDate& today) {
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
  // The run ends with the refusal still on the screen.
  if (BackUpLog(config, SettingsLog(config, today)).refused) stop::StopRun(gRefusalExitCode);
}

LogBackupResult BackUpLog(const ConfigRecord& config, const LogToBackUp& which) {
  const int drive = config.BackupDrive;
  const std::string& backupName = which.backupName;
  const std::string& logName = which.logName;
  LogBackupResult result;
  // Lines still waiting beside the log go back ahead of it: a copy made
  // now would hold the log's lines without them, and the next copy would
  // hold those lines again. The backup waits for a later run.
  if (file::AsideLogsWaiting(logName)) {
    WriteNotice(kBackupWaitsNote);
    return result;
  }
  // A file of the backup's name that another user made, or that anyone may
  // write, is never written into: on a shared backup drive it would give
  // the log to them, their lines ahead of it, and the log would then go.
  if (const int e = file::CheckOwnToWriteInto(backupName)) RuntimeError(e, loc::kBackupCreate, backupName);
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

  // A backup is never replaced by a copy that does not hold it: what of an
  // older one of this name is not an earlier copy of this very log stays at
  // the front of the new copy.
  file::CopyRecord self;
  CheckIo(file::LogIdentity(log, self), loc::kLogStamp);
  bool recorded = false;
  file::CopyRecord record;
  CheckIo(file::ReadCopyRecord(backupName, recorded, record), loc::kCopyRecordRead);
  OlderBackup older;
  const bool keepOlder =
      LookAtOlderBackup(backupName, log, size, config.KeepLog != 0, self, recorded ? &record : nullptr, older) &&
      older.kept > 0;
  const std::int64_t kept = keepOlder ? older.kept : 0;
  const std::int64_t toWrite = kept + size;

  // The space is tested before anything is created, so a refusal leaves any
  // older backup of this name as it was. It counts every byte the new copy
  // will hold; equal counts as not enough. The caller then ends the run
  // with the refusal still on the screen.
  result.freeBytes = freeBytes;
  result.bytesNeeded = toWrite;
  if (!(freeBytes > toWrite)) {
    Refuse(log, prefix, freeBytes, size);
    if (keepOlder) CheckIo(file::Close(older.file), loc::kOlderClose);
    result.refused = true;
    return result;
  }

  // Before the copy, the record of it: should the run be stopped before the
  // log is gone, the next run knows what past `kept` is this log's copy.
  // It stays while the log stays under its name, unless the copy is the
  // whole backup of a log the settings keep (that log begins with it).
  self.backupSize = kept;
  CheckIo(file::WriteCopyRecord(backupName, self), loc::kCopyRecordWrite);
  file::FileStamp copied;
  std::int64_t stored = 0;
  const bool complete =
      CopyLog(log, keepOlder ? &older : nullptr, toWrite, backupName, prefix, freeBytes, size, copied, stored);
  if (config.KeepLog != 0) {
    if (complete && kept == 0) CheckIo(file::RemoveCopyRecord(backupName), loc::kCopyRecordRemove);
    return result;
  }
  if (!complete) {
    result.taken = LogTaken::Incomplete;
    return result;
  }
  file::LogTakeAway outcome = file::LogTakeAway::Changed;
  CheckIo(file::TakeAwayCopiedLog(logName, copied, backupName, stored, outcome), loc::kLogErase);
  // The log gone from its name: what is left aside of it says itself what
  // the backup holds.
  if (outcome == file::LogTakeAway::Deleted || outcome == file::LogTakeAway::KeptAside)
    CheckIo(file::RemoveCopyRecord(backupName), loc::kCopyRecordRemove);
  switch (outcome) {
    case file::LogTakeAway::Deleted:
    case file::LogTakeAway::KeptAside:
      // Over the first line; the rest of that row stays as it was.
      console::GotoXY(1, kMessageRow);
      console::Write("Deleteing : ");
      console::Write(which.shownPath);
      console::WriteLn();
      if (outcome == file::LogTakeAway::KeptAside) {
        // Gone from its name, but not yet deleted: said below the copy.
        console::GotoXY(1, kMessageRow + 2);
        console::Write(kKeptAsideNote);
        console::WriteLn();
      }
      result.taken = LogTaken::Deleted;
      return result;
    case file::LogTakeAway::InUse: {
      const console::WarningLines warning;
      console::Write(kLogInUseNote);
      console::WriteLn();
      NoteKeptLog(which, "another program holds it open for writing");
      result.taken = LogTaken::InUse;
      return result;
    }
    case file::LogTakeAway::Changed: {
      const console::WarningLines warning;
      console::Write(kLogChangedNote);
      console::WriteLn();
      NoteKeptLog(which, "it changed during the copy");
      result.taken = LogTaken::Changed;
      return result;
    }
  }
  return result;
}

bool IsOwnBackupNameOn(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  const auto dot = name.find('.');
  if (dot == std::string_view::npos || dot < 6 || dot > 8) return false;
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view stem = name.substr(0, dot), extension = name.substr(dot + 1);
  return digits(stem) && (extension == "log" || (extension.size() == 3 && digits(extension)));
}

bool IsOwnBackupName(std::string_view name, int drive) { return IsOwnBackupNameOn(name, file::DrivePrefix(drive)); }

void SettleSetAsideLogs(const ConfigRecord& config, const CalendarDate& today) {
  SettleSetAsideLog(SettingsLog(config, today));
}

void SettleSetAsideLog(const LogToBackUp& log) {
  // The drive prefix of the log's backup name: the names a leftover may
  // record are those the backup gives on that drive.
  const auto colon = log.backupName.find(':');
  const std::string prefix = colon == std::string::npos ? std::string() : log.backupName.substr(0, colon + 1);
  file::SettledAside settled;
  CheckIo(file::SettleSetAsideLogs(
              log.logName, log.backupName, [&prefix](std::string_view name) { return IsOwnBackupNameOn(name, prefix); },
              settled),
          loc::kSettle);
  // Nothing to tell: the screen stays as it always was.
  if (settled.putBack == 0 && settled.removed == 0 && settled.held == 0 && settled.leftAlone.empty()) return;
  const console::WarningLines warning;
  console::GotoXY(1, kSettledRow);
  // Logs a stopped run left aside, then those the last run kept aside.
  const int putBack = settled.putBack - settled.keptPutBack;
  if (putBack > 0) {
    console::Write(kPutBackNote);
    console::Write(std::to_string(settled.bytesPutBack - settled.keptBytesPutBack));
    console::Write(" bytes.");
    console::WriteLn();
  } else if (settled.removed - settled.keptRemoved > 0) {
    console::Write(kRemovedNote);
    console::WriteLn();
  }
  if (settled.keptPutBack > 0) {
    console::Write(kKeptWrittenNote);
    console::Write(std::to_string(settled.keptBytesPutBack));
    console::Write(" bytes.");
    console::WriteLn();
  } else if (settled.keptRemoved > 0) {
    console::Write(kKeptUnchangedNote);
    console::WriteLn();
  }
  if (settled.held > 0) {
    console::Write(kHeldNote);
    console::WriteLn();
  }
  if (!settled.leftAlone.empty()) {
    console::Write(kLeftAloneNote);
    for (std::size_t i = 0; i < settled.leftAlone.size(); ++i) {
      console::Write(i == 0 ? " " : ", ");
      console::Write(settled.leftAlone[i]);
    }
    console::WriteLn();
  }
}

}  // namespace backup

void BackupActivityLog() { backup::BackUp(gConfig, Today()); }
void SettleSetAsideLogs() { backup::SettleSetAsideLogs(gConfig, Today()); }

}  // namespace verla
