// Unattended runs of the real program (verla --batch), as cron starts them:
// no terminal, no TERM, standard input at its end. Boards are prepared by an
// interactive run in tmux, so a batch run is held against what the
// interactive run wrote over the same log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/board_runs.h"
#include "e2e/form_driver.h"
#include "e2e/process_runner.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

using acceptance::FormAnswers;

namespace fs = std::filesystem;

Outcome Batch(const TmuxSession& s, std::vector<std::string> extra = {}) {
  extra.insert(extra.begin(), "--batch");
  return RunInBoard(s, std::move(extra));
}

// The lines of the log as the scan counts them: each ends at a CR (CR LF
// once), Ctrl-Z ends the file, a last line without a CR counts.
std::int64_t LogLines(const std::string& log) {
  std::int64_t lines = 0;
  bool inLine = false;
  for (std::size_t i = 0; i < log.size() && log[i] != '\x1a'; ++i) {
    if (log[i] == '\r') {
      ++lines;
      inLine = false;
      if (i + 1 < log.size() && log[i + 1] == '\n') ++i;
    } else {
      inLine = true;
    }
  }
  return lines + (inLine ? 1 : 0);
}

// "03/06/94 to 03/12/94", as the bulletin's page 1 shows the period.
std::string PeriodOf(const std::string& bulletin) {
  const std::string marker = "Reporting Period: ";
  const std::size_t at = bulletin.find(marker);
  if (at == std::string::npos) return "(no period line)";
  return bulletin.substr(at + marker.size(), 20);
}

std::string ScanLine(const TmuxSession& s, const std::string& bulletin,
                     const std::string& logShown = "C:\\WC30\\ACTIVITY.001") {
  return "Scanned the activity log " + logShown + ": " + std::to_string(LogLines(s.ReadFile("WC30/ACTIVITY.001"))) +
         " lines, reporting period " + PeriodOf(bulletin);
}

// The line of a board without a board file of its own.
const std::string kShippedCredit =
    "The credit line on pages 2 to 4 is the shipped example; a line \"Credit = ...\" in VERLA.CFG beside "
    "VERLA.SYS sets the board's own";

using acceptance::TodaysBackupName;

