#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

std::string Rule(int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += "\xE2\x94\x80";  // ─, CP437 196
  return s;
}

// On a board without its log the defaults name a file that is not there: the run shows
// the analysis heading and stops at opening the log with error 2, under every
// colour mode, leaving only VERLA.SYS behind.
TEST(EndToEnd, EmptyBoardStopsAtOpeningTheLog) {
  VERLA_REQUIRE_TMUX();
  const struct {
    StartOptions options;
    int white;  // how bright white (PC 15) arrives
    bool bold;
  } cases[] = {
      {{"xterm-256color", ""}, 231, false},
      {{"xterm-256color", "truecolor"}, Rgb(255, 255, 255), false},
      {{"linux", ""}, 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.term + " " + c.options.colorterm);
    TmuxSession s;
    std::filesystem::create_directory(s.Board() / "WC30");
    std::filesystem::create_directory_symlink(".", s.Board() / "C:");
    s.Start(c.options);
    ASSERT_TRUE(s.WaitForTextAt(4, 5, "Your First Name")) << s.Dump();
    for (int i = 0; i < 8; ++i) s.Press("Enter");
    ASSERT_TRUE(s.WaitForTextAt(1, 3, "Runtime error 002 at 0002:0010.")) << s.Dump();
    const std::optional<int> code = s.WaitForExit();
    ASSERT_TRUE(code.has_value()) << s.Dump();
    EXPECT_EQ(*code, 2);

    const PaneCapture pane = s.Capture();
    EXPECT_EQ(pane.Text(1, 1, 14), "   Ostra v3.00") << pane.Dump();
    EXPECT_EQ(pane.Text(4, 2, 74), Rule(74)) << pane.Dump();
    EXPECT_EQ(pane.Text(78, 2, 1), " ");
    EXPECT_EQ(pane.At(4, 1).fg, c.white);
    EXPECT_EQ(pane.At(4, 1).bold, c.bold);
    EXPECT_EQ(pane.At(4, 2).fg, c.white);
    EXPECT_TRUE(pane.At(4, 1).bg == 0 || pane.At(4, 1).bg == 16 || pane.At(4, 1).bg == Rgb(0, 0, 0))
        << pane.At(4, 1).bg;
    EXPECT_EQ(s.ReadFile("VERLA.SYS").size(), 2706u);
    EXPECT_TRUE(std::filesystem::is_empty(s.Board() / "WC30")) << "no bulletin written";
    EXPECT_TRUE(s.TerminalRestored());
    EXPECT_TRUE(s.CursorVisible());
    // What failed, once the terminal is restored, then the prompt.
    EXPECT_TRUE(pane.Row(4).starts_with("verla: cannot open the activity log C:\\WC30\\ACTIVITY.001 ")) << pane.Dump();
    EXPECT_GT(s.CursorRow(), 4) << "the prompt comes below the failure line and what failed";
  }
}

}  // namespace
}  // namespace verla::e2e
