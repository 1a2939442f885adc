#include "run/run_sequence.h"

#include <string>

#include "analysis/scanner.h"
#include "backup/backup.h"
#include "bulletin/bulletin_writer.h"
#include "common/notice.h"
#include "console/colours.h"
#include "console/console.h"
#include "console/window_kit.h"
#include "records/config_record.h"
#include "records/runtime_error.h"
#include "stop/stop.h"
#include "setup/setup_form.h"

namespace verla::run {

namespace {
constexpr int kHeadingRuleLength = 74;
constexpr char kHeadingRuleChar = static_cast<char>(196);

void WhiteOnBlackClear() {
  console::TextBackground(console::kBlack);
  console::TextColor(console::kWhite);
  console::ClrScr();
}
}  // namespace

void WriteAnalysisHeading() {
  console::GotoXY(4, 1);
  console::Write("Ostra v3.00  ");
  console::Write(kMakersNotice);
  console::WriteLn();
  console::GotoXY(4, 2);
  console::Write(std::string(kHeadingRuleLength, kHeadingRuleChar));
  console::WriteLn();
}

void RunSequence() {
  // Step 1: every process-wide record starts zero-filled (static storage);
  // the terminal is up (Main), the window kit takes the whole screen.
  console::InitWindows();
  WhiteOnBlackClear();                              // step 2
  DrawSetupScreen();                                // step 3
  RunSetupForm();                                   // step 4 (ends with SaveConfig)
  WhiteOnBlackClear();                              // step 5
  WriteAnalysisHeading();                           // step 6
  LoadConfig();                                     // step 7
  ScanActivityLog();                                // step 8
  WriteBulletins();                                 // step 9
  BackupActivityLog();                              // step 10
  WhiteOnBlackClear();                              // step 11
  console::Flush();
  stop::StopRun(0, true);                                // step 12
}

}  // namespace verla::run
