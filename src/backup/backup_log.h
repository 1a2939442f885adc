#pragma once
// The weekly backup of the activity log: the decisions as pure functions,
// and the copy itself working on a settings record and a date passed in.
// BackupActivityLog (backup/backup.h) runs it on gConfig and today's date.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "failure/runtime_error.h"
#include "records/config_record.h"

namespace verla::backup {

// Backup day kNeverBackUp means never; any other day that is not today's
// weekday is a day without a backup.

enum class BackupPlan { Never, NotToday, Copy };
BackupPlan PlanFor(int backupDay, int dayOfWeek);

// The backup name: drive prefix, month, day (neither with a leading zero),
// the four-digit year and ".log"; 14 characters at most ("B:12251993.log").
std::string BackupName(const CalendarDate& date, int drive);

// The one-line notes shown when the log stays although the sysop asked for
// its deletion: it changed in another way than by lines appended to it, or a
// program holds it open for writing (its later lines would be lost).
inline constexpr const char* kLogChangedNote = "Activity log changed during the copy, not deleted.";
inline constexpr const char* kLogInUseNote = "Activity log is held open by another program, not deleted.";

// The line that says, on row 3, that logs a stopped run (killed during the
// deletion) had left renamed aside were settled: bytes put back into the
// log (the count follows), or files removed because their backup holds them.
inline constexpr const char* kPutBackNote = "Activity log left aside by a stopped run, put back: ";
inline constexpr const char* kRemovedNote = "Activity log left aside by a stopped run, in its backup: removed.";
// A run that could not see every process that may write the log keeps it
// aside instead of deleting it, and says so below its deletion line; the
// next run says what it found: not written to since (removed), or written
// to (those bytes put back, the count follows).
inline constexpr const char* kKeptAsideNote =
    "Activity log kept aside until the next run can check that no one writes to it.";
inline constexpr const char* kKeptUnchangedNote =
    "Activity log kept aside by the last run: no one wrote to it since, removed.";
inline constexpr const char* kKeptWrittenNote = "Activity log kept aside by the last run: written to since, put back: ";
// A log set aside that a program still holds open for writing, or that
// grew while it was looked at, waits for a later run; a file of such a name
// that is not a regular file of the user the run works as is never read,
// and is named after this line.
inline constexpr const char* kHeldNote = "Activity log set aside is still being written to: left for a later run.";
// On a backup day with such a log still waiting, the copy waits too.
inline constexpr const char* kBackupWaitsNote =
    "Not Copying activity log yet: a log set aside is still being written to.";
inline constexpr const char* kLeftAloneNote = "Not this user's file, left alone beside the activity log:";

// Whether name is one the backup gives on this drive (BackupName): the
// drive prefix, six to eight digits, and ".log" or a three-digit node
// extension. The name a log set aside records is looked at only then.
bool IsOwnBackupName(std::string_view name, int drive);
bool IsOwnBackupNameOn(std::string_view name, std::string_view drivePrefix);

// The backup name of node `node`'s log on a board of several nodes: node 1's
// is BackupName's, node N's has the same stem and N in three digits for its
// extension ("A:1022027.002").
std::string NodeBackupName(const CalendarDate& date, int drive, int node);

// One log to back up: its name for the file layer, its path as the sysop
// wrote it (the deletion line shows it) and its backup's name.
struct LogToBackUp {
  std::string logName;
  std::string shownPath;
  std::string backupName;
};
// Node 1's: the settings' log under BackupName.
LogToBackUp SettingsLog(const ConfigRecord& config, const CalendarDate& today);

// What the copy of one log came to.
enum class LogTaken { Kept, Deleted, InUse, Changed, Incomplete };
struct LogBackupResult {
  bool refused = false;  // not enough space: nothing written
  std::int64_t freeBytes = 0;
  std::int64_t bytesNeeded = 0;  // what the copy holds (an older backup's part kept included)
  LogTaken taken = LogTaken::Kept;
};

// The lines of a backup refused for want of space, from row 4, in the
// warning colours: the drive's free bytes and the size the copy needs.
void WriteRefusal(const std::string& prefix, std::int64_t freeBytes, std::int64_t size);

// Copies one log on the backup day and takes it away when the settings say
// so: messages from row 4. A refusal for want of space is returned after its
// lines; the caller ends the run.
LogBackupResult BackUpLog(const ConfigRecord& config, const LogToBackUp& log);

// What the backup of a board's logs came to.
struct BoardBackupResult {
  bool refused = false;  // not enough space for every log: none written
  std::int64_t freeBytes = 0;
  std::int64_t bytesNeeded = 0;
  std::vector<LogBackupResult> logs;  // one a log copied or refused, in order
};

// The backup day of a board of several nodes: every log is measured and the
// space tested for all of them together before the first is written (equal
// counts as not enough), then each is copied by BackUpLog in turn. One log
// alone is BackUpLog's, unchanged.
BoardBackupResult BackUpLogs(const ConfigRecord& config, const std::vector<LogToBackUp>& logs);

// Settles what stopped runs left renamed aside beside the log (see
// file::SettleSetAsideLogs), before the log is scanned; says so on row 3
// when there was anything. Nothing is shown otherwise.
void SettleSetAsideLogs(const ConfigRecord& config, const CalendarDate& today);
// The same for one log and its backup.
void SettleSetAsideLog(const LogToBackUp& log);

// The whole stage for these settings and this date: messages from row 4,
// possibly a backup file, possibly the log deleted.
void BackUp(const ConfigRecord& config, const CalendarDate& today);

// The exit code of a run that ends on a refused backup (not enough space):
// 0, as it always was, unless the sysop asked for another (--strict).
void SetRefusalExitCode(int code);
int RefusalExitCode();

}  // namespace verla::backup
