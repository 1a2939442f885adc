#include "run/batch_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "analysis/line_ends.h"
#include "analysis/scanner.h"
#include "backup/backup_log.h"
#include "bulletin/bulletin_writer.h"
#include "common/clock.h"
#include "console/console.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "records/config_record.h"
#include "report/history.h"
#include "report/report_files.h"
#include "run/board_logs.h"
#include "run/command_line.h"
#include "run/kept_history.h"
#include "run/scan_checkpoints.h"
#include "run/statistics_run.h"
#include "stop/stop.h"

namespace verla::run {

namespace {

// A path as the sysop wrote it in the form.
std::string Shown(const CountedString<30>& field, const char* whenEmpty) {
  const std::string name = file::PathFieldName(field);
  return name.empty() ? std::string(whenEmpty) : name;
}

// One line of the run's output, from the first column like the backup's.
void PrintLine(const std::string& text) {
  console::GotoXY(1, 3);
  console::Write(text);
  console::WriteLn();
}

std::string ConvertedTail() {
  return " has line feeds but no carriage return: its lines end at CR, and it looks converted to LF line"
         " ends (convert it back, e.g. with unix2dos)";
}

// A line the sysop should act on: printed also by a quiet run.
void PrintWarning(const std::string& text) {
  const console::WarningLines warning;
  PrintLine(text);
}

bool SettingsFileMissing() {
  std::string host;
  if (file::ResolveDosPath(kConfigFileName, host) != 0) return true;
  return access(host.c_str(), F_OK) != 0 && errno == ENOENT;
}

// A log named by its path that is missing from a directory that is there:
// the board deleted it with its backup and makes a new one at its next call.
bool SettingsLogNotThereYet(const ConfigRecord& config) {
  return run::LogNotThereYet(file::PathFieldName(config.ActivityLogPath));
}

std::string ScannedTail(const ActivityTallies& tallies, std::int64_t lines) {
  std::string line = std::to_string(lines) + (lines == 1 ? " line" : " lines");
  if (tallies.PeriodStart.Length() == 0) {
    line += ", no dated log-on line";
  } else if (tallies.PeriodEnd.Length() == 0) {
    line += ", reporting period from " + tallies.PeriodStart.Str();
  } else {
    line += ", reporting period " + tallies.PeriodStart.Str() + " to " + tallies.PeriodEnd.Str();
  }
  return line;
}

// "C:\WC30\ACTIVITY.002 of node 2".
std::string NodeShown(const NodeLog& log) {
  return (log.path.empty() ? std::string("(standard input)") : log.path) + " of node " + std::to_string(log.node);
}

// The scan of a board of several nodes: a line a node, then the board's.
void PrintBoardScan(const BoardScan& scan, std::vector<std::string>& warnings) {
  for (const NodeScan& node : scan.nodes) {
    if (node.notThereYet) {
      PrintLine(warnings.emplace_back(NodeNotThereYetLine(node.log)));
      continue;
    }
    PrintLine("Scanned the activity log " + NodeShown(node.log) + ": " + ScannedTail(node.counts, node.lines));
    if (node.lines == 1 && analysis::LooksConvertedToLf(node.log.path))
      PrintWarning(warnings.emplace_back("The activity log " + NodeShown(node.log) + ConvertedTail()));
  }
  PrintLine("The board's " + std::to_string(scan.nodes.size()) +
            " nodes together: " + ScannedTail(scan.counts, scan.lines));
}

constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

const char* TakenName(backup::LogTaken taken) {
  switch (taken) {
    case backup::LogTaken::Kept:
      return "kept";
    case backup::LogTaken::Deleted:
      return "deleted";
    case backup::LogTaken::InUse:
      return "in_use";
    case backup::LogTaken::Changed:
      return "changed";
    case backup::LogTaken::Incomplete:
      return "incomplete";
  }
  return "kept";
}

// The backup step: the logs that are there are copied (a board of one node's
// exactly as it always was), one that is not there yet is named. What it
// came to is returned; a refusal is too, the caller ending the run.
report::BackupFact BackUpAndTell(const ConfigRecord& config, const BoardScan& scan, bool severalNodes,
                                 const CalendarDate& today) {
  report::BackupFact fact;
  fact.drive = file::DrivePrefix(config.BackupDrive);
  const backup::BackupPlan plan = backup::PlanFor(config.BackupDay, today.dayOfWeek);
  if (plan != backup::BackupPlan::Copy) {
    backup::BackUp(config, today);  // the notice of a day without a backup
    fact.outcome = report::BackupOutcome::NotDue;
    fact.reason = plan == backup::BackupPlan::Never || config.BackupDay > 6
                      ? std::string("no backup day is set")
                      : std::string("the backup day is ") + kDayNames[config.BackupDay] + ", today is " +
                            kDayNames[today.dayOfWeek];
    return fact;
  }
  std::vector<NodeLog> there;
  for (const NodeScan& node : scan.nodes) {
    const std::string backupName = backup::NodeBackupName(today, config.BackupDrive, node.log.node);
    if (node.notThereYet) {
      PrintLine(severalNodes ? NodeQuietBackupLine(node.log) : QuietBackupLine());
      fact.files.push_back({node.log.node, node.log.path, backupName, "not_there_yet"});
    } else {
      there.push_back(node.log);
    }
  }
  if (there.empty()) {
    fact.outcome = report::BackupOutcome::Skipped;
    fact.reason = "the activity log is not there yet";
    return fact;
  }
  const backup::BoardBackupResult result = backup::BackUpLogs(config, BoardBackups(config, there, today));
  fact.freeBytes = result.freeBytes;
  fact.bytesNeeded = result.bytesNeeded;
  for (std::size_t i = 0; i < there.size(); ++i) {
    const bool copied = i < result.logs.size() && !result.logs[i].refused;
    fact.files.push_back({there[i].node, there[i].path,
                          backup::NodeBackupName(today, config.BackupDrive, there[i].node),
                          copied ? TakenName(result.logs[i].taken) : "not_copied"});
  }
  if (result.refused) {
    fact.outcome = report::BackupOutcome::Refused;
    fact.reason = "not enough space on the backup drive: " + std::to_string(result.freeBytes) + " bytes free, " +
                  std::to_string(result.bytesNeeded) + " needed (as many as needed is not enough)";
  } else {
    fact.outcome = report::BackupOutcome::Made;
    fact.reason = there.size() == scan.nodes.size() ? "copied" : "copied the logs that are there";
  }
  return fact;
}

std::string KeptTail(bool statisticsKept) {
  return statisticsKept ? "the bulletin and the statistics are kept as the last run wrote them"
                        : "the bulletin is kept as the last run wrote it";
}

// Whether none of the board's logs is there yet, each missing from a folder
// that is there.
bool NoLogThereYet(const std::vector<NodeLog>& logs) {
  for (const NodeLog& log : logs)
    if (!LogNotThereYet(log.path)) return false;
  return true;
}

// Whether a file the run writes is there from an earlier run (a name that
// cannot be looked at counts as not there: writing it then tells why).
bool LastRunWrote(const std::string& name) {
  if (name.empty()) return false;  // standard output keeps nothing
  file::FileStamp stamp;
  return file::StatName(name, stamp) == file::kOk;
}

// Takes out of the request the statistics files an earlier run left (each
// stays as it is); those not there yet are still written. Whether any was
// kept.
bool KeepStatisticsThere(StatisticsRequest& request) {
  bool kept = false;
  for (std::optional<std::string>* file : {&request.jsonFile, &request.pageFile}) {
    if (*file && LastRunWrote(report::OutputName(**file))) {
      file->reset();
      kept = true;
    }
  }
  return kept;
}

}  // namespace

std::string NoSettingsSentence(const std::string& boardDir) {
  return "verla: the board in " + boardDir + " has no " + kConfigFileName +
         " yet; one interactive run of verla there answers the setup questions and saves it";
}

std::string ScanLine(const ConfigRecord& config, const ActivityTallies& tallies, std::int64_t lines) {
  return "Scanned the activity log " + Shown(config.ActivityLogPath, "(standard input)") + ": " +
         ScannedTail(tallies, lines);
}

std::string NodeNotThereYetLine(const NodeLog& log) {
  return "The activity log " + NodeShown(log) +
         " is not there yet (the board makes it at its next call): no calls counted for it";
}

std::string NodeQuietBackupLine(const NodeLog& log) {
  return "Not Copying the activity log " + NodeShown(log) + ": it is not there yet.";
}

std::string RipBulletinLine(const ConfigRecord& config) {
  return "Wrote the RIP bulletin " + Shown(config.RipBulletinPath, "(standard output)");
}

std::string ColorBulletinLine(const ConfigRecord& config) {
  return "Wrote the colour bulletin " + Shown(config.ColorBulletinPath, "(standard output)");
}

std::string ShippedCreditLine() {
  return std::string("The credit line on pages 2 to 4 is the shipped example; a line \"Credit = ...\" in ") +
         kBoardFileName + " beside " + kConfigFileName + " sets the board's own";
}

std::string LogNotThereYetLine(const ConfigRecord& config) {
  return "The activity log " + Shown(config.ActivityLogPath, "(standard input)") +
         " is not there yet (the board makes it at its next call): a bulletin of no calls";
}

std::string KeptOnAQuietNightLine(const ConfigRecord& config, bool statisticsKept) {
  return "The activity log " + Shown(config.ActivityLogPath, "(standard input)") +
         " is not there yet (the board makes it at its next call): " + KeptTail(statisticsKept);
}

std::string KeptOnAQuietNightLine(std::size_t nodes, bool statisticsKept) {
  return "No activity log of the board's " + std::to_string(nodes) +
         " nodes is there yet (the board makes them at its next calls): " + KeptTail(statisticsKept);
}

std::string QuietBackupLine() { return "Not Copying activity log: it is not there yet."; }

std::string SkippedBackupLine() { return "Not Copying activity log: the backup step is left out (--no-backup)."; }

std::string ConvertedLogLine(const ConfigRecord& config) {
  return "The activity log " + Shown(config.ActivityLogPath, "(standard input)") + ConvertedTail();
}

std::string StatisticsLine(std::string_view what, const std::string& argument) {
  return "Wrote the statistics " + std::string(what) + " " +
         (argument == "-" ? "(standard output)" : Printable(argument));
}

bool BulletinOnStandardOutput(const ConfigRecord& config) {
  if (file::PathFieldName(config.ColorBulletinPath).empty()) return true;
  return config.NoRipBulletin == 0 && file::PathFieldName(config.RipBulletinPath).empty();
}

void BatchRunSequence(terminal::HeadlessBackend& backend, const BoardFile& board, bool strict,
                      const StatisticsRequest& statistics, bool rescan, BackupStep backupStep) {
  if (SettingsFileMissing()) {
    const std::string sentence = NoSettingsSentence(file::WorkingDirectory()) + "\n";
    std::fputs(sentence.c_str(), stderr);
    std::fflush(stderr);
  }
  ConfigRecord config = ReadConfigFile(ConfigAccess::ReadOnly);
  ApplyDoorNames(board, config);  // the board file's names over older ones
  if (BulletinOnStandardOutput(config) && statistics.OnStandardOutput()) {
    std::fputs(
        "verla: a bulletin of this board goes to standard output (its path is empty), so the statistics "
        "cannot; name a file for them\n",
        stderr);
    std::fflush(stderr);
    stop::StopRun(kUsageExit);
  }
  if (BulletinOnStandardOutput(config) || statistics.OnStandardOutput()) backend.SetLinesFd(STDERR_FILENO);
  // Nothing is written before it is sure the statistics replace no file of
  // the board.
  RefuseStatisticsOverBoardFiles(statistics, config, board, Today());
  // The log's directory is walked to once for the leftovers beside the log,
  // the look at it, its scan and the bulletins beside it; the backup step
  // walks anew.
  std::optional<file::DirectoryWalkedOnce> logDirectory(std::in_place, file::PathFieldName(config.ActivityLogPath));
  SettleBoardLogs(config, board, Today());  // what a stopped backup left aside goes back first
  // A quiet night: after a backup day took the log away, the board makes a
  // new one only at its next call (on a board of several nodes: none of
  // its logs is there yet). What the last run wrote then stays as it is
  // (its figures are those of the logs the backup took away), but where no
  // bulletin was ever written: that board gets a bulletin of no calls.
  const bool severalNodes = !board.nodeLogs.empty();
  const bool quietNight =
      !strict && (severalNodes ? NoLogThereYet(BoardLogs(config, board)) : SettingsLogNotThereYet(config));
  const bool keepBulletins = quietNight && LastRunWrote(file::PathFieldName(config.ColorBulletinPath));
  StatisticsRequest written = statistics;
  const bool statisticsKept = keepBulletins && KeepStatisticsThere(written);
  // The backups are counted while the log is scanned and the bulletins
  // written: none of those changes a file the history reads.
  // Backups unchanged since the last run are not read again: their counts
  // come from the records it kept (all read with --rescan).
  std::optional<report::HistoryReading> history;
  KeptHistory historyRecords;
  if (written.Wanted() && written.history) {
    report::HistoryRequest request = HistoryRequestFor(config, board);
    if (!rescan) historyRecords = LoadHistoryRecords();
    request.records = historyRecords.records;
    history.emplace(request);
  }
  std::int64_t lines = 0;
  ActivityTallies counts{};
  const std::string logName = file::PathFieldName(config.ActivityLogPath);
  const CheckpointUse checkpoints = rescan ? CheckpointUse::Afresh : CheckpointUse::FromKept;
  bool checkpointKept = false;
  RunAccount account;
  BoardScan scan;
  if (keepBulletins) {
    PrintLine(account.warnings.emplace_back(severalNodes
                                                ? KeptOnAQuietNightLine(board.nodeLogs.size() + 1, statisticsKept)
                                                : KeptOnAQuietNightLine(config, statisticsKept)));
    // The logs were taken away: the next ones start afresh. Each is named on
    // the backup day.
    for (const NodeLog& log : BoardLogs(config, board)) {
      KeepCheckpoint(log.path, std::nullopt);
      scan.nodes.push_back({log, {}, 0, true});
    }
  } else if (severalNodes) {
    // Each node's log alone; one not there yet is an empty one, unless strict.
    scan = ScanBoard(BoardLogs(config, board), !strict, checkpoints);
    PrintBoardScan(scan, account.warnings);
    counts = scan.counts;
    lines = scan.lines;
  } else {
    NodeScan& node = scan.nodes.emplace_back();
    node.log = {1, logName};
    node.notThereYet = quietNight;
    if (quietNight) {
      KeepCheckpoint(logName, std::nullopt);  // the log was taken away: the next one starts afresh
      PrintLine(account.warnings.emplace_back(LogNotThereYetLine(config)));
    } else {
      counts = ScanCheckpointed(logName, checkpoints, lines, &checkpointKept);
      PrintLine(ScanLine(config, counts, lines));
      // A log read as one line may be one whose line ends were converted (a
      // log of none has no byte before its end or its first Ctrl-Z).
      if (lines == 1 && analysis::LooksConvertedToLf(logName))
        PrintWarning(account.warnings.emplace_back(ConvertedLogLine(config)));
    }
    node.counts = counts;
    node.lines = lines;
  }
  // The bulletin of these counts; written unless the last run's is kept.
  const bulletin::Bulletin made = bulletin::MakeBulletin(config, counts, board.CreditText());
  if (!keepBulletins) {
    bulletin::WriteBulletinFiles(config, made);
    if (config.NoRipBulletin == 0) PrintLine(RipBulletinLine(config));
    PrintLine(ColorBulletinLine(config));
    if (board.ShippedCredit()) PrintWarning(account.warnings.emplace_back(ShippedCreditLine()));
  }
  logDirectory.reset();
  if (written.Wanted()) {
    // Measured, and the history's count finished, before the backup step
    // takes any log away.
    for (const NodeScan& node : scan.nodes)
      account.nodes.push_back(NodeFactOf(node.log.node, node.log.path, node.counts, node.lines, !node.notThereYet));
    if (history) {
      account.history = history->Finish();
      if (const auto records = history->TakeRecords()) KeepHistoryRecords(*records, historyRecords);
    }
  }
  // The statistics say what the backup step came to, so they come after it.
  report::BackupFact backedUp;
  if (backupStep == BackupStep::kSkipped) {
    PrintLine(SkippedBackupLine());
    backedUp.drive = file::DrivePrefix(config.BackupDrive);
    backedUp.outcome = report::BackupOutcome::Skipped;
    backedUp.reason = "the backup step is left out (--no-backup)";
  } else {
    backedUp = BackUpAndTell(config, scan, severalNodes, Today());
  }
  if (severalNodes) {
    for (const NodeScan& node : scan.nodes) ForgetCheckpointIfTakenAway(node.log.path);
  } else if (checkpointKept) {
    ForgetCheckpointIfTakenAway(logName);
  }
  if (written.Wanted()) {
    account.backup = backedUp;
    WriteStatistics(written, config, made, lines, board.CreditText(), nullptr, &account);
    if (written.jsonFile) PrintLine(StatisticsLine("file", *written.jsonFile));
    if (written.pageFile) PrintLine(StatisticsLine("page", *written.pageFile));
  }
  if (backedUp.outcome == report::BackupOutcome::Refused) stop::StopRun(backup::RefusalExitCode());
  stop::StopRun(0, true);
}

}  // namespace verla::run
