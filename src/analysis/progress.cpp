#include "analysis/progress.h"

#include "console/colours.h"
#include "console/console.h"

namespace verla::analysis {

namespace {
constexpr std::int16_t kCallsPerDraw = 26;
constexpr std::int16_t kFramesPerCycle = 15;
constexpr int kSpinnerColumn = 70;
constexpr int kSpinnerRow = 1;
}  // namespace

SpinnerState gSpinner{};

void ResetSpinner() { gSpinner = SpinnerState{}; }

void TickProgress() {
  if (gSpinner.SpinnerCalls != kCallsPerDraw - 1) {
    ++gSpinner.SpinnerCalls;
    return;
  }
  gSpinner.SpinnerCalls = 0;
  ++gSpinner.SpinnerFrame;
  // Odd frames turn the spinner on; an even frame shows the last character
  // again. The backslash of frame 15 ends the cycle.
  switch (gSpinner.SpinnerFrame) {
    case 1: case 9: gSpinner.SpinnerGlyph = '|'; break;
    case 3: case 11: gSpinner.SpinnerGlyph = '/'; break;
    case 5: case 13: gSpinner.SpinnerGlyph = '-'; break;
    case 7: gSpinner.SpinnerGlyph = '\\'; break;
    case kFramesPerCycle:
      gSpinner.SpinnerGlyph = '\\';
      gSpinner.SpinnerFrame = 0;
      break;
    default: break;
  }
  console::TextColor(console::kYellow);
  console::HideCursor();
  console::GotoXY(kSpinnerColumn, kSpinnerRow);
  const char text[] = {'W', 'o', 'r', 'k', 'i', 'n', 'g', ' ', ':', ' ', gSpinner.SpinnerGlyph};
  console::Write(std::string_view(text, sizeof text));
  console::ShowCursor();
  console::TextColor(console::kLightGrey);
}

}  // namespace verla::analysis
