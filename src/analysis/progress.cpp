#include "analysis/progress.h"

#include "analysis/progress_testing.h"
#include "console/colours.h"
#include "console/console.h"

namespace verla::analysis {

namespace {
constexpr std::int16_t kCallsPerDraw = 26;
constexpr std::int16_t kFramesPerCycle = 15;
constexpr int kSpinnerColumn = 70;
constexpr int kSpinnerRow = 1;
// The character of an odd frame.
char GlyphOfFrame(std::int16_t frame) {
  switch (frame) {
    case 1:
    case 9:
      return '|';
    case 3:
    case 11:
      return '/';
    case 5:
    case 13:
      return '-';
    default:
      return '\\';  // 7 and 15
  }
}

// "Working : " and the spinner's character at (70, 1) in yellow, the cursor
// hidden meanwhile; the foreground is left light grey.
void Draw() {
  console::TextColor(console::kYellow);
  console::HideCursor();
  console::GotoXY(kSpinnerColumn, kSpinnerRow);
  const char text[] = {'W', 'o', 'r', 'k', 'i', 'n', 'g', ' ', ':', ' ', gSpinner.SpinnerGlyph};
  console::Write(std::string_view(text, sizeof text));
  console::ShowCursor();
  console::TextColor(console::kLightGrey);
}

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
    case 1:
    case 9:
      gSpinner.SpinnerGlyph = '|';
      break;
    case 3:
    case 11:
      gSpinner.SpinnerGlyph = '/';
      break;
    case 5:
    case 13:
      gSpinner.SpinnerGlyph = '-';
      break;
    case 7:
      gSpinner.SpinnerGlyph = '\\';
      break;
    case kFramesPerCycle:
      gSpinner.SpinnerGlyph = '\\';
      gSpinner.SpinnerFrame = 0;
      break;
    default:
      break;
  }
  Draw();
}

void AdvanceProgress(std::uint64_t lines) {
  if (lines == 0) return;
  const std::uint64_t calls = static_cast<std::uint64_t>(gSpinner.SpinnerCalls) + lines;
  const std::uint64_t draws = calls / kCallsPerDraw;
  gSpinner.SpinnerCalls = static_cast<std::int16_t>(calls % kCallsPerDraw);
  if (draws == 0) return;
  // The frame of the last of those draws, 1..15, and its character: an odd
  // frame's own, an even frame the one of the frame before it (kept as it
  // stands when that frame was drawn before these lines).
  const auto last =
      static_cast<std::int16_t>((static_cast<std::uint64_t>(gSpinner.SpinnerFrame) + draws - 1) % kFramesPerCycle + 1);
  if (last % 2 == 1 || draws >= 2) gSpinner.SpinnerGlyph = GlyphOfFrame(last % 2 == 1 ? last : last - 1);
  gSpinner.SpinnerFrame = last == kFramesPerCycle ? 0 : last;
  Draw();
}

}  // namespace verla::analysis
