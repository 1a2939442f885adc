// One run at a time on a board: a run that finds another one at work waits
// for it (an unattended run for a bounded time), and two runs never write
// the board's files at once.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "e2e/form_driver.h"
#include "e2e/process_runner.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The lock another run holds: flock on the board directory, as every run of
// the program takes it.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& board) : fd_(open(board.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

void PrepareBoard(TmuxSession& s, const std::string& logPath = "C:\\WC30\\ACTIVITY.001") {
  s.CopyDemoBoard();
  std::string settings = acceptance::DefaultConfigBytes();
  acceptance::PutFormField(settings, 39, logPath, 30);
  s.WriteFile("VERLA.SYS", settings);
}

Launch BatchIn(const TmuxSession& s, std::vector<std::string> extra = {}) {
  Launch launch;
  launch.args = {"--batch"};
  launch.args.insert(launch.args.end(), extra.begin(), extra.end());
  launch.directory = s.Board();
  return launch;
}

// Writes bytes into a FIFO once its reader has opened it (false when no
// reader came).
bool FeedFifo(const fs::path& fifo, const std::string& bytes) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  int fd = -1;
  while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  fcntl(fd, F_SETFL, 0);
  const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return ok;
}

std::string PeriodOf(const std::string& bulletin) {
  const std::size_t at = bulletin.find("Reporting Period: ");
  return at == std::string::npos ? "" : bulletin.substr(at + 18, 20);
}

TEST(BoardLockRun, BatchWaitsForTheRunBeforeItThenRuns) {
  TmuxSession s;
  PrepareBoard(s);
  HeldLock other(s.Board());
  Child batch(BatchIn(s), s.Board().parent_path());
  ASSERT_TRUE(batch.WaitForErr("; waiting up to 60 s for it to end\n")) << batch.ErrSoFar();
  EXPECT_EQ(batch.ErrSoFar(), "verla: another run of verla is in progress on the board in " +
                                  fs::canonical(s.Board()).string() + "; waiting up to 60 s for it to end\n");
  EXPECT_TRUE(batch.Running());
  EXPECT_FALSE(s.Exists("WC30/BULL1.BBS")) << "nothing is written while the other run holds the board";
  other.Release();
  const Outcome o = batch.Wait();
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(acceptance::IsWholeBulletin(s.ReadFile("WC30/BULL1.BBS")));
}

TEST(BoardLockRun, BatchGivesUpAfterItsWait) {
  TmuxSession s;
  PrepareBoard(s);
  HeldLock other(s.Board());
  const std::string board = fs::canonical(s.Board()).string();
  const Outcome o = RunProgram(BatchIn(s, {"--wait", "0"}), s.Board().parent_path());
  EXPECT_EQ(o.code, 75);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "verla: another run of verla is in progress on the board in " + board +
                       "; waiting up to 0 s for it to end\n"
                       "verla: gave up after 0 s: another run of verla is still in progress on the board in " +
                       board + "\n");
  EXPECT_FALSE(s.Exists("WC30/BULL1.BBS"));
}

// Two unattended runs at once. The first reads its log from a FIFO, so it
// holds the board for as long as the test lets it; the second starts
// meanwhile and waits. Each bulletin is wholly one run's.
TEST(BoardLockRun, TwoBatchRunsOneAfterTheOther) {
  TmuxSession s;
  PrepareBoard(s, "C:\\WC30\\PIPE.LOG");
  const fs::path fifo = s.Board() / "WC30/PIPE.LOG";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string first = "Sun 03/06/94 14:22 [2] - Ada Quill logged on at 14400 bps\r\n"
                            "Sat 03/12/94 15:05 [1] - Bo Tern logged on locally\r\n";
  const std::string second = "Fri 04/01/94 09:00 [2] - Cy Dove logged on at 2400 bps\r\n"
                             "Sat 04/02/94 10:00 [2] - Di Wren logged on at 9600 bps\r\n";

  Child one(BatchIn(s), s.Board().parent_path());
  // The first run holds the board once it waits for its log's writer.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (true) {
    const int fd = open(s.Board().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    if (held) break;
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the first run never took the board";
    std::this_thread::sleep_for(5ms);
  }
  Child two(BatchIn(s), s.Board().parent_path());
  ASSERT_TRUE(two.WaitForErr("waiting up to 60 s")) << two.ErrSoFar();

  ASSERT_TRUE(FeedFifo(fifo, first));
  const Outcome o1 = one.Wait();
  EXPECT_EQ(o1.code, 0) << o1.err;
  EXPECT_EQ(o1.err, "");
  const std::string afterFirst = s.ReadFile("WC30/BULL1.BBS");
  EXPECT_TRUE(acceptance::IsWholeBulletin(afterFirst));
  EXPECT_EQ(PeriodOf(afterFirst), "03/06/94 to 03/12/94");

  ASSERT_TRUE(FeedFifo(fifo, second));
  const Outcome o2 = two.Wait();
  EXPECT_EQ(o2.code, 0) << o2.err;
  const std::string afterSecond = s.ReadFile("WC30/BULL1.BBS");
  EXPECT_TRUE(acceptance::IsWholeBulletin(afterSecond));
  EXPECT_EQ(PeriodOf(afterSecond), "04/01/94 to 04/02/94");
  EXPECT_TRUE(o2.out.starts_with("Scanned the activity log C:\\WC30\\PIPE.LOG: 2 lines")) << o2.out;
}

