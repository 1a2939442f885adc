#pragma once
// Settling what runs that no longer run left renamed aside beside the log.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace verla::file {

// Settles the logs that runs no longer running left renamed aside beside
// the log: one whose bytes are all in its backup (checked byte for byte) or
// already back in the log is removed; otherwise the bytes no backup holds go
// back to the log's name ahead of any lines the board has written since.
// Lines of several such files go back in the order the runs started.
//
// Only a regular file of the user the run works as is settled, opened
// without following a link and without waiting: anything else of such a
// name (another user's file, a link, a FIFO) is left alone and named in
// leftAlone. A file that a process holds open for writing, or whose size
// changes while it is looked at, is left for a later run (held). The backup
// a file's name records is looked at only when ownBackupName says the
// program itself makes such a name on the backup drive, and it is opened
// under the rule of links every read follows; a name that records none, or
// another, is held against todaysBackup, whole.
//
// Each file settled counts as an erase; any failure is an error number,
// with the file left as it was.
struct SettledAside {
  int removed = 0;
  int putBack = 0;
  std::int64_t bytesPutBack = 0;
  // Of those, the logs a run kept aside for a writer it could not see:
  // found not written to since (removed), or written to (put back).
  int keptRemoved = 0;
  int keptPutBack = 0;
  std::int64_t keptBytesPutBack = 0;
  int held = 0;
  std::vector<std::string> leftAlone;
};
[[nodiscard]] int SettleSetAsideLogs(std::string_view dosName, std::string_view todaysBackup,
                                     const std::function<bool(std::string_view)>& ownBackupName, SettledAside& settled);

// Whether a log set aside that is a regular file of the user the run works
// as still waits beside the log (after SettleSetAsideLogs: one a writer
// holds). Its lines go back ahead of the log when it is settled, so a log
// copied meanwhile would have them put in front of lines its backup holds.
bool AsideLogsWaiting(std::string_view dosName);

}  // namespace verla::file
