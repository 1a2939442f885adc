#pragma once
// Stage: read the activity log named by gConfig.ActivityLogPath and add its
// counts to gTallies.
//
// A log named by its path that is a regular file is cut into pieces that a
// pool of threads (one per processor, at most kMaxScanThreads) takes one
// after the other; each piece is counted on its own and the pieces are added
// up in the log's order, which gives the counts one reading from the first
// byte would. Standard input (whatever it is: a file, a pipe, the terminal),
// a pipe or a device is read from where it stands to its end by the calling
// thread. Either way the log is read in large windows
// (analysis/window_scan.h), the spinner turns at the screen's pace, and a
// Ctrl-C stops the run while the scan works.
#include <cstddef>
#include <cstdint>

namespace verla {
void ScanActivityLog();

namespace analysis {
inline constexpr int kMaxScanThreads = 16;
inline constexpr std::size_t kLargestPieceBytes = 4 * 1024 * 1024;

// Set once the first dated log-on line has given the start of the reporting
// period; clear at start-up (tests clear it between scans).
extern bool gPeriodStartTaken;
// The number of log lines the scan has read (an unattended run reports it).
extern std::int64_t gLinesScanned;
}  // namespace analysis
}  // namespace verla
