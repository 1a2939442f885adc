#pragma once
// A made-up year of a board and its weekly backups, as the program makes
// them: callers every day, a backup of the log each Sunday night under the
// date's name (month, day, year, ".log"), some Sundays backed up twice, and
// an older backup of the same name kept in front of the new copy without
// repeating it. Names collide across the year (1112026.log is 11 January
// and 1 November). The same shape always gives the same bytes.
#include <cstdint>
#include <map>
#include <string>

namespace verla::testing {

struct BackupYearShape {
  int year = 2026;
  std::uint64_t seed = 1;
  int mostCallsADay = 12;  // each day has 1 to this many calls
  bool keepLog = false;    // the log stays after its backup (it grows all year)
};

struct BackupYear {
  std::map<std::string, std::string> backups;  // "1112026.log" -> bytes
  std::string log;                             // the activity log at the year's end
  // Calls by the Monday that opens their week ("2026-01-05"), counted as the
  // calls were made, whichever files hold them.
  std::map<std::string, std::int64_t> callsByWeek;
  std::int64_t calls = 0;
  int backupRuns = 0;  // backups made, second runs on one day included
  int secondRuns = 0;
};

BackupYear GenerateBackupYear(const BackupYearShape& shape);

}  // namespace verla::testing
