#pragma once
// A board of several nodes (lines): one activity log a node, node 1's named
// by the settings and the others by the board file's Node lines. Each log
// is scanned on its own, by the same rules as a board of one node (no line
// runs on from one file into the next), and the board's counts are made
// from the nodes' counts.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backup/backup_log.h"
#include "common/clock.h"
#include "records/activity_tallies.h"
#include "records/board_file.h"
#include "records/config_record.h"
#include "run/scan_checkpoints.h"

namespace verla::run {

struct NodeLog {
  int node = 1;
  std::string path;  // as written, code page 437; empty: standard input
};

// Node 1's log from the settings, then the board file's nodes in order.
std::vector<NodeLog> BoardLogs(const ConfigRecord& config, const BoardFile& board);

// The board's counts from the nodes' counts, given in node order: every
// counter is the sum of the nodes' (wrapping as a counter does, never
// stopping the run); the reporting period starts at the earliest of the
// nodes' starts and ends at the latest of their ends (a node's only dated
// log-on ends its period where it starts), compared as the dates they
// write, each kept as its log wrote it. Dates that are not MM/DD/YY count
// only when no node's is. Of equal dates the earlier node's text is taken.
// With a single dated log-on on the whole board the end stays empty, as a
// single log leaves it; one node's counts come back as they are. The
// derived figures stay 0.
ActivityTallies BoardCounts(std::span<const ActivityTallies> nodes);

struct NodeScan {
  NodeLog log;
  ActivityTallies counts{};
  std::int64_t lines = 0;
  bool notThereYet = false;  // missing from a folder that is there: counted as empty
};

struct BoardScan {
  std::vector<NodeScan> nodes;
  ActivityTallies counts{};  // the board's, from BoardCounts
  std::int64_t lines = 0;    // of every log
  bool AnyNotThereYet() const;
};

// Whether a log named by its path is missing from a folder that is there:
// a backup took it away and the board makes a new one at its next call.
bool LogNotThereYet(const std::string& path);

// Scans every log in turn, each with the spinner; a log that cannot be read
// stops the run as the log of a board of one node does. With
// missingIsEmpty, a log that is not there yet counts as an empty one (and
// its checkpoint is forgotten). Each log's checkpoint is used as asked
// (run/scan_checkpoints.h).
BoardScan ScanBoard(const std::vector<NodeLog>& logs, bool missingIsEmpty,
                    CheckpointUse checkpoints = CheckpointUse::None);

// The backups of the logs, node 1's under the backup name, node N's with
// its number for the extension.
std::vector<backup::LogToBackUp> BoardBackups(const ConfigRecord& config, const std::vector<NodeLog>& logs,
                                              const CalendarDate& today);

// Before the scan: what stopped runs left aside beside each log goes back.
void SettleBoardLogs(const ConfigRecord& config, const BoardFile& board, const CalendarDate& today);

// The backup step of a board: node 1's as it always was when the board has
// no other node; otherwise the notice once, or on the backup day every log
// copied after one space test for all (backup::BackUpLogs); a refusal ends
// the run.
void BackUpBoard(const ConfigRecord& config, const BoardFile& board, const CalendarDate& today);

// The interactive run's scan: gTallies becomes the board's counts of the
// logs of gConfig and the board file.
void ScanBoardLogs(const BoardFile& board);

}  // namespace verla::run
