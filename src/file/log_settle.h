#pragma once
// Settling what runs that no longer run left renamed aside beside the log.
#include <cstdint>
#include <string_view>

namespace verla::file {

// Settles the logs that runs no longer running left renamed aside beside
// the log: one whose bytes are all in its backup (checked byte for byte) or
// already back in the log is removed; otherwise the bytes no backup holds go
// back to the log's name ahead of any lines the board has written since. A
// file whose name records no backup is held against todaysBackup, whole.
// Lines of several such files go back in the order the runs started. Each
// file settled counts as an erase; any failure is an error number, with the
// file left as it was.
struct SettledAside {
  int removed = 0;
  int putBack = 0;
  std::int64_t bytesPutBack = 0;
};
[[nodiscard]] int SettleSetAsideLogs(std::string_view dosName, std::string_view todaysBackup, SettledAside& settled);

}  // namespace verla::file
