/*
 * Checks the progress spinner in columns 70 to 80 of row 1 through the text, colours and cursor it
 * leaves on the console and through its global state, gSpinner. The fixture puts a recording
 * backend behind the console, so a test can also look at the moments between two calls. The first
 * tests turn the spinner one tick at a time. The last one plays the same number of lines twice,
 * once by TickProgress and once by AdvanceProgress, and compares the two screens and states.
 */
#include "analysis/progress.h"

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/progress_testing.h"
#include "console/console.h"
#include "support/test_support.h"

namespace verla::analysis {
namespace {

// Notes, at every screen change, whether the cursor was on and what stood
// in the spinner's place.
class Recorder : public console::Backend {
 public:
  struct Seen {
    bool cursorOn;
    std::string spinner;
  };
  std::vector<Seen> seen;
  void ScreenChanged(const console::Screen& s) override {
    // The text is copied because the screen goes on changing after this call.
    seen.push_back({console::CursorVisible(s), std::string(console::RowText(s, 1, 70, 80))});
  }
  int ReadByte(const console::Screen&) override { return -1; }
};

class ProgressTest : public testing::RunFixture {
 protected:
  // The recorder goes in before the colours are set, so the test that expects no recorded change
  // also shows that setting colours reports none. Background 1 with foreground 15 is attribute
  // 0x1F, which differs from both the yellow 0x1E of a draw and the 0x17 left after it.
  void SetUp() override {
    RunFixture::SetUp();
    console::SetBackend(&recorder);
    console::TextBackground(1);
    console::TextColor(15);
  }
  std::string SpinnerText() { return std::string(console::RowText(console::TheScreen(), 1, 70, 80)); }

  Recorder recorder;
};

TEST_F(ProgressTest, DrawsEvery26thCallThroughTheFifteenFrameCycle) {
  const std::string blank(11, ' ');
  const char cycle[] = "||//--\\\\||//--\\|";  // draws 1 to 16
  for (int draw = 1; draw <= 16; ++draw) {
    for (int call = 1; call < 26; ++call) TickProgress();
    // After 25 of the 26 calls the previous draw must still stand, hence index draw - 2; before
    // the first draw there is none, only 11 blanks.
    EXPECT_EQ(SpinnerText(), draw == 1 ? blank : "Working : " + std::string(1, cycle[draw - 2])) << draw;
    TickProgress();
    EXPECT_EQ(SpinnerText(), "Working : " + std::string(1, cycle[draw - 1])) << "draw " << draw;
  }
  // 16 draws are one cycle of 15 and one more, so the frame is 1.
  EXPECT_EQ(gSpinner.SpinnerFrame, 1);
  EXPECT_EQ(gSpinner.SpinnerCalls, 0);
}

TEST_F(ProgressTest, DrawsInYellowWithTheCursorOffAndLeavesLightGrey) {
  // A copy, since the ticks below change the live screen; `after` can be a reference.
  const console::Screen before = console::TheScreen();
  for (int call = 0; call < 26; ++call) TickProgress();
  const console::Screen& after = console::TheScreen();
  for (int column = 70; column <= 80; ++column) EXPECT_EQ(after.At(column, 1).attr, 0x1E) << column;
  EXPECT_EQ(after.attr, 0x17);  // foreground 7, background kept
  EXPECT_EQ(after.cursor, before.cursor);
  EXPECT_TRUE(console::CursorVisible(after));
  // Nothing written outside columns 70 to 80 of row 1.
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      if (row != 1 || column < 70) {
        EXPECT_EQ(after.At(column, row), before.At(column, row)) << column << "," << row;
      }
    }
  }
  // The text appeared while the cursor was off.
  bool drawnSeen = false;
  for (const Recorder::Seen& s : recorder.seen) {
    // Only the first match counts: the same text may be reported again once the cursor is back on.
    if (s.spinner == "Working : |" && !drawnSeen) {
      drawnSeen = true;
      EXPECT_FALSE(s.cursorOn);
    }
  }
  EXPECT_TRUE(drawnSeen);
}

TEST_F(ProgressTest, FewerThan26CallsDrawNothingAndKeepTheColour) {
  for (int call = 0; call < 25; ++call) TickProgress();
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_EQ(console::CurrentAttr(), 0x1F);
  EXPECT_EQ(SpinnerText(), std::string(11, ' '));
}

// The scan turns the spinner by many lines at once. Whatever the lines come
// in, the screen, the colour left behind and the spinner's own state are
// exactly what one tick per line leaves.
TEST_F(ProgressTest, LinesCountedInBatchesLeaveWhatOneTickPerLineLeaves) {
  struct Case {
    const char* what;
    // An empty list stands for batches of 1 to 60 lines, filled in by the loop; {0} is a real
    // batch of no lines.
    std::vector<std::uint64_t> batches;
  };
  const Case cases[] = {
      {"none", {0}},
      {"25 lines: no draw", {25}},
      {"26 lines: the first draw", {26}},
      {"the 26th line alone", {25, 1}},
      {"past the first draw", {1, 26}},
      {"an even frame after an odd one", {26, 26}},
      {"an even frame in one batch", {52}},
      {"an even frame after a batch that ended on its odd one", {53, 25}},
      {"the cycle's last frame", {389, 1}},
      {"the cycle's last frame and on", {390, 26}},
      {"a batch over a whole cycle", {26 * 15}},
      {"batches over several cycles", {7, 26 * 15 * 3, 11}},
      {"an even frame after many cycles", {26 * 16 + 5, 21}},
      {"every batch size up to 60", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint64_t> batches = c.batches;
    if (batches.empty())
      for (std::uint64_t n = 1; n <= 60; ++n) batches.push_back(n);
    std::uint64_t total = 0;
    for (std::uint64_t n : batches) total += n;

    console::ResetScreen(console::TheScreen());
    console::TextBackground(1);
    console::TextColor(15);
    ResetSpinner();
    for (std::uint64_t i = 0; i < total; ++i) TickProgress();
    const console::Screen ticked = console::TheScreen();
    const SpinnerState tickedState = gSpinner;

    // Without a second reset the batched run would start from the screen and spinner the ticks
    // left.
    console::ResetScreen(console::TheScreen());
    console::TextBackground(1);
    console::TextColor(15);
    ResetSpinner();
    for (std::uint64_t n : batches) AdvanceProgress(n);
    const console::Screen& batched = console::TheScreen();

    SCOPED_TRACE(c.what);
    EXPECT_EQ(SpinnerText(), std::string(console::RowText(ticked, 1, 70, 80)));
    EXPECT_TRUE(batched.cells == ticked.cells);
    EXPECT_EQ(batched.attr, ticked.attr);
    EXPECT_EQ(batched.cursor, ticked.cursor);
    EXPECT_EQ(batched.cursorColumn, ticked.cursorColumn);
    EXPECT_EQ(batched.cursorRow, ticked.cursorRow);
    // The calls since the last draw don't show on the screen. For 7, 1170 and 11 lines, 1188 calls
    // make 45 draws with 18 left over, so SpinnerCalls is 18 and SpinnerFrame is back at 0.
    EXPECT_EQ(gSpinner.SpinnerCalls, tickedState.SpinnerCalls);
    EXPECT_EQ(gSpinner.SpinnerFrame, tickedState.SpinnerFrame);
    EXPECT_EQ(gSpinner.SpinnerGlyph, tickedState.SpinnerGlyph);
  }
}

}  // namespace
}  // namespace verla::analysis
