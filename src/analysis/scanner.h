#pragma once
// Stage: read the activity log named by gConfig.ActivityLogPath and add its
// counts to gTallies.
#include <cstdint>

namespace verla {
void ScanActivityLog();

namespace analysis {
// Set once the first dated log-on line has given the start of the reporting
// period; clear at start-up (tests clear it between scans).
extern bool gPeriodStartTaken;
// The number of log lines the scan has read (an unattended run reports it).
extern std::int64_t gLinesScanned;
}  // namespace analysis
}  // namespace verla
