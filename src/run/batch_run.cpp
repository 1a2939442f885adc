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
#include "run/board_logs.h"
#include "run/command_line.h"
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
void PrintBoardScan(const BoardScan& scan) {
  for (const NodeScan& node : scan.nodes) {
    if (node.notThereYet) {
      PrintLine(NodeNotThereYetLine(node.log));
      continue;
    }
    PrintLine("Scanned the activity log " + NodeShown(node.log) + ": " + ScannedTail(node.counts, node.lines));
    if (node.lines <= 1 && analysis::LooksConvertedToLf(node.log.path))
      PrintLine("The activity log " + NodeShown(node.log) + ConvertedTail());
  }
  PrintLine("The board's " + std::to_string(scan.nodes.size()) +
            " nodes together: " + ScannedTail(scan.counts, scan.lines));
}

// The backup step of a board of several nodes: the logs that are there are
// copied; one that is not yet is named.
void BackUpNodes(const ConfigRecord& config, const BoardScan& scan, const CalendarDate& today) {
  if (backup::PlanFor(config.BackupDay, today.dayOfWeek) != backup::BackupPlan::Copy) {
    backup::BackUp(config, today);  // the notice of a day without a backup
    return;
  }
  std::vector<NodeLog> there;
  for (const NodeScan& node : scan.nodes) {
    if (node.notThereYet) {
      PrintLine(NodeQuietBackupLine(node.log));
    } else {
      there.push_back(node.log);
    }
  }
  if (there.empty()) return;
  if (backup::BackUpLogs(config, BoardBackups(config, there, today)).refused) stop::StopRun(backup::RefusalExitCode());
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

std::string QuietBackupLine() { return "Not Copying activity log: it is not there yet."; }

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
                      const StatisticsRequest& statistics, bool rescan) {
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
  SettleBoardLogs(config, board, Today());  // what a stopped backup left aside goes back first
  // A quiet night: after a backup day took the log away, the board makes a
  // new one only at its next call.
  const bool quiet = !strict && SettingsLogNotThereYet(config);
  // The backups are counted while the log is scanned and the bulletins
  // written: none of those changes a file the history reads.
  std::optional<report::HistoryReading> history;
  if (statistics.Wanted() && statistics.history) history.emplace(HistoryRequestFor(config));
  std::int64_t lines = 0;
  ActivityTallies counts{};
  const std::string logName = file::PathFieldName(config.ActivityLogPath);
  const CheckpointUse checkpoints = rescan ? CheckpointUse::Afresh : CheckpointUse::FromKept;
  bool checkpointKept = false;
  const bool severalNodes = !board.nodeLogs.empty();
  BoardScan scan;
  if (severalNodes) {
    // Each node's log alone; one not there yet is an empty one, unless strict.
    scan = ScanBoard(BoardLogs(config, board), !strict, checkpoints);
    PrintBoardScan(scan);
    counts = scan.counts;
    lines = scan.lines;
  } else if (quiet) {
    KeepCheckpoint(logName, std::nullopt);  // the log was taken away: the next one starts afresh
    PrintLine(LogNotThereYetLine(config));
  } else {
    counts = ScanCheckpointed(logName, checkpoints, lines, &checkpointKept);
    PrintLine(ScanLine(config, counts, lines));
    // A log read as one line may be one whose line ends were converted.
    if (lines <= 1 && analysis::LooksConvertedToLf(file::PathFieldName(config.ActivityLogPath)))
      PrintLine(ConvertedLogLine(config));
  }
  const bulletin::Bulletin written = bulletin::WriteBulletinFiles(config, counts, board.CreditText());
  if (config.NoRipBulletin == 0) PrintLine(RipBulletinLine(config));
  PrintLine(ColorBulletinLine(config));
  if (board.ShippedCredit()) PrintLine(ShippedCreditLine());
  if (statistics.Wanted()) {
    WriteStatistics(statistics, config, written, lines, board.CreditText(), history ? &*history : nullptr);
    if (statistics.jsonFile) PrintLine(StatisticsLine("file", *statistics.jsonFile));
    if (statistics.pageFile) PrintLine(StatisticsLine("page", *statistics.pageFile));
  }
  const CalendarDate today = Today();
  if (severalNodes) {
    BackUpNodes(config, scan, today);
    for (const NodeScan& node : scan.nodes) ForgetCheckpointIfTakenAway(node.log.path);
  } else if (quiet && backup::PlanFor(config.BackupDay, today.dayOfWeek) == backup::BackupPlan::Copy) {
    PrintLine(QuietBackupLine());
  } else {
    backup::BackUp(config, today);
    if (checkpointKept) ForgetCheckpointIfTakenAway(logName);
  }
  stop::StopRun(0, true);
}

}  // namespace verla::run
