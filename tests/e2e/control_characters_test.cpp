#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

// The glyphs of CP437 codes 1..31, as the PC shows them.
const char* const kGlyphs[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
                                 "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};

// Control characters typed at a real terminal into the log's path field:
// every code a terminal can send as a character (Ctrl-C is Ctrl-Break and
// Ctrl-Z the terminal's suspend character; Backspace, Enter, Ctrl-J and Esc
// edit the field), and a few again to fill its 30 cells. The field shows their glyphs and the rest of the form stays
// where it was, so none reached the terminal as a control code; the file of
// exactly that name is the log the run reads.
TEST(EndToEnd, ControlCharactersInThePathFieldShowAsGlyphsAndNameTheLog) {
  VERLA_REQUIRE_TMUX();
  std::string typed;
  for (int c = 1; c <= 31; ++c)
    if (c != 3 && c != 8 && c != 10 && c != 13 && c != 26 && c != 27) typed += static_cast<char>(c);
  typed += "\x01\x02\x04\x05\x06";
  ASSERT_EQ(typed.size(), 30u);
  std::string glyphs;
  for (unsigned char c : typed) glyphs += kGlyphs[c];

  TmuxSession s;
  std::filesystem::create_directory(s.Board() / "WC30");
  std::filesystem::create_directory_symlink(".", s.Board() / "C:");
  s.WriteFile(typed, "Sun 03/06/94 14:22 [2] - Ada Quill logged on at 14400 bps\r\n");
  s.Start();
  ASSERT_TRUE(s.WaitForTextAt(4, 5, "Your First Name")) << s.Dump();
  for (int i = 0; i < 4; ++i) s.Press("Enter");
  ASSERT_TRUE(s.WaitForTextAt(4, 9, "Path to ACTIVITY.001")) << s.Dump();
  s.Type(typed);
  ASSERT_TRUE(s.WaitForTextAt(32, 9, glyphs)) << s.Dump();
  const PaneCapture form = s.Capture();
  EXPECT_EQ(form.Text(4, 10, 26), "Name of Color Bulletin   :") << form.Dump();
  EXPECT_EQ(form.Text(62, 9, 18), std::string(17, ' ') + "▒") << form.Dump();
  EXPECT_EQ(form.Text(3, 24, 24), "[ F1 Help ] [ F2 About ]") << form.Dump();
  EXPECT_EQ(form.At(32, 9).bg, 19) << "the field keeps white on blue (256 colours)";

  for (int i = 0; i < 4; ++i) s.Press("Enter");
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  EXPECT_EQ(*code, 0) << s.Dump();
  EXPECT_NE(s.ReadFile("WC30/BULL1.BBS").find("@CLS@"), std::string::npos);
  EXPECT_TRUE(s.TerminalRestored());
}

}  // namespace
}  // namespace verla::e2e
