// Whole runs of the real program on the backup day, in an 80 x 25 terminal,
// where the backup cannot be made: no room on the drive, a limit on the size
// of the files the run writes, too few open files allowed.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "e2e/form_driver.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e::acceptance {
namespace {

// Today's backup name on drive A:, as the host file under the board.
std::string TodaysBackup() { return "A:/" + TodaysBackupName(); }

// The answers for a backup today to drive A:, the log deleted afterwards.
FormAnswers BackupToday() {
  FormAnswers a;
  a.day = std::to_string(TodayWeekday());
  a.deleteLog = "y";
  return a;
}

bool NoTemporaries(const TmuxSession& s) {
  for (const std::string& f : BoardFiles(s))
    if (f.find(".verla-") != std::string::npos) return false;
  return true;
}

// A refusal for lack of space stays on the screen when the run ends (exit
// code 0): the final clear screen would take it away before it is read.
TEST(BackupRun, NotEnoughSpaceStaysOnTheScreen) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard();
  std::filesystem::remove_all(s.Board() / "A:");
  std::filesystem::create_directory_symlink("/proc", s.Board() / "A:");  // a drive with 0 bytes free
  const std::string log = s.ReadFile("WC30/ACTIVITY.001");
  const std::string backup = TodaysBackup();
  s.Start();
  ASSERT_TRUE(AnswerForm(s, BackupToday()));
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  EXPECT_EQ(*code, 0) << s.Dump();
  const PaneCapture pane = s.Capture();
  EXPECT_EQ(pane.Text(1, 4, 25), "Disk A: as 0 bytes free. ") << pane.Dump();
  const std::string sizeLine = "File size " + std::to_string(log.size()) + " bytes...";
  EXPECT_EQ(pane.Text(1, 5, static_cast<int>(sizeLine.size())), sizeLine) << pane.Dump();
  EXPECT_EQ(pane.Text(1, 6, 22), "Not enough disk space.") << pane.Dump();
  EXPECT_EQ(s.ReadFile("WC30/ACTIVITY.001"), log) << "the log is not touched";
  EXPECT_TRUE(s.TerminalRestored());
  EXPECT_TRUE(s.CursorVisible());
}

// The backup disk fills up (here: a limit on the size of the files the run
// writes) part way through the copy: error 101, the older backup and the log
// as they were, no temporary file left.
TEST(BackupRun, ACopyCutShortStopsWithError101) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard();
  std::string log;
  while (log.size() < 300000) log += s.ReadFile("WC30/ACTIVITY.001");
  s.WriteFile("WC30/ACTIVITY.001", log);
  const std::string backup = TodaysBackup();
  s.WriteFile(backup, "older backup of the same name\r\n");
  StartOptions options;
  options.prelude = "trap '' XFSZ; ulimit -f 200";  // 100 KB a file
  s.Start(options);
  ASSERT_TRUE(AnswerForm(s, BackupToday()));
  EXPECT_TRUE(s.WaitForText("Runtime error 101 at ")) << s.Dump();
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  EXPECT_EQ(*code, 101) << s.Dump();
  EXPECT_EQ(s.Capture().Text(1, 5, 8), "Copying ") << s.Dump();
  EXPECT_EQ(s.ReadFile(backup), "older backup of the same name\r\n");
  EXPECT_EQ(s.ReadFile("WC30/ACTIVITY.001"), log);
  EXPECT_TRUE(NoTemporaries(s));
  EXPECT_TRUE(s.TerminalRestored());
}

// Too few open files allowed: the program says so and stops with error 4
// before it starts, instead of half working. A soft limit that the hard one
// lets it raise is no obstacle.
TEST(BackupRun, TooFewOpenFilesStopTheProgramBeforeItStarts) {
  VERLA_REQUIRE_TMUX();
  for (const char* limit : {"5", "7"}) {
    SCOPED_TRACE(limit);
    TmuxSession s;
    s.CopyDemoBoard();
    StartOptions options;
    options.prelude = std::string("ulimit -n ") + limit;
    s.Start(options);
    const std::optional<int> code = s.WaitForExit();
    ASSERT_TRUE(code.has_value()) << s.Dump();
    EXPECT_EQ(*code, 4) << s.Dump();
    EXPECT_TRUE(s.WaitForText(std::string("only ") + limit + " are allowed (ulimit -n).")) << s.Dump();
    EXPECT_FALSE(s.Exists("VERLA.SYS"));
  }
  TmuxSession s;
  s.CopyDemoBoard();
  StartOptions options;
  options.prelude = "ulimit -S -n 7";
  s.Start(options);
  const std::string log = s.ReadFile("WC30/ACTIVITY.001");
  const std::string backup = TodaysBackup();
  ASSERT_TRUE(AnswerForm(s, BackupToday()));
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  EXPECT_EQ(*code, 0) << s.Dump();
  EXPECT_EQ(s.ReadFile(backup), log);
  EXPECT_FALSE(s.Exists("WC30/ACTIVITY.001")) << "backed up and deleted";
}

}  // namespace
}  // namespace verla::e2e::acceptance
