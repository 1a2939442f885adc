/*
 * Turns a board's several logs into one set of counts and one list of backups. BoardLogs names the
 * logs with node 1 first, and the scan, the settling and the backup step work from that list, so
 * they agree on what belongs to the board. ScanBoard reads log after log and hands the tallies to
 * BoardCounts, which sums the counters and picks the two dates of the period. With no nodes in the
 * board file, ScanBoardLogs and BackUpBoard go to the routines for a single log instead.
 */
#include "run/board_logs.h"

#include <optional>

#include "analysis/scanner.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "report/calendar.h"
#include "stop/stop.h"

namespace verla::run {

namespace {

using Counter = std::int32_t ActivityTallies::*;

// Every counter the scan raises (the derived figures are set later, from
// the board's counts).
constexpr Counter kCounters[] = {
    &ActivityTallies::Calls300,        &ActivityTallies::Calls1200,
    &ActivityTallies::Calls2400,       &ActivityTallies::Calls9600,
    &ActivityTallies::Calls14400,      &ActivityTallies::LocalLogons,
    &ActivityTallies::Uploads,         &ActivityTallies::Downloads,
    &ActivityTallies::RatioWarnings,   &ActivityTallies::RatioRejections,
    &ActivityTallies::CountRejections, &ActivityTallies::KByteRejections,
    &ActivityTallies::ProtoZmodem,     &ActivityTallies::ProtoYmodem,
    &ActivityTallies::ProtoYmodemG,    &ActivityTallies::ProtoKermit,
    &ActivityTallies::ProtoXmodemCrc,  &ActivityTallies::ProtoXmodem1K,
    &ActivityTallies::ProtoXmodem,     &ActivityTallies::LocalDownloads,
    &ActivityTallies::DoorsEntered,    &ActivityTallies::BulletinsRead,
    &ActivityTallies::SysopPages,      &ActivityTallies::MessagesLeft,
    &ActivityTallies::MessageLines,    &ActivityTallies::QuestionnaireAnswers,
    &ActivityTallies::FilesViewed,     &ActivityTallies::NewsletterReads,
    &ActivityTallies::NewUsers,        &ActivityTallies::DroppedCarrier,
    &ActivityTallies::NormalLogoffs,   &ActivityTallies::TimeExceeded,
    &ActivityTallies::ForcedOff,       &ActivityTallies::NoActivity,
    &ActivityTallies::BadNameHits,     &ActivityTallies::BadPasswords,
    &ActivityTallies::PhoneErrors,     &ActivityTallies::BirthdateErrors,
    &ActivityTallies::MinutesOnline,
};

// A counter raised without an overflow test, as the scan raises it.
void Add(std::int32_t& into, std::int32_t n) {
  // The sum is made unsigned because signed overflow is undefined: 2147483647 + 1 wraps to
  // -2147483648 here.
  into = static_cast<std::int32_t>(static_cast<std::uint32_t>(into) + static_cast<std::uint32_t>(n));
}

// One node's date for the period: its text and, when it is MM/DD/YY, its day.
struct PeriodDate {
  // Null until a first date is held, which Better and the end of BoardCounts test for; otherwise
  // it points into the nodes' tallies.
  const CountedString<8>* text = nullptr;
  std::optional<report::Date> date;
};

// Keeps the address of `text`, so the argument must outlive the result; a temporary would leave
// the pointer dangling.
PeriodDate DateOf(const CountedString<8>& text) { return {&text, report::ParseLogDate(text.View())}; }

// Whether `candidate` goes before `held` (earliest) or after it (latest);
// on equal dates the one held, the earlier node's, stays.
bool Better(const PeriodDate& candidate, const PeriodDate& held, bool earliest) {
  // The first candidate is taken even when it is no date, so a board without one readable date
  // still shows a node's text.
  if (held.text == nullptr) return true;
  // When one of the two parses and the other does not, the real date wins, whichever of them is
  // held.
  if (candidate.date.has_value() != held.date.has_value()) return candidate.date.has_value();
  if (!candidate.date) return false;  // neither is a date: the earlier node's stays
  // Compared as days, not as text: 12/30/96 comes before 01/02/97, though its text sorts after it.
  return earliest ? *candidate.date < *held.date : *candidate.date > *held.date;
}

}  // namespace

// Node 1 has to stay at index 0: SettleBoardLogs skips the first entry on the strength of it.
std::vector<NodeLog> BoardLogs(const ConfigRecord& config, const BoardFile& board) {
  std::vector<NodeLog> logs;
  logs.push_back({1, file::PathFieldName(config.ActivityLogPath)});
  for (const NodeLogPath& n : board.nodeLogs) logs.push_back({n.node, n.path});
  return logs;
}

ActivityTallies BoardCounts(std::span<const ActivityTallies> nodes) {
  ActivityTallies board{};
  // A single node's tallies go back whole, with the fields that the sums below do not touch.
  if (nodes.size() == 1) return nodes.front();
  PeriodDate start, end;
  int dated = 0;              // nodes with a dated log-on
  bool onlyOneDated = false;  // and the only such node has one, with no end
  for (const ActivityTallies& n : nodes) {
    for (const Counter c : kCounters) Add(board.*c, n.*c);
    for (int d = 0; d < 7; ++d) Add(board.CallsByDay[d], n.CallsByDay[d]);
    for (int h = 0; h < 24; ++h) Add(board.CallsByHour[h], n.CallsByHour[h]);
    // Doors are numbered from 1, unlike the days and hours above, so the last entry is included.
    for (int d = 1; d <= kDoorUseEntries; ++d) Add(board.DoorUse(d), n.DoorUse(d));
    // The counters are already added by now: a node without a start date loses its say in the
    // period, not its calls.
    if (n.PeriodStart.Length() == 0) continue;
    ++dated;
    // Overwritten by each dated node, so it means something only when `dated` ends at 1, which is
    // tested with it below.
    onlyOneDated = n.PeriodEnd.Length() == 0;
    const PeriodDate first = DateOf(n.PeriodStart);
    // With node 1 from 03/01/97 to 03/07/97 and node 2 holding just a start of 03/09/97, the
    // board's period ends on 03/09/97.
    const PeriodDate last = n.PeriodEnd.Length() == 0 ? first : DateOf(n.PeriodEnd);
    if (Better(first, start, true)) start = first;
    if (Better(last, end, false)) end = last;
  }
  if (start.text != nullptr) board.PeriodStart = *start.text;
  // For a lone log-on, `end` holds a copy of the start; without this test the board would show the
  // same date twice.
  if (end.text != nullptr && !(dated == 1 && onlyOneDated)) board.PeriodEnd = *end.text;
  return board;
}

bool BoardScan::AnyNotThereYet() const {
  for (const NodeScan& n : nodes)
    if (n.notThereYet) return true;
  return false;
}

bool LogNotThereYet(const std::string& path) {
  // An empty path means standard input, which has no name to look up.
  if (path.empty()) return false;
  file::FileStamp stamp;
  // Any other result gives false, an unreachable folder as much as a log that is there, and
  // ScanBoard then goes on to scan the path.
  return file::StatName(path, stamp) == file::kFileNotFound;
}

BoardScan ScanBoard(const std::vector<NodeLog>& logs, bool missingIsEmpty, CheckpointUse checkpoints) {
  BoardScan scan;
  std::vector<ActivityTallies> counts;
  for (const NodeLog& log : logs) {
    // The reference is good for this turn of the loop; the next emplace_back may move the
    // elements.
    NodeScan& node = scan.nodes.emplace_back();
    node.log = log;
    node.notThereYet = missingIsEmpty && LogNotThereYet(log.path);
    if (!node.notThereYet) {
      node.counts = ScanCheckpointed(log.path, checkpoints, node.lines);
    } else if (checkpoints != CheckpointUse::None) {
      KeepCheckpoint(log.path, std::nullopt);  // taken away: the next log starts afresh
    }
    // A log that is not there yet still adds its empty tallies, which keeps `counts` in node
    // order, as BoardCounts needs for equal dates.
    counts.push_back(node.counts);
    scan.lines += node.lines;
  }
  scan.counts = BoardCounts(counts);
  return scan;
}

std::vector<backup::LogToBackUp> BoardBackups(const ConfigRecord& config, const std::vector<NodeLog>& logs,
                                              const CalendarDate& today) {
  std::vector<backup::LogToBackUp> backups;
  for (const NodeLog& log : logs) {
    // Node 1's entry comes from the settings and not from log.path; the other nodes get their
    // number in the backup name.
    if (log.node == 1) {
      backups.push_back(backup::SettingsLog(config, today));
    } else {
      backups.push_back({log.path, log.path, backup::NodeBackupName(today, config.BackupDrive, log.node)});
    }
  }
  return backups;
}

void SettleBoardLogs(const ConfigRecord& config, const BoardFile& board, const CalendarDate& today) {
  backup::SettleSetAsideLogs(config, today);
  const std::vector<backup::LogToBackUp> backups = BoardBackups(config, BoardLogs(config, board), today);
  // Starts at 1 because entry 0 is node 1's log, which the first call above has settled.
  for (std::size_t i = 1; i < backups.size(); ++i) backup::SettleSetAsideLog(backups[i]);
}

void BackUpBoard(const ConfigRecord& config, const BoardFile& board, const CalendarDate& today) {
  if (board.nodeLogs.empty() || backup::PlanFor(config.BackupDay, today.dayOfWeek) != backup::BackupPlan::Copy) {
    backup::BackUp(config, today);  // the notice of a day without a backup, or one log
    return;
  }
  // The run stops here on a refusal even when the exit code is 0, as the help text gives it for a
  // run without --strict.
  if (backup::BackUpLogs(config, BoardBackups(config, BoardLogs(config, board), today)).refused)
    stop::StopRun(backup::RefusalExitCode());
}

void ScanBoardLogs(const BoardFile& board) {
  if (board.nodeLogs.empty()) {
    ScanActivityLog();  // a board of one node, as it always was
    return;
  }
  // With false, a missing log is scanned like the others instead of counting as empty, and
  // checkpoints stay at their default, None.
  gTallies = ScanBoard(BoardLogs(gConfig, board), false).counts;
}

}  // namespace verla::run
