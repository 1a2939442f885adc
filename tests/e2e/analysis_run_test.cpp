// The analysis stages in a real terminal: the spinner while the log is read,
// the demo board's bulletin, and the weekly backup on its day.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "e2e/form_driver.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

constexpr int kYellow = 227;  // PC 14 in the 256-colour mode (TERM=xterm-256color)

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::filesystem::path(VERLA_SOURCE_DIR) / relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines of a CR LF text that hold the text.
int LinesHolding(const std::string& log, std::string_view text) {
  int n = 0;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\r', start);
    if (end == std::string::npos) end = log.size();
    if (std::string_view(log).substr(start, end - start).find(text) != std::string_view::npos) ++n;
    start = end + 2;
  }
  return n;
}

// The figure that follows a label in a bulletin.
int FigureAfter(const std::string& bulletin, const std::string& label) {
  const std::size_t at = bulletin.find(label);
  if (at == std::string::npos) return -1;
  return std::stoi(bulletin.substr(at + label.size(), 6));
}

struct Today {
  int weekday;
  std::string backupName;
};

Today Now() { return {acceptance::TodayWeekday(), acceptance::TodaysBackupName()}; }

class AnalysisEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    s.CopyDemoBoard();
    log = s.ReadFile("WC30/ACTIVITY.001");
    ASSERT_GT(log.size(), 1000u);
    s.Start();
    ASSERT_TRUE(s.WaitForTextAt(32, 5, "First Name")) << s.Dump();
  }
  // Enter for the questions before the colour bulletin's path.
  void AnswerUpToColourBulletin() {
    for (int i = 0; i < 5; ++i) s.Press("Enter");
    ASSERT_TRUE(s.WaitForTextAt(32, 10, "C:\\WC30\\BULL1.BBS")) << s.Dump();
  }
  TmuxSession s;
  std::string log;
};

TEST_F(AnalysisEndToEnd, SpinnerTurnsInTheTopRightCornerWhileTheLogIsRead) {
  AnswerUpToColourBulletin();
  // A colour bulletin in a missing directory stops the run right after the
  // scan, so its last screen stays to be read.
  s.Type("C:\\NODIR\\BULL1.BBS");
  for (int i = 0; i < 3; ++i) s.Press("Enter");
  ASSERT_TRUE(s.WaitForText("Runtime error 003 at 0003:")) << s.Dump();
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 3);
  const PaneCapture pane = s.Capture();
  EXPECT_EQ(pane.Text(70, 1, 10), "Working : ") << pane.Dump();
  const std::string glyph = pane.At(80, 1).glyph;
  EXPECT_TRUE(glyph == "|" || glyph == "/" || glyph == "-" || glyph == "\\") << glyph;
  EXPECT_EQ(pane.At(70, 1).fg, kYellow);
  EXPECT_EQ(pane.Text(4, 1, 11), "Ostra v3.00");
  EXPECT_TRUE(s.TerminalRestored());
  EXPECT_TRUE(s.CursorVisible());
}

TEST_F(AnalysisEndToEnd, DemoBoardBulletinWithEveryAnswerAtItsDefault) {
  for (int i = 0; i < 8; ++i) s.Press("Enter");
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  EXPECT_EQ(*code, 0);
  const std::string bulletin = s.ReadFile("WC30/BULL1.BBS");
  EXPECT_EQ(bulletin, SourceFile("tests/e2e/golden/demo-BULL1.BBS"));
  // The figures agree with a plain count of the log's lines.
  const struct {
    const char* label;
    const char* text;
  } counts[] = {
      {"Normal           = ", "Signed off NORMALLY."},     {"Dropped carrier  = ", "DROPPING CARRIER."},
      {"Incorrect password     = ", "Incorrect password"}, {"Number of new users         = ", "* New user"},
      {"Times sysop was paged       = ", "* Paged"},       {"Total doors entered         = ", "* DOOR #:"},
  };
  for (const auto& c : counts) EXPECT_EQ(FigureAfter(bulletin, c.label), LinesHolding(log, c.text)) << c.label;
  EXPECT_FALSE(s.Exists("WC30/BULL1.RIP"));
  // The screen ends cleared, white on black.
  const PaneCapture pane = s.Capture();
  for (int row = 1; row <= kPaneRows; ++row) EXPECT_EQ(pane.Row(row), std::string(80, ' ')) << row;
  EXPECT_TRUE(s.TerminalRestored());
}