TEST(BatchRun, WritesTheBulletinsTheInteractiveRunWrote) {
  VERLA_REQUIRE_TMUX();
  struct Case {
    const char* name;
    FormAnswers answers;
    std::vector<std::string> bulletins;  // as the board names them
    std::vector<std::string> bulletinLines;
    std::string logShown = "C:\\WC30\\ACTIVITY.001";
  } cases[] = {
      {"every answer at its default", {}, {"WC30/BULL1.BBS"}, {"Wrote the colour bulletin C:\\WC30\\BULL1.BBS"}},
      {"RIP bulletin wanted",
       {.rip = "y"},
       {"WC30/BULL1.RIP", "WC30/BULL1.BBS"},
       {"Wrote the RIP bulletin C:\\WC30\\BULL1.RIP", "Wrote the colour bulletin C:\\WC30\\BULL1.BBS"}},
      {"paths typed in other letter case and slashes",
       {.logPath = "c:/wc30/activity.001", .colourPath = "C:/wc30/Stats.bbs"},
       {"WC30/Stats.bbs"},
       {"Wrote the colour bulletin C:/wc30/Stats.bbs"},
       "c:/wc30/activity.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession s;
    s.CopyDemoBoard();
    InteractiveRun(s, c.answers);
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<std::string> interactive;
    for (const std::string& b : c.bulletins) {
      interactive.push_back(s.ReadFile(b));
      fs::remove(s.Board() / b);
    }
    const std::string settings = s.ReadFile("VERLA.SYS");

    const Outcome o = Batch(s);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    for (std::size_t i = 0; i < c.bulletins.size(); ++i)
      EXPECT_EQ(s.ReadFile(c.bulletins[i]), interactive[i]) << c.bulletins[i] << " is byte for byte the same";
    std::string expected = ScanLine(s, interactive.back(), c.logShown) + "\n";
    for (const std::string& line : c.bulletinLines) expected += line + "\n";
    expected += kShippedCredit + "\nNot Copying activity log.\n";
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(s.ReadFile("VERLA.SYS"), settings) << "a batch run only reads its settings";
  }
}

TEST(BatchRun, BackupOnTheDayAndOnAnotherDay) {
  VERLA_REQUIRE_TMUX();
  const int today = acceptance::TodayWeekday();
  const std::string backupName = TodaysBackupName();

  // Today, onto drive A:, the log deleted after its copy.
  {
    TmuxSession s;
    s.CopyDemoBoard();
    const std::string log = s.ReadFile("WC30/ACTIVITY.001");
    InteractiveRun(s, {.day = std::to_string(today), .drive = "A", .deleteLog = "y"});
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(s.ReadFile("A:/" + backupName), log) << "the interactive run backed the log up";
    s.WriteFile("WC30/ACTIVITY.001", log);  // the board's log of the next night
    fs::remove(s.Board() / "A:" / backupName);

    const Outcome o = Batch(s);
    EXPECT_EQ(o.code, 0) << o.err;
    const std::vector<std::string> lines = acceptance::SplitLines(std::regex_replace(o.out, std::regex("\n"), "\r\n"));
    ASSERT_EQ(lines.size(), 6u) << o.out;
    EXPECT_EQ(lines[2], kShippedCredit);
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("Disk A: as [0-9]+ bytes free"))) << lines[3];
    EXPECT_EQ(lines[4], "Copying " + std::to_string(log.size()) + " bytes... Done.");
    EXPECT_EQ(lines[5], "Deleteing : C:\\WC30\\ACTIVITY.001");
    EXPECT_EQ(s.ReadFile("A:/" + backupName), log);
    EXPECT_FALSE(s.Exists("WC30/ACTIVITY.001"));
  }
  // Today with --no-backup: the bulletin as on any night, the log and the
  // drive left alone, one line for the step left out.
  {
    TmuxSession s;
    s.CopyDemoBoard();
    const std::string log = s.ReadFile("WC30/ACTIVITY.001");
    InteractiveRun(s, {.day = std::to_string(today), .drive = "A", .deleteLog = "y"});
    if (::testing::Test::HasFatalFailure()) return;
    s.WriteFile("WC30/ACTIVITY.001", log);
    fs::remove(s.Board() / "A:" / backupName);
    const std::string bulletin = s.ReadFile("WC30/BULL1.BBS");
    fs::remove(s.Board() / "WC30/BULL1.BBS");
    const Outcome o = Batch(s, {"--no-backup"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, ScanLine(s, bulletin) + "\nWrote the colour bulletin C:\\WC30\\BULL1.BBS\n" + kShippedCredit +
                         "\nNot Copying activity log: the backup step is left out (--no-backup).\n");
    EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), bulletin);
    EXPECT_EQ(s.ReadFile("WC30/ACTIVITY.001"), log);
    EXPECT_FALSE(s.Exists("A:/" + backupName));
  }
  // Another day: a notice, nothing copied, nothing deleted.
  {
    TmuxSession s;
    s.CopyDemoBoard();
    const std::string log = s.ReadFile("WC30/ACTIVITY.001");
    InteractiveRun(s, {.day = std::to_string((today + 1) % 7), .drive = "A", .deleteLog = "y"});
    if (::testing::Test::HasFatalFailure()) return;
    const Outcome o = Batch(s);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(o.out.ends_with("\nWrote the colour bulletin C:\\WC30\\BULL1.BBS\n" + kShippedCredit +
                                "\nNot Copying activity log today.\n"))
        << o.out;
    EXPECT_EQ(s.ReadFile("WC30/ACTIVITY.001"), log);
    EXPECT_FALSE(s.Exists("A:/" + backupName));
  }
}

