#pragma once
// The board's past from its backups. Every backup the program made (a file
// named month, day, four-digit year, ".log" on the backup drive) and the log
// itself are counted by the scan's own rules, each line in the day of the
// log-on line it follows, and added up by ISO week and by month. The names
// only tell which files are backups: 1112026.log is 11 January as well as
// 1 November, so every day comes from the log-on lines inside.
//
// Each backup, and the log, holds the board's log from its first byte (the
// backup copies a whole log, and a second copy under the same name keeps
// the older one in front without repeating it). So where a log was kept and
// copied again, the earlier copy is the first bytes of the later one: a file
// whose bytes are the first bytes of another file (or the log) is held by it
// whole and left out, and nothing else is. This is exact: no line is left
// out that another file does not hold at the same place after the same
// lines, and no copy is counted twice.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/facts.h"
#include "report/history_records.h"

namespace verla::report {

// Whether a name is one the backup gives: 1 or 2 digits of month, 1 or 2 of
// day, 4 of year, ".log" (in any letter case, as DOS would find it).
bool IsBackupName(std::string_view name);
// Whether a name is one the backup gives the log of node 2 to 250 of a
// board of several nodes: a backup name's stem and the node number in three
// digits for its extension ("1022027.002").
bool IsNodeBackupName(std::string_view name);

// One file's bytes, by the name the history shows.
struct LogCopy {
  std::string name;
  std::string bytes;
};

// The history of these files; threads 0: one per processor (at most 16,
// and fewer for few bytes). Each file is counted in pieces of about
// pieceBytes (0: chosen from the sizes and the threads), each piece on a
// thread of its own.
History HistoryOf(const std::vector<LogCopy>& copies, int threads = 0, std::int64_t pieceBytes = 0);

struct HistoryRequest {
  int backupDrive = 0;  // 1 A:, 2 B:, 0 the current directory
  std::string logName;  // the activity log; empty: none (standard input)
  int threads = 0;
  // The other nodes' logs of a board of several nodes; their backups on the
  // drive are read too. Empty: a board of one node.
  std::vector<std::string> nodeLogNames;
  // The records an earlier reading made (history_records.h): a file one of
  // them stands for is not read again. nullopt: none used, none made; an
  // empty list: every file read, the records made.
  std::optional<std::vector<BackupRecord>> records;
};

// Reads every backup on the drive and the log through the file layer. A file
// that cannot be read is named in History::unreadable and left out.
History ReadHistory(const HistoryRequest& request);

// ReadHistory beside the run's other work: made, it lists the backups and
// opens them and the log, on the calling thread, and counts them on threads
// of its own; Finish waits for the count (a Ctrl-C meanwhile ends the run
// there), closes the files on the calling thread and gives the history, as
// ReadHistory would have. The files are held open until then, so where they
// would leave fewer than file::kFilesAtOnce descriptors to the run, all of
// it waits for Finish. Dropped unfinished, it stops counting and closes
// them.
class HistoryReading {
 public:
  explicit HistoryReading(const HistoryRequest& request);
  ~HistoryReading();
  HistoryReading(const HistoryReading&) = delete;
  HistoryReading& operator=(const HistoryReading&) = delete;
  History Finish();
  // After Finish, the records of every file read, for the next reading:
  // nullopt where the request asked for none, the history was not read
  // whole, or its files were opened for each read (too many to hold open:
  // nothing then tells that a read found the file the listing did).
  std::optional<std::vector<BackupRecord>> TakeRecords();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace verla::report
