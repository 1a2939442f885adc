// The setup form in a real terminal: answers, notes, typing over a default,
// and the help and About windows giving the screen back as it was.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_harness.h"
#include "support/test_support.h"

namespace verla::e2e {
namespace {

// Colours as they arrive in the 256-colour mode (TERM=xterm-256color): the
// fixed cube and grey ramp entries nearest the VGA colours.
constexpr int kWhite = 231;      // PC 15
constexpr int kLightGrey = 248;  // PC 7
constexpr int kBlue = 19;        // PC 1
constexpr int kGreen = 34;       // PC 2
constexpr int kBlack = 16;       // PC 0

bool SameCells(const PaneCapture& a, const PaneCapture& b, std::string* where) {
  for (int row = 1; row <= kPaneRows; ++row)
    for (int col = 1; col <= kPaneColumns; ++col) {
      const PaneCell& x = a.At(col, row);
      const PaneCell& y = b.At(col, row);
      if (!(x == y)) {
        *where = "cell (" + std::to_string(col) + ", " + std::to_string(row) + ") '" + x.glyph + "' became '" +
                 y.glyph + "'";
        return false;
      }
    }
  return true;
}

class SetupScreenEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    s.CopyDemoBoard();
    s.Start();
    ASSERT_TRUE(s.WaitForTextAt(4, 5, "Your First Name          :")) << s.Dump();
    ASSERT_TRUE(s.WaitForTextAt(32, 5, "First Name")) << s.Dump();
  }
  TmuxSession s;
};

TEST_F(SetupScreenEndToEnd, EnterAtEveryQuestionWritesTheDefaultRecord) {
  for (int i = 0; i < 7; ++i) s.Press("Enter");
  ASSERT_TRUE(s.WaitForTextAt(32, 13, "Not Copying file to different drive.")) << s.Dump();
  const PaneCapture pane = s.Capture();
  EXPECT_EQ(pane.Text(32, 11, 13), "Not using RIP");
  EXPECT_EQ(pane.At(32, 11).fg, kWhite);
  EXPECT_EQ(pane.At(32, 11).bg, kLightGrey);
  EXPECT_EQ(pane.Text(32, 9, 20), "C:\\WC30\\ACTIVITY.001");
  EXPECT_EQ(pane.At(32, 9).bg, kBlue);
  EXPECT_EQ(pane.At(61, 9).bg, kBlue);  // the field's 30th cell
  EXPECT_EQ(pane.At(62, 9).bg, kLightGrey);
  EXPECT_EQ(pane.Text(3, 24, 24), "[ F1 Help ] [ F2 About ]");
  EXPECT_EQ(pane.At(2, 1).glyph, "\xE2\x96\x92");  // ▒, CP437 177
  EXPECT_EQ(pane.At(1, 1).bg, kBlack);

  s.Press("Enter");
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  EXPECT_EQ(*code, 0);

  EXPECT_EQ(s.ReadFile("VERLA.SYS"), verla::testing::DefaultAnswersRecord());
  EXPECT_TRUE(s.TerminalRestored());
  EXPECT_TRUE(s.CursorVisible());
}

TEST_F(SetupScreenEndToEnd, TypingOverTheFirstName) {
  s.Type("Bob");
  ASSERT_TRUE(s.WaitForTextAt(32, 5, "Bobst Name     ")) << s.Dump();
  const PaneCapture pane = s.Capture();
  for (int col = 32; col < 32 + 15; ++col) {
    EXPECT_EQ(pane.At(col, 5).fg, kWhite) << col;
    EXPECT_EQ(pane.At(col, 5).bg, kBlue) << col;
  }
  EXPECT_EQ(pane.At(47, 5).bg, kLightGrey);
  for (int i = 0; i < 8; ++i) s.Press("Enter");
  ASSERT_TRUE(s.WaitForExit().has_value()) << s.Dump();
  EXPECT_EQ(s.ReadFile("VERLA.SYS").substr(0, 16), std::string("\x0F"
                                                               "Bobst Name\0\0\0\0\0",
                                                               16));
}