// Drive A: on a file system of 16 KB, too small for the demo log: the
// refusal's lines are printed, the older backup of the same name stays.
TEST(BatchRun, RefusedBackupOnASmallFileSystem) {
  VERLA_REQUIRE_TMUX();
  const int today = acceptance::TodayWeekday();
  const std::string backupName = TodaysBackupName();
  TmuxSession s;
  s.CopyDemoBoard();
  InteractiveRun(s, {.day = std::to_string(today), .drive = "A"});
  if (::testing::Test::HasFatalFailure()) return;
  const std::string log = s.ReadFile("WC30/ACTIVITY.001");
  ASSERT_GT(log.size(), 16u * 1024u);
  const fs::path kept = Outputs(s) / "A-after";
  fs::create_directory(kept);

  // A refusal is no failure (exit code 0) unless --strict asks for one.
  const struct {
    std::vector<std::string> args;
    int code;
  } runs[] = {
      {{"--batch"}, 0},
      {{"--batch", "--strict"}, 73},
      {{"--batch", "--quiet"}, 0},  // the refusal is a warning: printed whole
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args.back());
    // A private mount namespace: the small file system goes with the run.
    Launch launch;
    launch.directory = s.Board();
    launch.prefix = {"unshare",
                     "--user",
                     "--map-root-user",
                     "--mount",
                     "sh",
                     "-c",
                     "mount -t tmpfs -o size=16k tmpfs A: || exit 200; printf 'older backup' > A:/" + backupName +
                         "; \"$0\" \"$@\"; code=$?; cp -a A:/. " + kept.string() + "/; exit $code"};
    launch.args = run.args;
    const Outcome o = RunProgram(launch, Outputs(s));
    if (o.code == 200 || o.err.find("unshare") != std::string::npos)
      GTEST_SKIP() << "no small file system can be mounted here: " << o.err;
    EXPECT_EQ(o.code, run.code) << o.err;
    EXPECT_EQ(o.err, "");
    std::vector<std::string> lines = acceptance::SplitLines(std::regex_replace(o.out, std::regex("\n"), "\r\n"));
    const bool quiet = run.args.back() == "--quiet";
    // Quiet: the warnings alone, the shipped credit line and the refusal.
    ASSERT_EQ(lines.size(), quiet ? 4u : 6u) << o.out;
    if (quiet) lines.insert(lines.begin(), 2, "");
    EXPECT_EQ(lines[2], kShippedCredit);
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("Disk A: as [0-9]+ bytes free\\."))) << lines[3];
    EXPECT_EQ(lines[4], "File size " + std::to_string(log.size()) + " bytes...");
    EXPECT_EQ(lines[5], "Not enough disk space.");
    EXPECT_EQ(ReadWhole(kept / backupName), "older backup");
    EXPECT_EQ(s.ReadFile("WC30/ACTIVITY.001"), log);
    fs::remove(kept / backupName);
  }
}

TEST(BatchRun, FailedRuns) {
  VERLA_REQUIRE_TMUX();
  // The log gone since the interactive run, with --strict: error 2, nothing
  // written (without it, a quiet night: board_file_run_test.cpp).
  {
    TmuxSession s;
    s.CopyDemoBoard();
    InteractiveRun(s, {});
    if (::testing::Test::HasFatalFailure()) return;
    s.WriteFile("WC30/BULL1.BBS", "last night's bulletin\r\n");
    fs::remove(s.Board() / "WC30/ACTIVITY.001");
    const Outcome o = Batch(s, {"--strict"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "Runtime error 002 at 0002:0010.\nverla: cannot open the activity log C:\\WC30\\ACTIVITY.001 "
              "(./C:/WC30/ACTIVITY.001): file not found; ACTIVITY.001 is not in " +
                  fs::canonical(s.Board()).string() + "/WC30\n");
    EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), "last night's bulletin\r\n");
  }
  // No VERLA.SYS: the sentence, then the failure line.
  {
    TmuxSession s;
    s.CopyDemoBoard();
    const Outcome o = Batch(s);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    const std::string board = fs::canonical(s.Board()).string();
    EXPECT_EQ(o.err, "verla: the board in " + board +
                         " has no VERLA.SYS yet; one interactive run of verla there answers the setup "
                         "questions and saves it\nRuntime error 002 at 0001:0020.\n"
                         "verla: cannot open the settings file VERLA.SYS (./VERLA.SYS): file not found; VERLA.SYS is "
                         "not in " +
                         board + "\n");
    EXPECT_FALSE(s.Exists("WC30/BULL1.BBS"));
  }
}

