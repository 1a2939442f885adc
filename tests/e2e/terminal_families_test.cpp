// The editing keys of the setup form as terminals of each family send them:
// F1, F2, Esc, Backspace and the arrows do the same under every TERM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/form_driver.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e::acceptance {
namespace {

// How a family's terminal sends each key: raw bytes, or (named) tmux's own
// key names, so tmux itself encodes them.
struct Family {
  const char* term;
  bool named;
  const char* f1;
  const char* f2;
  const char* left;
  const char* right;
  const char* backspace;
  const char* esc;
  int blue;  // how the field's blue arrives: 256 colours, or 8
};

constexpr Family kFamilies[] = {
    {"xterm-256color", false, "\x1bOP", "\x1bOQ", "\x1b[D", "\x1b[C", "\x7f", "\x1b", 19},
    {"tmux-256color", true, "F1", "F2", "Left", "Right", "BSpace", "Escape", 19},
    // screen in keypad mode: arrows in SS3 form, Backspace as ^H.
    {"screen", false, "\x1bOP", "\x1bOQ", "\x1bOD", "\x1bOC", "\x08", "\x1b", 4},
    {"linux", false, "\x1b[[A", "\x1b[[B", "\x1b[D", "\x1b[C", "\x7f", "\x1b", 4},
    {"rxvt-unicode-256color", false, "\x1b[11~", "\x1b[12~", "\x1b[D", "\x1b[C", "\x7f", "\x1b", 19},
};

void Send(TmuxSession& s, const Family& f, const char* key) {
  if (f.named)
    s.Press(key);
  else
    s.SendBytes(key);
}

std::vector<std::string> Glyphs(const PaneCapture& pane) {
  std::vector<std::string> rows;
  for (int r = 1; r <= kPaneRows; ++r) rows.push_back(pane.Row(r));
  return rows;
}

// In the first-name field (default "First Name", cursor on its first cell at
// column 32 of row 5): move, type, blank cells, open and close both windows,
// end the field with Esc, take the defaults for the rest.
TEST(TerminalFamilies, EditingKeysBehaveTheSame) {
  VERLA_REQUIRE_TMUX();
  std::vector<std::string> firstForm;  // the form as the first family left it
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.term);
    TmuxSession s;
    s.CopyDemoBoard();
    s.Start({.term = f.term});
    ASSERT_TRUE(s.WaitForCursorAt(kFieldColumn, 5)) << s.Dump();

    Send(s, f, f.right);
    Send(s, f, f.right);
    ASSERT_TRUE(s.WaitForCursorAt(34, 5)) << "Right moves one cell each";
    s.Type("X");  // over the r
    ASSERT_TRUE(s.WaitForTextAt(kFieldColumn, 5, "FiXst Name")) << s.Dump();
    for (int i = 0; i < 4; ++i) Send(s, f, f.left);  // the fourth stays on the first cell
    ASSERT_TRUE(s.WaitForCursorAt(kFieldColumn, 5));
    Send(s, f, f.backspace);  // on the first cell: blanks it, the cursor stays
    ASSERT_TRUE(s.WaitForTextAt(kFieldColumn, 5, " iXst Name")) << s.Dump();
    for (int i = 0; i < 4; ++i) Send(s, f, f.right);
    ASSERT_TRUE(s.WaitForCursorAt(36, 5));
    Send(s, f, f.backspace);  // back one cell and blank it
    ASSERT_TRUE(s.WaitForTextAt(kFieldColumn, 5, " iX t Name")) << s.Dump();
    ASSERT_TRUE(s.WaitForCursorAt(35, 5));
    const PaneCapture form = s.Capture();

    // F1: the first name's help; any key closes it and is dropped.
    Send(s, f, f.f1);
    EXPECT_TRUE(s.WaitForTextAt(27, 6, "[ VERLA v3.00  Help v1.00 ]")) << s.Dump();
    EXPECT_TRUE(s.WaitForTextAt(16, 8, "Enter Your First Name At This Line.")) << s.Dump();
    s.Type("z");
    EXPECT_TRUE(s.WaitForPane([&](const PaneCapture& p) { return p == form; })) << "form restored\n" << s.Dump();
    EXPECT_TRUE(s.WaitForCursorAt(35, 5));

    // F2: the About window; a cursor key closes it, and both its codes go.
    Send(s, f, f.f2);
    EXPECT_TRUE(s.WaitForTextAt(34, 6, " VERLA v3.00 ")) << s.Dump();
    Send(s, f, f.right);
    EXPECT_TRUE(s.WaitForPane([&](const PaneCapture& p) { return p == form; })) << "form restored\n" << s.Dump();
    EXPECT_TRUE(s.WaitForCursorAt(35, 5)) << "the key that closed the window did not move the cursor";

    s.Type("Y");  // lands where the cursor was before the windows
    ASSERT_TRUE(s.WaitForTextAt(kFieldColumn, 5, " iXYt Name")) << s.Dump();
    const PaneCapture edited = s.Capture();
    EXPECT_EQ(edited.At(kFieldColumn + 3, 5).bg, f.blue) << "the field in white on blue";
    if (firstForm.empty())
      firstForm = Glyphs(edited);
    else
      EXPECT_EQ(Glyphs(edited), firstForm);

    Send(s, f, f.esc);  // ends the field as Enter does, keeping the edit
    ASSERT_TRUE(s.WaitForCursorAt(kFieldColumn, 6)) << s.Dump();
    ASSERT_TRUE(AnswerQuestions(s, FormAnswers{}, 2, 10));
    const std::optional<int> code = s.WaitForExit();
    ASSERT_TRUE(code.has_value()) << s.Dump();
    EXPECT_EQ(*code, 0);
    std::string config = DefaultConfigBytes();
    PutFormField(config, 0, " iXYt Name", 15);
    EXPECT_EQ(s.ReadFile("VERLA.SYS"), config);
    EXPECT_TRUE(s.TerminalRestored());
    EXPECT_TRUE(s.CursorVisible());
  }
}

}  // namespace
}  // namespace verla::e2e::acceptance
