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

// What an unattended run did besides counting, for the file and the page:
// every node's log and own counts, the backup step, the warning lines it
// printed, and the history when it was finished before the backup step.
struct RunAccount {
  std::vector<report::NodeFact> nodes;
  std::optional<report::BackupFact> backup;
  std::vector<std::string> warnings;
  std::optional<report::History> history;
};

// A node's facts: its log (measured now: before the backup takes it away),
// and its counts with their derived figures.
report::NodeFact NodeFactOf(int node, const std::string& logName, const ActivityTallies& counts, std::int64_t lines,
                            bool there);

// Writes what was asked for, with the history first when it was (a backup
// that cannot be read is named on standard error and left out); a failed
// write stops the run like a bulletin's.
// The history, when asked for, is the one `reading` has begun, or else is
// read here.
// What the account gives replaces the facts gathered from the settings.
void WriteStatistics(const StatisticsRequest& request, const ConfigRecord& config, const bulletin::Bulletin& bulletin,
                     std::int64_t logLines, std::string_view creditText, report::HistoryReading* reading = nullptr,
                     RunAccount* account = nullptr);

// Stops the run with error 5 when --json or --html names a file of the
// board: VERLA.SYS, VERLA.CFG, a node's log, a bulletin, a backup on the
// backup drive (today's, made later in the run, too), the lock file, the
// scan's checkpoints, or each other.
void RefuseStatisticsOverBoardFiles(const StatisticsRequest& request, const ConfigRecord& config,
                                    const BoardFile& board, const CalendarDate& today);

// What the history of this board reads: its backup drive and every node's log.
report::HistoryRequest HistoryRequestFor(const ConfigRecord& config, const BoardFile& board);

}  // namespace verla::run
