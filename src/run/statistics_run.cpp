/*
 * Turns an unattended run's counts into the JSON file and the web page, and keeps those outputs
 * off the board's own files. RefuseStatisticsOverBoardFiles helps only when it runs before
 * WriteStatistics. NodeFactOf prepares the facts of one node for the run's account.
 * WriteStatistics gathers facts from the settings, lets the account override them, adds the
 * history and renders both outputs from that one set.
 */
#include "run/statistics_run.h"

#include <cstdio>

#include "backup/backup_log.h"
#include "bulletin/derived_figures.h"
#include "common/clock.h"
#include "common/cp437.h"
#include "common/printable.h"
#include "failure/runtime_error.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "records/board_file.h"
#include "report/gather_facts.h"
#include "report/history.h"
#include "report/report_files.h"
#include "report/report_sites.h"
#include "report/stats_json.h"
#include "report/stats_page.h"
#include "run/board_lock.h"
#include "run/board_logs.h"
#include "run/kept_history.h"
#include "run/scan_checkpoints.h"

#ifndef VERLA_VERSION
#define VERLA_VERSION "unknown"
#endif

namespace verla::run {

void RefuseStatisticsOverBoardFiles(const StatisticsRequest& request, const ConfigRecord& config,
                                    const BoardFile& board, const CalendarDate& today) {
  if (!request.Wanted()) return;
  std::vector<std::string> kept = {kConfigFileName,         kBoardFileName,
                                   kBoardLockName,          kCheckpointFileName,
                                   kHistoryRecordsFileName, file::PathFieldName(config.ColorBulletinPath)};
  // The flag is inverted: 0 means a RIP bulletin is wanted, and only then is its path one to
  // protect.
  if (config.NoRipBulletin == 0) kept.push_back(file::PathFieldName(config.RipBulletinPath));
  // Every node's log and the backup each gets today.
  for (const backup::LogToBackUp& log : BoardBackups(config, BoardLogs(config, board), today)) {
    kept.push_back(log.logName);
    kept.push_back(log.backupName);
  }
  // A backup drive that does not exist holds no backup to keep (the backup
  // or the history says so); one that cannot be listed might.
  std::vector<std::string> names;
  const int listed = file::ListDrive(config.BackupDrive, names);
  if (listed != file::kOk && listed != file::kPathNotFound)
    RuntimeError(listed, report::loc::kListBackups, file::DrivePrefix(config.BackupDrive));
  // Names of the node backup form are protected only when the board file lists node logs; the
  // plain form is protected on every board.
  for (const std::string& name : names)
    if (report::IsBackupName(name) || (!board.nodeLogs.empty() && report::IsNodeBackupName(name)))
      kept.push_back(file::DrivePrefix(config.BackupDrive) + name);
  report::RefuseOutputsOver(kept, request.jsonFile, request.pageFile);
}

report::HistoryRequest HistoryRequestFor(const ConfigRecord& config, const BoardFile& board) {
  report::HistoryRequest h;
  h.backupDrive = config.BackupDrive;
  h.logName = file::PathFieldName(config.ActivityLogPath);
  // An empty BoardFile adds no names here, so the history then covers just the log of the
  // settings.
  for (const NodeLogPath& node : board.nodeLogs) h.nodeLogNames.push_back(node.path);
  return h;
}

report::NodeFact NodeFactOf(int node, const std::string& logName, const ActivityTallies& counts, std::int64_t lines,
                            bool there) {
  report::NodeFact fact;
  fact.node = node;
  fact.log.name = logName;
  fact.log.lines = lines;
  fact.log.there = there;
  // An absent log has 0 bytes. With an empty name, or when StatName fails, the size keeps the
  // value it had in a new NodeFact.
  if (!there) {
    fact.log.bytes = 0;
  } else if (!logName.empty()) {
    file::FileStamp stamp;
    if (file::StatName(logName, stamp) == 0) fact.log.bytes = stamp.size;
  }
  fact.tallies = counts;
  // Works on the fact's own copy; the caller's counts stay as they were scanned.
  bulletin::SetDerivedFigures(fact.tallies);
  fact.periodStart = Cp437ToUtf8(counts.PeriodStart.Str());
  fact.periodEnd = Cp437ToUtf8(counts.PeriodEnd.Str());
  return fact;
}

void WriteStatistics(const StatisticsRequest& request, const ConfigRecord& config, const bulletin::Bulletin& bulletin,
                     std::int64_t logLines, std::string_view creditText, report::HistoryReading* reading,
                     RunAccount* account) {
  report::StatsFacts facts = report::GatherFacts(config, bulletin, logLines, creditText, VERLA_VERSION, Now());
  if (account != nullptr) {
    // The account is emptied by these moves, so the caller must not read its lists afterwards. The
    // first node's log becomes the main one; without nodes the gathered log stands.
    facts.nodes = std::move(account->nodes);
    if (!facts.nodes.empty()) facts.log = facts.nodes.front().log;
    facts.backup = std::move(account->backup);
    facts.warnings = std::move(account->warnings);
  }
  if (request.history) {
    // A history finished before the backup step goes first, then the reading already begun. Only
    // without either is the history read here, from the settings' log and backup drive alone.
    if (account != nullptr && account->history) {
      facts.history = std::move(account->history);
    } else {
      facts.history =
          reading != nullptr ? reading->Finish() : report::ReadHistory(HistoryRequestFor(config, BoardFile{}));
    }
    for (const std::string& line : facts.history->unreadable) {
      // Standard error keeps these lines out of the JSON or the page when one of them goes to
      // standard output.
      std::fputs(("verla: " + Printable(line) + "\n").c_str(), stderr);
      std::fflush(stderr);
    }
  }
  if (request.jsonFile) report::WriteStatsJson(*request.jsonFile, report::StatsJson(facts));
  if (request.pageFile) report::WriteStatsPage(*request.pageFile, report::StatsPage(facts));
}

}  // namespace verla::run
