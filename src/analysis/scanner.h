#pragma once
// Stage: read the activity log a settings record names and count it.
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
#include <string_view>

#include "analysis/log_checkpoint.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"

namespace verla {

// The run's scan: gTallies becomes the counts of the log gConfig names.
void ScanActivityLog();

namespace analysis {
inline constexpr int kMaxScanThreads = 16;
inline constexpr std::size_t kLargestPieceBytes = 4 * 1024 * 1024;

// The counts, from zero, of the log that config.ActivityLogPath names (empty:
// standard input); the derived figures stay 0. linesRead, when given, gets
// the number of lines read (an unattended run reports it). With resume, a
// regular file is read from its kept checkpoint when that still holds, and
// resume->made is where this scan leaves it (analysis/log_checkpoint.h);
// the counts are those of a scan from the first byte either way.
ActivityTallies ScanLog(const ConfigRecord& config, std::int64_t* linesRead = nullptr, ScanResume* resume = nullptr);
// The same for a log given by its name (empty: standard input).
ActivityTallies ScanLogNamed(std::string_view logName, std::int64_t* linesRead = nullptr, ScanResume* resume = nullptr);

}  // namespace analysis
}  // namespace verla