// An interactive run that fails tells what failed on standard error once the
// terminal is its own again, where that is not the terminal itself: the
// screen it leaves is the one it always left.
TEST(BatchRun, AFailedInteractiveRunSaysWhatFailedOnARedirectedStandardError) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  fs::create_directory(s.Board() / "WC30");
  const fs::path errors = Outputs(s) / "errors.txt";
  StartOptions options;
  options.redirections = "2>" + errors.string();
  s.Start(options);
  ASSERT_TRUE(s.WaitForTextAt(4, 5, "Your First Name")) << s.Dump();
  for (int i = 0; i < 8; ++i) s.Press("Enter");
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  EXPECT_EQ(*code, 3);
  EXPECT_EQ(ReadWhole(errors),
            "verla: cannot open the activity log C:\\WC30\\ACTIVITY.001 (./C:/WC30/ACTIVITY.001): "
            "path not found; C: is not an entry of " +
                fs::canonical(s.Board()).string() + "\n");
  EXPECT_TRUE(s.WaitForTextAt(1, 3, "Runtime error 003 at 0002:0010.")) << s.Dump();
  EXPECT_TRUE(s.TerminalRestored());
  EXPECT_EQ(s.CursorRow(), 4) << "the prompt comes below the failure line";
}

// With standard error on the terminal, the line that says what failed comes
// below the screen the run left, once the terminal is its own again: the
// heading and the failure line stand as they always did.
TEST(BatchRun, AFailedInteractiveRunSaysWhatFailedBelowItsScreen) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  fs::create_directory(s.Board() / "WC30");
  s.Start();
  ASSERT_TRUE(s.WaitForTextAt(4, 5, "Your First Name")) << s.Dump();
  for (int i = 0; i < 8; ++i) s.Press("Enter");
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  EXPECT_EQ(*code, 3);
  const std::string told =
      "verla: cannot open the activity log C:\\WC30\\ACTIVITY.001 (./C:/WC30/ACTIVITY.001): "
      "path not found; C: is not an entry of " +
      fs::canonical(s.Board()).string();
  const int rowsTold = static_cast<int>((told.size() + kPaneColumns - 1) / kPaneColumns);
  ASSERT_TRUE(s.WaitForTextAt(1, 4, told.substr(0, kPaneColumns))) << s.Dump();
  const PaneCapture pane = s.Capture();
  EXPECT_EQ(pane.Text(4, 1, 11), "Ostra v3.00");
  EXPECT_EQ(pane.Row(3).substr(0, 31), "Runtime error 003 at 0002:0010.");
  std::string below;
  for (int r = 4; r < 4 + rowsTold; ++r) below += pane.Row(r);
  EXPECT_TRUE(below.starts_with(told)) << s.Dump();
  EXPECT_TRUE(s.TerminalRestored());
  EXPECT_EQ(s.CursorRow(), 4 + rowsTold) << "the prompt comes below the line";
}

// A bulletin path left empty: standard output is the bulletin, so the run's
// own lines go to standard error.
TEST(BatchRun, BulletinOnStandardOutputSendsTheLinesToStandardError) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard();
  InteractiveRun(s, {});
  if (::testing::Test::HasFatalFailure()) return;
  const std::string bulletin = s.ReadFile("WC30/BULL1.BBS");
  std::string settings = s.ReadFile("VERLA.SYS");
  acceptance::PutFormField(settings, 101, "", 30);
  s.WriteFile("VERLA.SYS", settings);
  const Outcome o = Batch(s);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, bulletin);
  EXPECT_EQ(o.err, ScanLine(s, bulletin) + "\nWrote the colour bulletin (standard output)\n" + kShippedCredit +
                       "\nNot Copying activity log.\n");
}

