#include "run/statistics_run.h"

#include <cstdio>

#include "backup/backup_log.h"
#include "bulletin/bulletin_pages.h"
#include "bulletin/derived_figures.h"
#include "bulletin/rip_preamble.h"
#include "common/clock.h"
#include "common/cp437.h"
#include "common/printable.h"
#include "failure/runtime_error.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "records/board_file.h"
#include "report/history.h"
#include "report/report_files.h"
#include "report/report_sites.h"
#include "report/stats_json.h"
#include "report/stats_page.h"
#include "run/board_lock.h"
#include "run/board_logs.h"

#ifndef VERLA_VERSION
#define VERLA_VERSION "unknown"
#endif

namespace verla::run {

namespace {

std::string Utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool IsPageCode(std::string_view line) { return line == " @CLS@ @NOSTOP@" || line == " @PAUSE@ "; }

}  // namespace

std::string BoardNameOf(std::string_view creditLine) {
  const std::size_t gap = creditLine.find("  ");
  return std::string(creditLine.substr(0, gap));
}

std::vector<std::vector<std::string>> PagesAsShown(const std::vector<std::string>& bulletinLines) {
  std::vector<std::vector<std::string>> pages;
  for (const std::string& line : bulletinLines) {
    if (line == " @CLS@ @NOSTOP@") {
      pages.emplace_back();
      continue;
    }
    if (IsPageCode(line)) continue;
    if (pages.empty()) pages.emplace_back();
    pages.back().push_back(Utf8(line));
  }
  return pages;
}

report::StatsFacts GatherFacts(const ConfigRecord& config, const ActivityTallies& counts, std::int64_t logLines,
                               std::string_view creditText, WallTime made) {
  report::StatsFacts facts;
  ActivityTallies& tallies = facts.tallies;
  tallies = counts;
  bulletin::SetDerivedFigures(tallies);
  facts.periodStart = Utf8(tallies.PeriodStart.Str());
  facts.periodEnd = Utf8(tallies.PeriodEnd.Str());
  facts.creditLine = Utf8(creditText);
  facts.boardName = BoardNameOf(facts.creditLine);
  const int doors = std::min<int>(config.DoorCount, kMaxDoors);
  for (int d = 1; d <= doors; ++d)
    facts.doors.push_back({d, TrimmedRight(Utf8(config.DoorName(d).Str())), tallies.DoorUse(d)});
  facts.log.name = file::PathFieldName(config.ActivityLogPath);
  facts.log.lines = logLines;
  if (!facts.log.name.empty()) {
    file::FileStamp stamp;
    if (file::StatName(facts.log.name, stamp) == 0) facts.log.bytes = stamp.size;
  }
  facts.programVersion = VERLA_VERSION;
  facts.made = made;
  ConfigRecord shown = config;
  bulletin::PadDoorNames(shown);
  facts.bulletinPages = PagesAsShown(bulletin::BulletinPageLines(tallies, shown, creditText));
  if (config.NoRipBulletin == 0)
    facts.ripCommands.assign(std::begin(bulletin::kRipPreamble), std::end(bulletin::kRipPreamble));
  return facts;
}

void RefuseStatisticsOverBoardFiles(const StatisticsRequest& request, const ConfigRecord& config,
                                    const BoardFile& board, const CalendarDate& today) {
  if (!request.Wanted()) return;
  std::vector<std::string> kept = {kConfigFileName, kBoardFileName, kBoardLockName,
                                   file::PathFieldName(config.ColorBulletinPath)};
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
  for (const std::string& name : names)
    if (report::IsBackupName(name)) kept.push_back(file::DrivePrefix(config.BackupDrive) + name);
  report::RefuseOutputsOver(kept, request.jsonFile, request.pageFile);
}

report::HistoryRequest HistoryRequestFor(const ConfigRecord& config) {
  report::HistoryRequest h;
  h.backupDrive = config.BackupDrive;
  h.logName = file::PathFieldName(config.ActivityLogPath);
  return h;
}

void WriteStatistics(const StatisticsRequest& request, const ConfigRecord& config, const ActivityTallies& tallies,
                     std::int64_t logLines, std::string_view creditText, report::HistoryReading* reading) {
  report::StatsFacts facts = GatherFacts(config, tallies, logLines, creditText, Now());
  if (request.history) {
    facts.history = reading != nullptr ? reading->Finish() : report::ReadHistory(HistoryRequestFor(config));
    for (const std::string& line : facts.history->unreadable) {
      std::fputs(("verla: " + Printable(line) + "\n").c_str(), stderr);
      std::fflush(stderr);
    }
  }
  if (request.jsonFile) report::WriteStatsJson(*request.jsonFile, report::StatsJson(facts));
  if (request.pageFile) report::WriteStatsPage(*request.pageFile, report::StatsPage(facts));
}

}  // namespace verla::run
