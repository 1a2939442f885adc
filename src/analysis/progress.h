#pragma once
// The spinner in the top right corner of the analysis screen: "Working : "
// and a character that turns as the log's lines go by.
#include <cstdint>

namespace verla::analysis {

struct SpinnerState {
  std::int16_t SpinnerCalls;  // calls since the last draw, 0..25
  std::int16_t SpinnerFrame;  // frame of the last draw, 1..14, 0 after the 15th
  char SpinnerGlyph;          // the character last drawn
};

// The process-wide spinner, zero at start-up.
extern SpinnerState gSpinner;
// Back to the start-up state (tests run many scans in one process).
void ResetSpinner();

// The spinner after `lines` more lines, exactly as that many calls of the
// per-line step (TickProgress, analysis/progress_testing.h) would leave it
// (state, screen, colour), with only the last of their draws made. The scan
// calls it at the screen's pace, not per line.
void AdvanceProgress(std::uint64_t lines);

}  // namespace verla::analysis
