#include "run/run_sequence.h"

#include <string>

#include "analysis/scanner.h"
#include "backup/backup.h"
#include "bulletin/bulletin_writer.h"
#include "common/notice.h"
#include "console/colours.h"
#include "console/console.h"
#include "console/window_kit.h"
#include "failure/runtime_error.h"
#include "records/board_file.h"
#include "records/config_record.h"
#include "run/board_logs.h"
#include "setup/setup_form.h"
#include "stop/stop.h"

namespace verla::run {

namespace {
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
  console::Write(kTitleRule);
  console::WriteLn();
}

void RunSequence(const BoardFile& board) {
  // Every process-wide record starts zero-filled (static storage) and the
  // terminal is up (Main); the window kit takes the whole screen.
  console::InitWindows();
  WhiteOnBlackClear();
  ApplyDoorNames(board, gConfig);  // the form asks for none; VERLA.SYS keeps them
  DrawSetupScreen();
  RunSetupForm();  // ends by saving VERLA.SYS
  WhiteOnBlackClear();
  WriteAnalysisHeading();
  LoadConfig();                              // every later stage works from the record read back
  SettleBoardLogs(gConfig, board, Today());  // what a stopped backup left aside goes back first
  ScanBoardLogs(board);                      // every node's log; the spinner turns at the top right meanwhile
  WriteBulletins(board.CreditText());
  BackUpBoard(gConfig, board, Today());
  WhiteOnBlackClear();     // what the last stages wrote vanishes at once
  stop::StopRun(0, true);  // the terminal's exit clears it for good
}

}  // namespace verla::run
