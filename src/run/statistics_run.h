#pragma once
// The statistics file and web page of an unattended run (--json, --html,
// --history): the figures the bulletin was written from, gathered with the
// board's texts and the log's facts, and written beside the bulletins.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "records/activity_tallies.h"
#include "records/board_file.h"
#include "records/config_record.h"
#include "report/facts.h"
#include "report/history.h"

namespace verla::run {

struct StatisticsRequest {
  std::optional<std::string> jsonFile;  // "-": standard output
  std::optional<std::string> pageFile;
  bool history = false;
  bool Wanted() const { return jsonFile || pageFile; }
  bool OnStandardOutput() const { return jsonFile == "-" || pageFile == "-"; }
};

// The board's name: the credit line up to the two spaces before its
// telephone number (the whole line when it has none).
std::string BoardNameOf(std::string_view creditLine);

// The four bulletin pages as callers see them: in UTF-8, split at the
// board's page codes, which are left out.
std::vector<std::vector<std::string>> PagesAsShown(const std::vector<std::string>& bulletinLines);

// Everything the file and the page show, from the record, the counts of the
// log (their derived figures are worked out here, as the bulletin does), the
// log's line count, the credit line of the bulletin (code page 437) and the
// moment the files are made.
report::StatsFacts GatherFacts(const ConfigRecord& config, const ActivityTallies& counts, std::int64_t logLines,
                               std::string_view creditText, WallTime made);

// Writes what was asked for, with the history first when it was (a backup
// that cannot be read is named on standard error and left out); a failed
// write stops the run like a bulletin's.
// The history, when asked for, is the one `reading` has begun, or else is
// read here.
void WriteStatistics(const StatisticsRequest& request, const ConfigRecord& config, const ActivityTallies& tallies,
                     std::int64_t logLines, std::string_view creditText, report::HistoryReading* reading = nullptr);

// Stops the run with error 5 when --json or --html names a file of the
// board: VERLA.SYS, VERLA.CFG, a node's log, a bulletin, a backup on the
// backup drive (today's, made later in the run, too), the lock file, or each
// other.
void RefuseStatisticsOverBoardFiles(const StatisticsRequest& request, const ConfigRecord& config,
                                    const BoardFile& board, const CalendarDate& today);

// What the history of this board reads: its backup drive and its log.
report::HistoryRequest HistoryRequestFor(const ConfigRecord& config);

}  // namespace verla::run
