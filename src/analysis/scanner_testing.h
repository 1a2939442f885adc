#pragma once
// Test seam of the log scan: window and piece sizes, the number of threads,
// and the clock that paces the spinner. The benchmark uses it too.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace verla::analysis {

struct ScanSettings {
  std::size_t windowBytes;    // 0: kDefaultWindowBytes
  std::size_t pieceBytes;     // 0: about four pieces a thread, of 1 to kLargestPieceBytes
  int threads;                // 0: one per processor this process may use, at most kMaxScanThreads
  std::int64_t (*clockMs)();  // a monotonic clock in milliseconds; nullptr: the real one
};

// nullopt goes back to the program's own settings.
void SetScanSettings(std::optional<ScanSettings> settings);

}  // namespace verla::analysis