// SIGINT (kill -INT, or Ctrl-C where the job runs in a terminal) ends an
// unattended run at once, with exit code 255, even while it waits for a log
// that never ends or whose writer says nothing; nothing is left behind.
TEST(BatchRun, SigintEndsTheRunWhileTheLogIsRead) {
  VERLA_REQUIRE_TMUX();
  struct Case {
    const char* name;
    bool fifo;          // a FIFO as the log; otherwise /dev/zero
    bool silentWriter;  // the FIFO has a writer that never writes
  } cases[] = {
      {"a log whose one line never ends", false, false},
      {"a FIFO nobody writes to", true, false},
      {"a FIFO whose writer says nothing", true, true},
  };
  // Each case on its own: one that fails does not hide the others.
  const auto endsOnSigint = [](const Case& c) {
    TmuxSession s;
    s.CopyDemoBoard();
    InteractiveRun(s, {});
    if (!s.Exists("WC30/BULL1.BBS")) return;  // the interactive run failed (reported)
    const std::string bulletin = s.ReadFile("WC30/BULL1.BBS");
    const fs::path log = s.Board() / "WC30/ACTIVITY.001";
    fs::remove(log);
    fs::path opened = "/dev/zero";
    int writer = -1;
    if (c.fifo) {
      ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
      opened = log;
      if (c.silentWriter) writer = open(log.c_str(), O_RDWR | O_CLOEXEC);  // holds the write side open
    } else {
      fs::create_symlink("/dev/zero", log);
    }
    Launch launch;
    launch.args = {"--batch"};
    launch.directory = s.Board();
    Child run(launch, Outputs(s));
    ASSERT_TRUE(run.WaitForOpen(opened)) << "the log was never opened: " << run.ErrSoFar();
    kill(run.Pid(), SIGINT);
    const Outcome o = run.Wait(std::chrono::seconds(3));
    if (writer >= 0) close(writer);
    EXPECT_EQ(o.code, 255) << "SIGINT did not end the run (-1: still running after 3 s)\n" << o.out << o.err;
    EXPECT_EQ(o.out, "") << "the scan never finished";
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), bulletin) << "no bulletin written";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(s.Board() / "WC30")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ACTIVITY.001", "BULL1.BBS"})) << "no temporary file";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    endsOnSigint(c);
  }
}

// Started the ways cron and service managers start it.
TEST(BatchRun, RunsWithoutATerminalAndNeverTouchesOne) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard();
  InteractiveRun(s, {});
  if (::testing::Test::HasFatalFailure()) return;
  const std::string bulletin = s.ReadFile("WC30/BULL1.BBS");

  Launch closedInput;
  closedInput.args = {"-b"};
  closedInput.directory = s.Board();
  closedInput.stdinClosed = true;
  const Outcome closed = RunProgram(closedInput, Outputs(s));
  EXPECT_EQ(closed.code, 0) << closed.err;
  EXPECT_EQ(closed.err, "");
  EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), bulletin);

  // With a terminal there (a pseudo-terminal as its controlling terminal):
  // not one byte reaches it and its settings stay as they were.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  Launch onTerminal;
  onTerminal.args = {"--batch"};
  onTerminal.directory = s.Board();
  onTerminal.controllingTerminal = slave;
  onTerminal.withoutTerm = false;
  const Outcome o = RunProgram(onTerminal, Outputs(s));
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("Scanned the activity log")) << o.out;
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[256];
  const ssize_t n = read(master, buf, sizeof buf);
  EXPECT_LE(n, 0) << "the terminal received " << n << " bytes";
  close(master);
  close(slave);
}

}  // namespace
}  // namespace verla::e2e
