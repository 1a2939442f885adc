// One run at a time on a board: a run that finds another one at work waits
// for it (an unattended run for a bounded time), and two runs never write
// the board's files at once.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "e2e/form_driver.h"
#include "e2e/process_runner.h"
#include "e2e/scratch_accounts.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The board's lock file, where every run of the program takes its lock.
fs::path LockFile(const fs::path& board) { return board / ".verla.lock"; }

// The lock another run holds: flock on the board's lock file, as every run
// of the program takes it (made as a run makes it: the board's user's, 0600).
class HeldLock {
 public:
  explicit HeldLock(const fs::path& board) : fd_(open(LockFile(board).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600)) {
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

// How a waiting run names the test's own process as the holder of the lock.
std::string HeldByThisProcess() {
  const passwd* pw = getpwuid(geteuid());
  return " (process " + std::to_string(getpid()) + " of user " + (pw != nullptr ? pw->pw_name : "?") +
         " holds its lock)";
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
                                  fs::canonical(s.Board()).string() + HeldByThisProcess() +
                                  "; waiting up to 60 s for it to end\n");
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
  EXPECT_EQ(o.err, "verla: another run of verla is in progress on the board in " + board + HeldByThisProcess() +
                       "; waiting up to 0 s for it to end\n"
                       "verla: gave up after 0 s: another run of verla is still in progress on the board in " +
                       board + "\n");
  EXPECT_FALSE(s.Exists("WC30/BULL1.BBS"));
}

// A process of another user (nobody) that does what it can against the
// board's lock and keeps it up until the test ends it.
class OtherUsersLock {
 public:
  enum Attack { kLockTheDirectory, kPlantALockFile, kPlantALink, kOpenTheLockFile };
  OtherUsersLock(const fs::path& board, Attack attack, const fs::path& victim = {}) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
      const fs::path lock = LockFile(board);
      int fd = -1;
      switch (attack) {
        case kLockTheDirectory:
          fd = open(board.c_str(), O_RDONLY | O_DIRECTORY);
          break;
        case kPlantALockFile:
          fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
          break;
        case kPlantALink:
          if (symlink(victim.c_str(), lock.c_str()) == 0) fd = open(lock.c_str(), O_RDONLY);
          break;
        case kOpenTheLockFile:
          fd = open(lock.c_str(), O_RDONLY);
          break;
      }
      const char result = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'L' : 'n';
      if (write(ready[1], &result, 1) != 1) _exit(91);
      pause();
      _exit(0);
    }
    close(ready[1]);
    if (read(ready[0], &result_, 1) != 1) result_ = '?';
    close(ready[0]);
  }
  ~OtherUsersLock() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Whether the other user got a lock at all.
  bool Locked() const { return result_ == 'L'; }

 private:
  pid_t pid_ = -1;
  char result_ = '?';
};

// Another local user who can read or write the board directory cannot keep
// the board: the lock is a file only the board's user and root may open,
// made 0600 for the board's user, and a lock file or link someone else put
// there is replaced. The board directory may be 711 (entered, not read).
TEST(BoardLockRun, NoOtherUserCanKeepTheBoard) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
  struct Case {
    const char* what;
    OtherUsersLock::Attack attack;
    mode_t boardMode;
    bool otherLocks;  // whether the other user gets a lock of some file
  } cases[] = {
      {"holds the board directory's own flock", OtherUsersLock::kLockTheDirectory, 0755, true},
      {"plants a lock file of their own first", OtherUsersLock::kPlantALockFile, 0777, true},
      {"plants a link to a root file as the lock file", OtherUsersLock::kPlantALink, 0777, true},
      {"opens the lock file of a board of mode 711", OtherUsersLock::kOpenTheLockFile, 0711, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession s;
    PrepareBoard(s);
    ASSERT_EQ(chmod(s.Board().parent_path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(s.Board().c_str(), c.boardMode), 0);
    const fs::path victim = s.Board().parent_path() / "victim";
    { std::ofstream(victim) << "root's own\n"; }
    ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
    if (c.attack == OtherUsersLock::kOpenTheLockFile) {
      const Outcome first = RunProgram(BatchIn(s), s.Board().parent_path());
      ASSERT_EQ(first.code, 0) << first.err;
    }
    OtherUsersLock other(s.Board(), c.attack, victim);
    EXPECT_EQ(other.Locked(), c.otherLocks);
    const Outcome o = RunProgram(BatchIn(s, {"--wait", "0"}), s.Board().parent_path());
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(acceptance::IsWholeBulletin(s.ReadFile("WC30/BULL1.BBS")));
    struct stat st;
    ASSERT_EQ(lstat(LockFile(s.Board()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadWhole(victim), "root's own\n");
  }
}

// The lock file is the board user's: a run as root on a board of another
// user makes it theirs.
TEST(BoardLockRun, TheLockFileBelongsToTheBoardsUser) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
  TmuxSession s;
  PrepareBoard(s);
  // A root run works as the board's user, who must reach the board.
  ASSERT_EQ(chmod(s.Root().c_str(), 0755), 0);
  ASSERT_TRUE(GiveTree(s.Board(), 65534, 65534));
  const Outcome o = RunProgram(BatchIn(s), s.Board().parent_path());
  EXPECT_EQ(o.code, 0) << o.err;
  struct stat st;
  ASSERT_EQ(lstat(LockFile(s.Board()).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Two unattended runs at once. The first reads its log from a FIFO, so it
// holds the board for as long as the test lets it; the second starts
// meanwhile and waits. Each bulletin is wholly one run's.
TEST(BoardLockRun, TwoBatchRunsOneAfterTheOther) {
  TmuxSession s;
  PrepareBoard(s, "C:\\WC30\\PIPE.LOG");
  const fs::path fifo = s.Board() / "WC30/PIPE.LOG";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string first =
      "Sun 03/06/94 14:22 [2] - Ada Quill logged on at 14400 bps\r\n"
      "Sat 03/12/94 15:05 [1] - Bo Tern logged on locally\r\n";
  const std::string second =
      "Fri 04/01/94 09:00 [2] - Cy Dove logged on at 2400 bps\r\n"
      "Sat 04/02/94 10:00 [2] - Di Wren logged on at 9600 bps\r\n";

  Child one(BatchIn(s), s.Board().parent_path());
  // The first run holds the board once it waits for its log's writer.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (true) {
    const int fd = open(LockFile(s.Board()).c_str(), O_RDONLY | O_CLOEXEC);
    const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) close(fd);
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
        << "the form as a run that did not wait shows it, every cell:\n"
        << s.Dump() << unhindered.Dump();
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
