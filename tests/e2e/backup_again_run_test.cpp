// Whole runs of the real program where a backup of the day's name is there
// already, or a stopped run left the log renamed aside: the older backup and
// every line of the log are kept.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/form_driver.h"
#include "e2e/process_runner.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

using acceptance::TodaysBackupName;

Outcome Batch(const TmuxSession& s) {
  Launch launch;
  launch.args = {"--batch"};
  launch.directory = s.Board();
  return RunProgram(launch, s.Board().parent_path());
}

// An interactive run that backs the log up today onto A: and deletes it.
void BackUpTodayAndDelete(TmuxSession& s) {
  s.Start();
  ASSERT_TRUE(
      acceptance::AnswerForm(s, {.day = std::to_string(acceptance::TodayWeekday()), .drive = "A", .deleteLog = "y"}));
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  ASSERT_EQ(*code, 0) << s.Dump();
}

std::vector<std::string> OutputLines(const Outcome& o) {
  return acceptance::SplitLines(std::regex_replace(o.out, std::regex("\n"), "\r\n"));
}

bool NothingLeftAside(const TmuxSession& s) {
  for (const auto& e : fs::directory_iterator(s.Board() / "WC30"))
    if (e.path().filename().string().find(".verla-") != std::string::npos) return false;
  return true;
}

const std::string kNewLog = "Fri 12/25/26 23:02 [1] - Rue Vale logged on at 14400 bps\r\n";

// The sysop backs the day up by hand, then cron's batch run comes the same
// night: the first backup stays, with the new log after it.
TEST(BackupAgain, TheDaysSecondRunKeepsTheFirstBackup) {
  VERLA_REQUIRE_TMUX();
  const std::string backup = "A:/" + TodaysBackupName();
  TmuxSession s;
  s.CopyDemoBoard();
  const std::string log = s.ReadFile("WC30/ACTIVITY.001");
  BackUpTodayAndDelete(s);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(s.ReadFile(backup), log);
  s.WriteFile("WC30/ACTIVITY.001", kNewLog);  // the board's next call

  const Outcome o = Batch(s);
  EXPECT_EQ(o.code, 0) << o.err;
  const std::vector<std::string> lines = OutputLines(o);
  ASSERT_GE(lines.size(), 3u) << o.out;
  EXPECT_EQ(lines[lines.size() - 2], "Copying " + std::to_string(kNewLog.size()) + " bytes... Done.");
  EXPECT_EQ(s.ReadFile(backup), log + kNewLog);
  EXPECT_FALSE(s.Exists("WC30/ACTIVITY.001"));
}

// A run killed during the deletion left the log renamed aside, with a line a
// node wrote after the copy; the board has started a new log since. The next
// run says so first, puts that line back ahead of the new log's, and backs
// the log up after the first backup.
TEST(BackupAgain, WhatAStoppedRunLeftAsideGoesBackFirst) {
  VERLA_REQUIRE_TMUX();
  const std::string backupName = TodaysBackupName();
  TmuxSession s;
  s.CopyDemoBoard();
  const std::string log = s.ReadFile("WC30/ACTIVITY.001");
  BackUpTodayAndDelete(s);
  if (::testing::Test::HasFatalFailure()) return;
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string late = "23:01 * Bulletin 6 read\r\n";
  const std::string aside = "WC30/.ACTIVITY.001.verla-log-" + std::to_string(gone) + ".99-Ab12Cd+" +
                            std::to_string(log.size()) + "+A:" + backupName;
  s.WriteFile(aside, log + late);
  s.WriteFile("WC30/ACTIVITY.001", kNewLog);

  const Outcome o = Batch(s);
  EXPECT_EQ(o.code, 0) << o.err;
  const std::vector<std::string> lines = OutputLines(o);
  ASSERT_GE(lines.size(), 4u) << o.out;
  EXPECT_EQ(lines[0], "Activity log left aside by a stopped run, put back: " + std::to_string(late.size()) + " bytes.");
  EXPECT_TRUE(lines[1].starts_with("Scanned the activity log C:\\WC30\\ACTIVITY.001: 2 lines")) << lines[1];
  EXPECT_EQ(lines[lines.size() - 2], "Copying " + std::to_string(late.size() + kNewLog.size()) + " bytes... Done.");
  EXPECT_EQ(s.ReadFile("A:/" + backupName), log + late + kNewLog);
  EXPECT_FALSE(s.Exists("WC30/ACTIVITY.001"));
  EXPECT_TRUE(NothingLeftAside(s));
}

// The files the program made on the backup drive besides the backups.
std::vector<std::string> BesideTheBackup(const TmuxSession& s) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(s.Board() / "A:"))
    if (e.path().filename().string().find(".verla-") != std::string::npos) found.push_back(e.path().filename());
  return found;
}

