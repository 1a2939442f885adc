#pragma once
// The statistics file and web page of an unattended run (--json, --html,
// --history), written beside the bulletins from the bulletin the run wrote
// (report/gather_facts.h gathers what they show).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_writer.h"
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

// Writes what was asked for, with the history first when it was (a backup
// that cannot be read is named on standard error and left out); a failed
// write stops the run like a bulletin's.
// The history, when asked for, is the one `reading` has begun, or else is
// read here.
void WriteStatistics(const StatisticsRequest& request, const ConfigRecord& config, const bulletin::Bulletin& bulletin,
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