TEST_F(SetupScreenEndToEnd, HelpOfTheBackupDayFieldAndBack) {
  for (int i = 0; i < 6; ++i) s.Press("Enter");  // the RIP path is skipped
  ASSERT_TRUE(s.WaitForTextAt(32, 11, "Not using RIP")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(32, 12, "7")) << s.Dump();
  const PaneCapture before = s.Capture();

  s.Press("F1");
  ASSERT_TRUE(s.WaitForTextAt(29, 6, "[ VERLA v3.00  Help v1.00 ]")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(16, 20, " [7].....Don't Copy the file.")) << s.Dump();
  const PaneCapture help = s.Capture();
  EXPECT_EQ(help.At(15, 5).glyph, "\xE2\x95\x92");   // ╒ top left, row 5
  EXPECT_EQ(help.At(69, 5).glyph, "\xE2\x95\x95");   // ╕ at column 15 + 55 - 1
  EXPECT_EQ(help.At(15, 23).glyph, "\xE2\x95\x98");  // ╘ bottom left, row 23
  EXPECT_EQ(help.At(69, 23).glyph, "\xE2\x95\x9B");  // ╛
  EXPECT_EQ(help.At(15, 12).glyph, "\xE2\x94\x82");  // │
  EXPECT_EQ(help.At(15, 5).bg, kGreen);
  EXPECT_EQ(help.At(30, 10).fg, kWhite);
  EXPECT_EQ(help.Text(16, 8, 50), " If you whould like to make a back up copy of the ");
  // The shadow: two columns to the left and the row below, light grey on
  // black, the characters beneath kept.
  EXPECT_EQ(help.At(13, 24).bg, kBlack);
  EXPECT_EQ(help.At(13, 24).fg, kLightGrey);
  EXPECT_EQ(help.At(13, 24).glyph, before.At(13, 24).glyph);
  EXPECT_EQ(help.At(14, 6).bg, kBlack);
  EXPECT_EQ(help.At(14, 6).glyph, before.At(14, 6).glyph);
  EXPECT_EQ(help.At(67, 24).bg, kBlack);
  EXPECT_EQ(help.At(68, 24).bg, before.At(68, 24).bg);  // past the shadow

  s.Press("F5");  // a function key closes the window, both of its codes taken
  ASSERT_TRUE(s.WaitForTextAt(4, 8, "Number of Door (1 to 99) :")) << s.Dump();
  std::string where;
  EXPECT_TRUE(SameCells(before, s.Capture(), &where)) << where << "\n" << s.Dump();

  s.Type("3");  // the key after the window lands in the field
  s.Press("Enter");
  ASSERT_TRUE(s.WaitForTextAt(32, 13, "A:")) << s.Dump();
}

// A key typed while the window is still opening is kept: it closes the
// window once it stands, and does not reach the field.
TEST_F(SetupScreenEndToEnd, KeyTypedWhileTheWindowOpensClosesIt) {
  const PaneCapture before = s.Capture();
  s.Press("F1");
  s.Type("q");
  std::string where;
  const bool back = s.WaitForPane([&](const PaneCapture& pane) { return SameCells(before, pane, &where); });
  EXPECT_TRUE(back) << where << "\n" << s.Dump();
  s.Press("Enter");
  ASSERT_TRUE(s.WaitForTextAt(32, 6, "Last Name")) << s.Dump();
  EXPECT_EQ(s.Capture().Text(32, 5, 10), "First Name");
}

TEST_F(SetupScreenEndToEnd, AboutWindowAndBack) {
  const PaneCapture before = s.Capture();
  s.Press("F2");
  ASSERT_TRUE(s.WaitForTextAt(34, 6, " VERLA v3.00 ")) << s.Dump();
  ASSERT_TRUE(s.WaitForText("Freeware from the Verla project")) << s.Dump();
  const PaneCapture about = s.Capture();
  EXPECT_EQ(about.At(15, 5).glyph, "\xE2\x95\x92");
  EXPECT_EQ(about.At(64, 18).glyph, "\xE2\x95\x9B");  // 14 rows, 50 columns
  EXPECT_EQ(about.At(34, 6).bg, kGreen);
  s.Type("q");
  ASSERT_TRUE(s.WaitForTextAt(4, 5, "Your First Name")) << s.Dump();
  std::string where;
  EXPECT_TRUE(SameCells(before, s.Capture(), &where)) << where << "\n" << s.Dump();
  s.Type("Z");
  ASSERT_TRUE(s.WaitForTextAt(32, 5, "Zirst Name")) << s.Dump();
}

// Esc with the next key in the same read, as tmux sends them when they were
// typed within its escape time (or a fast typist in xterm): the Esc ends the
// field, the key lands in the next one.
TEST_F(SetupScreenEndToEnd, EscFollowedAtOnceByAKeyIsBoth) {
  s.Type("5");
  ASSERT_TRUE(s.WaitForTextAt(32, 5, "5irst Name")) << s.Dump();
  s.SendBytes(
      "\x1b"
      "3");
  ASSERT_TRUE(s.WaitForTextAt(32, 6, "3ast Name")) << s.Dump();
  EXPECT_EQ(s.Capture().Text(32, 5, 10), "5irst Name");
}

}  // namespace
}  // namespace verla::e2e
