#include "analysis/progress.h"

#include <string>
#include <vector>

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
    seen.push_back({console::CursorVisible(s), std::string(console::RowText(s, 1, 70, 80))});
  }
  int ReadByte(const console::Screen&) override { return -1; }
};

class ProgressTest : public testing::RunFixture {
 protected:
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
    EXPECT_EQ(SpinnerText(), draw == 1 ? blank : "Working : " + std::string(1, cycle[draw - 2])) << draw;
    TickProgress();
    EXPECT_EQ(SpinnerText(), "Working : " + std::string(1, cycle[draw - 1])) << "draw " << draw;
  }
  EXPECT_EQ(gSpinner.SpinnerFrame, 1);
  EXPECT_EQ(gSpinner.SpinnerCalls, 0);
}

TEST_F(ProgressTest, DrawsInYellowWithTheCursorOffAndLeavesLightGrey) {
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

}  // namespace
}  // namespace verla::analysis