// The day's first run stops part way through its copy (the disk fills up:
// error 101); the older backup of the name ends with the very line the log
// begins with. The next run stores the older backup and then the whole log,
// that line twice as the board wrote it, and nothing else beside them.
TEST(BackupAgain, ACopyStoppedPartWayIsNeitherLostNorDoubledByTheNextRun) {
  VERLA_REQUIRE_TMUX();
  const std::string backupName = TodaysBackupName();
  const std::string backup = "A:/" + backupName;
  TmuxSession s;
  s.CopyDemoBoard();
  std::string log = "DROPPING CARRIER.\r\n";
  while (log.size() < 300000) log += s.ReadFile("WC30/ACTIVITY.001");
  s.WriteFile("WC30/ACTIVITY.001", log);
  const std::string older = "23:58 * Rue Vale logged off\r\nDROPPING CARRIER.\r\n";
  s.WriteFile(backup, older);
  StartOptions options;
  options.prelude = "trap '' XFSZ; ulimit -f 200";  // 100 KB a file
  s.Start(options);
  ASSERT_TRUE(
      acceptance::AnswerForm(s, {.day = std::to_string(acceptance::TodayWeekday()), .drive = "A", .deleteLog = "y"}));
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  ASSERT_EQ(*code, 101) << s.Dump();
  EXPECT_EQ(s.ReadFile(backup), older);
  EXPECT_EQ(s.ReadFile("WC30/ACTIVITY.001"), log);
  EXPECT_EQ(BesideTheBackup(s), std::vector<std::string>{});

  const Outcome o = Batch(s);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(s.ReadFile(backup), older + log);
  EXPECT_FALSE(s.Exists("WC30/ACTIVITY.001"));
  EXPECT_EQ(BesideTheBackup(s), std::vector<std::string>{});
}

// A log the settings keep, backed up behind an older backup of the name and
// then again the same day as the board writes on: each copy replaces the
// log's own earlier copy, never the older backup, and stores no line twice.
TEST(BackupAgain, AKeptLogBackedUpAgainReplacesOnlyItsOwnCopy) {
  VERLA_REQUIRE_TMUX();
  const std::string backup = "A:/" + TodaysBackupName();
  TmuxSession s;
  s.CopyDemoBoard();
  const std::string log = s.ReadFile("WC30/ACTIVITY.001");
  const std::string older = "Mon 01/11/27 21:14 [1] - Rue Vale logged on at 2400 bps\r\n";
  s.WriteFile(backup, older);
  s.Start();
  ASSERT_TRUE(acceptance::AnswerForm(s, {.day = std::to_string(acceptance::TodayWeekday()), .drive = "A"}));
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  ASSERT_EQ(*code, 0) << s.Dump();
  ASSERT_EQ(s.ReadFile(backup), older + log);

  std::ofstream(s.Board() / "WC30/ACTIVITY.001", std::ios::binary | std::ios::app) << kNewLog;  // the next call
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const Outcome o = Batch(s);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(s.ReadFile(backup), older + log + kNewLog);
    EXPECT_EQ(s.ReadFile("WC30/ACTIVITY.001"), log + kNewLog);
  }
}

// The space test counts what the new copy holds: on a small file system an
// older backup twice the log's size leaves room for the log but not for
// both, so the run refuses and the older backup stays whole.
TEST(BackupAgain, TheSpaceTestCountsTheOlderBackupOnASmallFileSystem) {
  VERLA_REQUIRE_TMUX();
  const int today = acceptance::TodayWeekday();
  const std::string backupName = TodaysBackupName();
  TmuxSession s;
  s.CopyDemoBoard();
  s.Start();
  ASSERT_TRUE(acceptance::AnswerForm(s, {.day = std::to_string(today), .drive = "A"}));
  ASSERT_TRUE(s.WaitForExit().has_value()) << s.Dump();
  const std::string log = s.ReadFile("WC30/ACTIVITY.001");
  const std::size_t older = 2 * log.size();
  const std::size_t sizeKb = (4 * log.size() + 1023) / 1024;
  const fs::path kept = s.Board().parent_path() / "A-after";
  fs::create_directory(kept);
  Launch launch;
  launch.directory = s.Board();
  launch.prefix = {"unshare",
                   "--user",
                   "--map-root-user",
                   "--mount",
                   "sh",
                   "-c",
                   "mount -t tmpfs -o size=" + std::to_string(sizeKb) + "k tmpfs A: || exit 200; head -c " +
                       std::to_string(older) + " /dev/zero | tr '\\0' x > A:/" + backupName +
                       "; \"$0\" \"$@\"; code=$?; cp -a A:/. " + kept.string() + "/; exit $code"};
  launch.args = {"--batch"};
  const Outcome o = RunProgram(launch, s.Board().parent_path());
  if (o.code == 200 || o.err.find("unshare") != std::string::npos)
    GTEST_SKIP() << "no small file system can be mounted here: " << o.err;
  EXPECT_EQ(o.code, 0) << o.err;
  const std::vector<std::string> lines = OutputLines(o);
  ASSERT_GE(lines.size(), 3u) << o.out;
  const std::size_t n = lines.size();
  EXPECT_TRUE(std::regex_match(lines[n - 3], std::regex("Disk A: as [0-9]+ bytes free\\."))) << lines[n - 3];
  EXPECT_EQ(lines[n - 2], "File size " + std::to_string(log.size()) + " bytes...");
  EXPECT_EQ(lines[n - 1], "Not enough disk space.");
  EXPECT_EQ(ReadWhole(kept / backupName), std::string(older, 'x'));
  EXPECT_EQ(s.ReadFile("WC30/ACTIVITY.001"), log);
}

}  // namespace
}  // namespace verla::e2e
