#include "analysis/scanner.h"

#include <string>

#include "records/activity_tallies.h"
#include "records/locations.h"
#include "analysis/line_rules.h"
#include "analysis/progress.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "records/config_record.h"
#include "records/runtime_error.h"

namespace verla {

namespace analysis {
bool gPeriodStartTaken = false;
std::int64_t gLinesScanned = 0;
}  // namespace analysis

// The log streams through the file layer's fixed read buffer; only the
// first 255 bytes of the current line are ever held.
void ScanActivityLog() {
  using namespace analysis;
  file::File log;
  CheckIo(file::OpenRead(log, file::PathFieldName(gConfig.ActivityLogPath)), loc::kScanOpen);
  std::string line;
  line.reserve(kLogLineCapacity);
  for (;;) {
    bool atEnd = false;
    CheckIo(file::EndOfFile(log, atEnd), loc::kScanEndTest);
    if (atEnd) break;
    CheckIo(file::ReadLine(log, line, kLogLineCapacity), loc::kScanReadLine);
    ApplyLineRules(line, gTallies, gPeriodStartTaken);
    ++gLinesScanned;
    TickProgress();
  }
  CheckIo(file::Close(log), loc::kScanClose);
}

}  // namespace verla
