#pragma once
// Everything the JSON file and the web page show, gathered by the run and
// handed to their builders whole: the builders read nothing else.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "records/activity_tallies.h"
#include "report/calendar.h"

namespace verla::report {

// The version of the JSON layout. It rises when a name changes meaning or
// shape or goes away, and only then: names are added under the same version,
// and the schema lets every object hold names it does not describe, so a
// script's saved copy keeps reading newer files of its version.
inline constexpr int kFormatVersion = 2;

// Calls at a speed the bulletin has no row for (28800, 33600 bps and the
// like): all calls less the five listed speeds and the local log-ons, never
// below 0 (a log-on line the counting rules see twice takes nothing away).
inline std::int64_t CallsAtOtherSpeeds(const ActivityTallies& t) {
  const std::int64_t listed =
      std::int64_t{t.Calls300} + t.Calls1200 + t.Calls2400 + t.Calls9600 + t.Calls14400 + t.LocalLogons;
  return std::max<std::int64_t>(0, std::int64_t{t.TotalCalls} - listed);
}

// The name of an hour of the day in the file and on the page: "00" to "23".
inline std::string HourKey(int hour) {
  return std::string{static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10)};
}

struct DoorFact {
  int number = 0;
  std::string name;  // as the board lists it, without the page's filling
  std::int32_t uses = 0;
};

struct LogFact {
  std::string name;                   // as the settings name it; empty: standard input
  std::optional<std::int64_t> bytes;  // unknown for a stream
  std::int64_t lines = 0;
  bool there = true;  // false: not there yet (a quiet night), counted as empty
};

// One node of the board and what its own log counted.
struct NodeFact {
  int node = 1;
  LogFact log;
  ActivityTallies tallies{};           // the derived figures set
  std::string periodStart, periodEnd;  // UTF-8, as its log writes them
};

// What the backup step came to.
enum class BackupOutcome { NotDue, Made, Skipped, Refused };

// One log copied (or not) on the backup day.
struct BackupFileFact {
  int node = 1;
  std::string log;       // as written
  std::string backup;    // the backup's name ("A:1022027.002")
  std::string logTaken;  // "kept", "deleted", "in_use", "changed", "incomplete", "not_there_yet"
};

struct BackupFact {
  BackupOutcome outcome = BackupOutcome::NotDue;
  std::string reason;                                  // in words, for every outcome
  std::string drive;                                   // "A:", "B:", or "" for the board directory
  std::optional<std::int64_t> freeBytes, bytesNeeded;  // as the space test measured them
  std::vector<BackupFileFact> files;
};

// One week or month of the history.
struct PeriodFigures {
  std::string name;          // "2026-W02" or "2026-01"
  Date first, last;          // the days the period spans
  Date firstSeen, lastSeen;  // the first and last day a log-on line of it names
  std::int64_t calls = 0;
  std::int64_t minutesOnline = 0;
  std::int64_t uploads = 0;
  std::int64_t downloads = 0;
  std::int64_t newUsers = 0;
  std::int64_t messagesLeft = 0;
};

struct HistorySource {
  std::string name;  // as found: "A:1112026.log", or the log's name
  std::int64_t bytes = 0;
  std::string heldBy;  // the file whose first bytes are all of this one; empty: counted
  // It came to its end before `bytes` while it was read (cut short meanwhile):
  // only what was still there is counted.
  bool countedInPart = false;
};

struct History {
  std::vector<HistorySource> sources;
  std::vector<std::string> unreadable;  // one sentence each
  std::vector<PeriodFigures> weeks;
  std::vector<PeriodFigures> months;
  std::int64_t linesBeforeAnyDate = 0;  // in copies without a dated log-on line
};

struct StatsFacts {
  ActivityTallies tallies{};  // the derived figures set
  // Texts in UTF-8 (the run turns the board's code page 437 into it).
  std::string periodStart, periodEnd;  // as the log writes them
  std::string boardName;
  std::string creditLine;
  std::vector<DoorFact> doors;  // doors 1 to DoorCount
  LogFact log;                  // node 1's, the log the settings name
  std::vector<NodeFact> nodes;  // every node's own; empty: node 1 alone, from log and tallies
  std::optional<BackupFact> backup;
  std::vector<std::string> warnings;  // the warning lines the run printed
  std::string programVersion;
  WallTime made;  // when the run wrote the files
  // The four pages as the board shows them, in UTF-8, without the board's
  // display codes.
  std::vector<std::vector<std::string>> bulletinPages;
  // The RIPscrip lines heading the RIP bulletin, in code page 437; empty when
  // the run writes no RIP bulletin.
  std::vector<std::string> ripCommands;
  std::optional<History> history;
};

}  // namespace verla::report
