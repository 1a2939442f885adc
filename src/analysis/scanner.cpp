#include "analysis/scanner.h"

#include <string>

#include "analysis/activity_tallies.h"
#include "analysis/analysis_locations.h"
#include "analysis/line_rules.h"
#include "analysis/progress.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "run/config_record.h"
#include "run/failure.h"

namespace verla {

namespace analysis {
bool gPeriodStartTaken = false;
}  // namespace analysis

// The log streams through the file layer's fixed read buffer; only the
// first 255 bytes of the current line are ever held.
void ScanActivityLog() {
  using namespace analysis;
  file::File log;
  run::CheckIo(file::OpenRead(log, file::PathFieldName(gConfig.ActivityLogPath)), loc::kScanOpen);
  std::string line;
  line.reserve(kLogLineCapacity);
  for (;;) {
    bool atEnd = false;
    run::CheckIo(file::EndOfFile(log, atEnd), loc::kScanEndTest);
    if (atEnd) break;
    run::CheckIo(file::ReadLine(log, line, kLogLineCapacity), loc::kScanReadLine);
    ApplyLineRules(line, gTallies, gPeriodStartTaken);
    TickProgress();
  }
  run::CheckIo(file::Close(log), loc::kScanClose);
}

}  // namespace verla
