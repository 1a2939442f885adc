#pragma once

#include "records/board_file.h"

namespace verla::run {

// The whole run, start-up to exit: setup form, VERLA.SYS saved (with the
// board file's door names) and read back, log scanned, bulletins written
// (with the board file's credit line), weekly backup, screen cleared, exit 0.
[[noreturn]] void RunSequence(const BoardFile& board);

// The analysis screen's heading on rows 1 and 2.
void WriteAnalysisHeading();

// Process entry: reads the command line; with no arguments brings up the
// terminal and runs the sequence, with --batch runs unattended.
int Main(int argc, char** argv);

}  // namespace verla::run