// An interactive run that finds the board busy says so on the screen and
// waits; Ctrl-C leaves at once, and once the other run is over the form
// comes as in any run.
TEST(BoardLockRun, InteractiveRunWaitsOnTheScreen) {
  VERLA_REQUIRE_TMUX();
  {
    TmuxSession s;
    s.CopyDemoBoard();
    HeldLock other(s.Board());
    s.Start();
    ASSERT_TRUE(s.WaitForTextAt(1, 1, "Another run of verla is in progress on this board:")) << s.Dump();
    EXPECT_TRUE(s.WaitForTextAt(1, 3, "Waiting for it to end. Ctrl-C leaves.")) << s.Dump();
    s.Press("C-c");
    EXPECT_EQ(s.WaitForExit(), std::optional<int>(255)) << s.Dump();
    EXPECT_TRUE(s.TerminalRestored());
    EXPECT_FALSE(s.Exists("VERLA.SYS"));
  }
  PaneCapture unhindered;
  {
    TmuxSession s;
    s.CopyDemoBoard();
    s.Start();
    ASSERT_TRUE(s.WaitForCursorAt(acceptance::kFieldColumn, acceptance::kFirstFieldRow)) << s.Dump();
    unhindered = s.Capture();
  }
  {
    TmuxSession s;
    s.CopyDemoBoard();
    HeldLock other(s.Board());
    s.Start();
    ASSERT_TRUE(s.WaitForTextAt(1, 1, "Another run of verla is in progress on this board:")) << s.Dump();
    other.Release();
    ASSERT_TRUE(s.WaitForCursorAt(acceptance::kFieldColumn, acceptance::kFirstFieldRow)) << s.Dump();
    EXPECT_TRUE(s.WaitForPane([&](const PaneCapture& p) { return p == unhindered; }))
        << "the form as a run that did not wait shows it, every cell:\n" << s.Dump() << unhindered.Dump();
    ASSERT_TRUE(acceptance::AnswerForm(s, {}));
    EXPECT_EQ(s.WaitForExit(), std::optional<int>(0)) << s.Dump();
    EXPECT_TRUE(acceptance::IsWholeBulletin(s.ReadFile("WC30/BULL1.BBS")));
  }
}

// An interactive run holds the board from its first screen on: a batch run
// started meanwhile finds it busy.
TEST(BoardLockRun, InteractiveRunHoldsTheBoardDuringItsForm) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  PrepareBoard(s);
  s.Start();
  ASSERT_TRUE(s.WaitForCursorAt(acceptance::kFieldColumn, acceptance::kFirstFieldRow)) << s.Dump();
  const Outcome o = RunProgram(BatchIn(s, {"-w", "0"}), s.Board().parent_path());
  EXPECT_EQ(o.code, 75) << o.err;
  EXPECT_FALSE(s.Exists("WC30/BULL1.BBS"));
  ASSERT_TRUE(acceptance::AnswerForm(s, {}));
  EXPECT_EQ(s.WaitForExit(), std::optional<int>(0)) << s.Dump();
}

}  // namespace
}  // namespace verla::e2e