// An empty bulletin path writes to standard output, here the terminal: the
// bulletin scrolls over the screen like any other text (its CP437 drawn as
// glyphs), and a colour bulletin in a missing directory then stops the run.
TEST_F(AnalysisEndToEnd, BulletinToStandardOutputIsDrawnOnTheScreen) {
  s.Press("Enter");
  s.Press("Enter");
  s.Type("y");  // RIP bulletin wanted
  for (int i = 0; i < 3; ++i) s.Press("Enter");
  ASSERT_TRUE(s.WaitForTextAt(32, 10, "C:\\WC30\\BULL1.BBS")) << s.Dump();
  s.Type("C:\\NODIR\\BULL1.BBS");
  s.Press("Enter");
  ASSERT_TRUE(s.WaitForTextAt(32, 11, "C:\\WC30\\BULL1.RIP")) << s.Dump();
  s.Type(std::string(17, ' '));                  // the RIP path blanked: standard output
  for (int i = 0; i < 3; ++i) s.Press("Enter");  // RIP path, day 7, keep the log
  ASSERT_TRUE(s.WaitForText("Runtime error 003 at 0003:")) << s.Dump();
  ASSERT_TRUE(s.WaitForExit().has_value());
  const PaneCapture pane = s.Capture();
  // The failure line right below the bulletin's last line, then what failed.
  int failedAt = 0;
  for (int row = 2; row <= kPaneRows; ++row)
    if (pane.Row(row).starts_with("Runtime error 003 at 0003:")) failedAt = row;
  ASSERT_GT(failedAt, 1) << pane.Dump();
  EXPECT_EQ(pane.Text(1, failedAt - 1, 9), " @PAUSE@ ") << pane.Dump();
  EXPECT_TRUE(pane.Row(failedAt + 1).starts_with("verla: cannot create the colour bulletin C:\\NODIR\\BULL1.BBS"))
      << pane.Dump();
  bool credit = false, box = false;
  for (int row = 1; row <= kPaneRows; ++row) {
    credit = credit || pane.Row(row).rfind("From : ", 0) == 0;
    box = box || pane.Row(row).find("\xE2\x95\x98") != std::string::npos;  // ╘ of page 4
  }
  EXPECT_TRUE(credit) << pane.Dump();
  EXPECT_TRUE(box) << pane.Dump();
  EXPECT_FALSE(s.Exists("WC30/BULL1.RIP"));
  EXPECT_TRUE(s.TerminalRestored());
}

TEST_F(AnalysisEndToEnd, BackupTodayToTheCurrentDirectory) {
  const Today today = Now();
  for (bool deleteLog : {true, false}) {
    SCOPED_TRACE(deleteLog ? "delete the log" : "keep the log");
    if (!deleteLog) {
      // A second run with the log back in place.
      std::filesystem::remove(s.Board() / today.backupName);
      s.WriteFile("WC30/ACTIVITY.001", log);
      s.Restart();
      ASSERT_TRUE(s.WaitForTextAt(32, 5, "First Name")) << s.Dump();
    }
    for (int i = 0; i < 6; ++i) s.Press("Enter");
    ASSERT_TRUE(s.WaitForTextAt(32, 12, "7")) << s.Dump();
    s.Type(std::to_string(today.weekday));
    s.Press("Enter");
    ASSERT_TRUE(s.WaitForTextAt(32, 13, "A:")) << s.Dump();
    s.Type("C");  // any drive but A: and B: is the current directory
    s.Press("Enter");
    if (deleteLog) s.Type("y");
    s.Press("Enter");
    const std::optional<int> code = s.WaitForExit();
    ASSERT_TRUE(code.has_value()) << s.Dump();
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(s.ReadFile(today.backupName), log);
    EXPECT_EQ(s.Exists("WC30/ACTIVITY.001"), !deleteLog);
  }
}

}  // namespace
}  // namespace verla::e2e

namespace verla::e2e {
namespace {

// Started with standard input closed, an empty log path reads nothing (not
// the terminal): the run counts an empty log and ends normally.
TEST(EndToEnd, ClosedStandardInputIsAnEmptyLog) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  std::filesystem::create_directory(s.Board() / "WC30");
  std::filesystem::create_directory_symlink(".", s.Board() / "C:");
  StartOptions options;
  options.redirections = "<&-";
  s.Start(options);
  ASSERT_TRUE(s.WaitForTextAt(32, 5, "First Name")) << s.Dump();
  for (int i = 0; i < 4; ++i) s.Press("Enter");
  ASSERT_TRUE(s.WaitForTextAt(32, 9, "C:\\WC30\\ACTIVITY.001")) << s.Dump();
  s.Type(std::string(20, ' '));  // no log path: standard input
  for (int i = 0; i < 4; ++i) s.Press("Enter");
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  EXPECT_EQ(*code, 0);
  EXPECT_NE(s.ReadFile("WC30/BULL1.BBS").find("Total number of calls =     0"), std::string::npos);
}

}  // namespace
}  // namespace verla::e2e
