// What the next run does with the files a stopped backup left beside the
// log: only a regular file of the run's own user is read, a file a node
// still writes waits, and nothing is named by a file's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "backup/backup.h"
#include "backup/backup_log.h"
#include "common/clock.h"
#include "console/console.h"
#include "file/file_ops.h"
#include "records/config_record.h"
#include "support/seams/moments.h"
#include "support/test_support.h"

namespace verla {
namespace {

namespace fs = std::filesystem;
using verla::testing::kNobody;

constexpr CalendarDate kSaturday5March1994{1994, 3, 5, 6};
constexpr const char* kLogHost = "LOGS/ACTIVITY.001";
constexpr const char* kLogDos = "LOGS\\ACTIVITY.001";
// A second name of the log as it is before the put-back: what a node that
// opened the log then writes goes into that file, whatever holds its name.
constexpr const char* kNodesView = "LOGS/node-view";
constexpr const char* kTally = "tally";  // one byte for each line the node wrote
// The node writes one line before each of this many pauses: the first few
// while the leftover is looked at (into the log itself), the rest while the
// replaced log is watched (forwarded one line a write).
constexpr int kNodeLines = 6;

std::string Row(int row) {
  std::string text(console::RowText(console::TheScreen(), row));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Lines(const std::string& tag, int n, int from = 1) {
  std::string s;
  for (int i = from; i < from + n; ++i) s += tag + " " + std::to_string(i) + "\r\n";
  return s;
}

// A host path as a DOS path names it.
std::string DosForm(const fs::path& path) {
  std::string s = path.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

pid_t EndedProcess() {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  return gone;
}

// The name a run that has ended gave a log it took away; record is what
// the name says after the run's identity.
std::string AsideName(const std::string& record) {
  return std::string("LOGS/.ACTIVITY.001.verla-log-") + std::to_string(EndedProcess()) + ".77-Ab12Cd" + record;
}

class LeftoverTest : public testing::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    SetTodayOverride(kSaturday5March1994);
    fs::create_directories(scratch / "LOGS");
    std::string cells = kLogDos;
    cells.resize(30, '\0');
    gConfig.ActivityLogPath.Assign(cells);
    gConfig.BackupDay = 6;
    gConfig.BackupDrive = 0;
    gConfig.KeepLog = 0;
  }

  // The settling, in a process of its own that may take a few seconds at
  // most (a run blocked in an open is ended), giving its exit code and what
  // rows 3 to 5 then show, one after the other.
  int SettleInAnotherProcess(std::string& rows) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      close(out[0]);
      alarm(20);  // a blocked open ends the child with SIGALRM
      const int code = VERLA_STOP_CODE(backup::SettleSetAsideLogs(gConfig, kSaturday5March1994));
      const std::string shown = Row(3) + Row(4) + Row(5);  // a long line runs on
      if (write(out[1], shown.data(), shown.size()) != static_cast<ssize_t>(shown.size())) _exit(99);
      _exit(code < 0 ? 0 : code);
    }
    close(out[1]);
    rows.clear();
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) rows.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A leftover no backup holds, beside a log of two lines that a node holds
  // (by its second name).
  void Board() {
    fs::remove_all(scratch / "LOGS");
    fs::remove(scratch / kTally);
    WriteFile(kLogHost, Lines("board", 2));
    fs::create_hard_link(scratch / kLogHost, scratch / kNodesView);
    WriteFile(AsideName(""), Lines("late", 2));
  }

  // One settling in a child process, stopped as its operation stopAt (0:
  // none) is about to start, by a kill or by the operation failing with
  // error 5, the node writing while it runs when asked. The child's exit
  // code (100 and up when it ended: 100 + the operations it took), or 1000
  // + the signal that ended it.
  int Settle(int stopAt, bool killed, bool nodeWrites) {
    return testing::RunInChild({}, [&] {
      file::ClearFaults();
      if (killed) {
        file::KillAtOperation(stopAt);
      } else {
        file::InjectFaultAtOperation(stopAt, 5);
      }
      int written = 0;
      if (nodeWrites) {
        file::SetPauseHook([&] {
          if (written == kNodeLines) return;
          ++written;
          std::ofstream(scratch / kNodesView, std::ios::binary | std::ios::app) << Lines("node", 1, written);
          std::ofstream(scratch / kTally, std::ios::binary | std::ios::app) << 'x';
        });
      }
      console::ResetScreen(console::TheScreen());
      backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
      return file::OperationCount() + 100;
    });
  }

  int NodeLines() { return Exists(kTally) ? static_cast<int>(ReadFile(kTally).size()) : 0; }

  int LeftBeside() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(scratch / "LOGS"))
      n += e.path().filename().string().find(".verla-") != std::string::npos;
    return n;
  }

  // Whether a second name of the replaced log says a write to the log was
  // under way ("~X~Y~S~I").
  bool ForwardingLeft() {
    const std::regex underWay(R"(.*-[A-Za-z0-9]{6}~\d+~\d+~\d+~\d+)");
    for (const auto& e : fs::directory_iterator(scratch / "LOGS"))
      if (std::regex_match(e.path().filename().string(), underWay)) return true;
    return false;
  }
};

// Files of a leftover's name that are not the run's own regular files are
// never read and never removed: their bytes would go into the log ahead of
// the board's lines. Each is named in one line; a FIFO does not stop the
// run in its open.
TEST_F(LeftoverTest, WhatIsNotARegularFileOfTheRunsUserIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string board = Lines("board", 2);
  WriteFile("secret", "root only\r\n");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"another user's file",
       [](const fs::path& p) {
         std::ofstream(p, std::ios::binary) << "planted line\r\n";
         ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
       }},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }},
      {"a link to a file only the run may read",
       [this](const fs::path& p) { fs::create_symlink(scratch / "secret", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(kLogHost, board);
    const std::string aside = AsideName("");
    const fs::path planted = scratch / aside;
    c.plant(planted);
    std::string rows;
    EXPECT_EQ(SettleInAnotherProcess(rows), 0) << rows;
    EXPECT_EQ(ReadFile(kLogHost), board) << "nothing of it went into the log";
    EXPECT_TRUE(fs::is_symlink(planted) || fs::exists(planted)) << "left where it was";
    EXPECT_EQ(rows, std::string(backup::kLeftAloneNote) + " " + planted.filename().string());
    fs::remove(planted);
  }
}

// A log renamed aside keeps its owner: where a node runs as a user of its
// own, its log's leftover is that user's, and it is settled all the same,
// as is one of the folder's owner. Both could write the log anyway.
TEST_F(LeftoverTest, ALeftoverOfTheLogsOrTheFoldersOwnerIsSettled) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  struct Case {
    const char* what;
    bool logIsTheUsers, folderIsTheUsers;
  } cases[] = {
      {"the log's owner", true, false},
      {"the folder's owner", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(kLogHost, Lines("board", 2, 5));
    if (c.logIsTheUsers) {
      ASSERT_EQ(chown((scratch / kLogHost).c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chown((scratch / "LOGS").c_str(), c.folderIsTheUsers ? kNobody : 0, 0), 0);
    const std::string aside = AsideName("");
    WriteFile(aside, Lines("board", 4));
    ASSERT_EQ(chown((scratch / aside).c_str(), kNobody, kNobody), 0);
    std::string rows;
    EXPECT_EQ(SettleInAnotherProcess(rows), 0) << rows;
    EXPECT_EQ(ReadFile(kLogHost), Lines("board", 6)) << rows;
    EXPECT_FALSE(fs::exists(scratch / aside));
    ASSERT_EQ(chown((scratch / "LOGS").c_str(), 0, 0), 0);
  }
}

// The backup a leftover's name records is looked at only when it is a name
// the backup gives on the backup drive, and only as every read reaches a
// file: a path in the name, a link another user planted there or a FIFO of
// that name never decides how much of the leftover goes back. Each such
// leftover is held against today's backup, so all of it goes back here.
TEST_F(LeftoverTest, TheBackupALeftoverNamesIsFoundByTheProgramsOwnRule) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const std::string copied = Lines("copied", 4), late = Lines("late", 2);
  WriteFile("secret.txt", "root only " + copied);  // ends with the leftover's first bytes
  ASSERT_EQ(chmod((scratch / "secret.txt").c_str(), 0600), 0);
  const std::string count = std::to_string(copied.size());
  struct Case {
    const char* what;
    std::string record;
    std::function<void()> plant;
  } cases[] = {
      {"a path in the name", "+" + count + "+" + DosForm(scratch / "secret.txt"), [] {}},
      {"a path that looks like a backup", "+" + count + "+LOGS\\..\\secret.txt", [] {}},
      {"another user's link at a backup name", "+" + count + "+1111994.log",
       [this] {
         fs::create_symlink(scratch / "secret.txt", scratch / "1111994.log");
         ASSERT_EQ(lchown((scratch / "1111994.log").c_str(), kNobody, kNobody), 0);
       }},
      {"a FIFO at a backup name", "+" + count + "+1111994.log",
       [this] { ASSERT_EQ(mkfifo((scratch / "1111994.log").c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(scratch / "1111994.log");
    fs::remove(scratch / kLogHost);
    c.plant();
    const std::string aside = AsideName(c.record);
    WriteFile(aside, copied + late);
    std::string rows;
    EXPECT_EQ(SettleInAnotherProcess(rows), 0) << rows;
    EXPECT_EQ(ReadFile(kLogHost), copied + late) << "every byte back: no file told what a backup holds";
    EXPECT_FALSE(fs::exists(scratch / aside));
    EXPECT_TRUE(rows.starts_with(backup::kPutBackNote)) << rows;
  }
  // The rule itself: the drive's prefix, the date's digits, ".log" or a
  // node's number.
  struct Name {
    const char* name;
    int drive;
    bool own;
  } names[] = {{"A:351994.log", 1, true},   {"351994.log", 1, false},   {"B:12251993.log", 2, true},
               {"1022027.002", 0, true},    {"A:351994.log", 0, false}, {"..\\351994.log", 0, false},
               {"35199.log", 0, false},     {"351994.exe", 0, false},   {"A:351994.log/x", 1, false},
               {"123456789.log", 0, false}, {"/351994.log", 0, false}};
  for (const Name& n : names) EXPECT_EQ(backup::IsOwnBackupName(n.name, n.drive), n.own) << n.name;
}

// A node that still holds a leftover open for writing may write into it
// while it is settled: it waits for a later run, which settles it once no
// one holds it; a leftover that grows while it is looked at waits too, and
// so does the backup meanwhile. Every line ends in the log once.
TEST_F(LeftoverTest, ALeftoverANodeStillWritesWaitsForALaterRun) {
  const std::string board = Lines("board", 2);
  WriteFile(kLogHost, board);
  const std::string aside = AsideName("");
  WriteFile(aside, Lines("node", 3));
  int ask[2], told[2];
  ASSERT_EQ(pipe(ask), 0);
  ASSERT_EQ(pipe(told), 0);
  const pid_t node = fork();
  if (node == 0) {
    // Opens the leftover, then writes one line for each byte asked, and
    // closes it when the pipe ends.
    close(ask[1]);
    close(told[0]);
    const int fd = open((scratch / aside).c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || write(told[1], "o", 1) != 1) _exit(1);
    char c = 0;
    for (int n = 4; read(ask[0], &c, 1) == 1; ++n) {
      const std::string line = Lines("node", 1, n);
      if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || write(told[1], "w", 1) != 1)
        _exit(2);
    }
    _exit(close(fd) == 0 ? 0 : 3);
  }
  close(ask[0]);
  close(told[1]);
  char c = 0;
  ASSERT_EQ(read(told[0], &c, 1), 1);
  backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
  EXPECT_EQ(Row(3), backup::kHeldNote);
  EXPECT_EQ(ReadFile(kLogHost), board);
  // Its lines go ahead of the log once settled: a copy of the log now would
  // be followed by one that holds the log's lines again.
  BackupActivityLog();
  EXPECT_EQ(Row(4), backup::kBackupWaitsNote);
  EXPECT_FALSE(fs::exists(scratch / "351994.log"));
  EXPECT_EQ(ReadFile(kLogHost), board);
  ASSERT_EQ(write(ask[1], "l", 1), 1);
  ASSERT_EQ(read(told[0], &c, 1), 1);
  EXPECT_EQ(ReadFile(aside), Lines("node", 4)) << "the node's line is in the leftover, not lost";

  close(ask[1]);  // the node closes it and ends
  int status = 0;
  waitpid(node, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(told[0]);
  // A line that arrives while the run looks (no one holds the file between
  // two writes) makes it wait as well.
  file::SetPauseHook([&] {
    std::ofstream(scratch / aside, std::ios::binary | std::ios::app) << Lines("node", 1, 5);
    file::SetPauseHook({});
  });
  console::ResetScreen(console::TheScreen());
  backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
  file::SetPauseHook({});
  EXPECT_EQ(Row(3), backup::kHeldNote);
  EXPECT_EQ(ReadFile(kLogHost), board);

  console::ResetScreen(console::TheScreen());
  backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
  EXPECT_EQ(ReadFile(kLogHost), Lines("node", 5) + board);
  EXPECT_FALSE(fs::exists(scratch / aside));
  EXPECT_TRUE(Row(3).starts_with(backup::kPutBackNote)) << Row(3);
}

// A run stopped while it put a leftover's lines back, right after it gave
// the log a second name and before the new log took the log's name, left
// that leftover and the second name, which is the log itself, the node's
// lines since then in it. Settled, the leftover's lines go back once, and
// no line of the log goes back a second time, whichever is settled first.
TEST_F(LeftoverTest, ASecondNameThatIsTheLogItselfPutsNothingBack) {
  const std::string copied = Lines("copied", 3), late = Lines("late", 2);
  const std::string before = Lines("board", 2), since = Lines("board", 2, 3);
  struct Case {
    const char* what;
    const char* secondNameStart;  // the run's start its name records
  } cases[] = {
      {"left by the same run", ".77"},
      {"left by an earlier run", ".76"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("351994.log", copied);
    WriteFile(kLogHost, before);
    const std::string identity = "LOGS/.ACTIVITY.001.verla-log-" + std::to_string(EndedProcess());
    const std::string second = identity + c.secondNameStart + "-Kp9Xy2=" + std::to_string(before.size());
    fs::create_hard_link(scratch / kLogHost, scratch / second);
    std::ofstream(scratch / kLogHost, std::ios::binary | std::ios::app) << since;  // the node's lines since
    const std::string aside =
        identity + ".77-Ab12Cd+" + std::to_string(copied.size()) + "+" + std::to_string(copied.size()) + "+351994.log";
    WriteFile(aside, copied + late);
    console::ResetScreen(console::TheScreen());
    backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
    EXPECT_EQ(ReadFile(kLogHost), late + before + since) << "every line once";
    EXPECT_FALSE(fs::exists(scratch / aside));
    EXPECT_FALSE(fs::exists(scratch / second));
    EXPECT_EQ(Row(3), std::string(backup::kPutBackNote) + std::to_string(late.size()) + " bytes.");
  }
}

// A node that writes the log on its own, five lines at a time, holding it
// open for each five, until it is told to stop; it then says how many lines
// it wrote.
class Node {
 public:
  explicit Node(const std::string& log) {
    if (pipe(count_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) return;
    static volatile sig_atomic_t stopping = 0;
    signal(SIGTERM, [](int) { stopping = 1; });
    int n = 0;
    while (stopping == 0) {
      const int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) _exit(1);
      for (int i = 0; i < 5; ++i) {
        const std::string line = Lines("node", 1, n + 1);
        if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
        ++n;
        const timespec pace{0, 1000000};
        nanosleep(&pace, nullptr);
      }
      close(fd);
      const timespec closed{0, 2000000};
      nanosleep(&closed, nullptr);
    }
    _exit(write(count_[1], &n, sizeof n) == sizeof n ? 0 : 3);
  }
  ~Node() {
    if (pid_ > 0) Stop();
    for (int fd : count_) close(fd);
  }
  // Lines written, or -1 when the node failed.
  int Stop() {
    kill(pid_, SIGTERM);
    int n = -1, status = 0;
    if (read(count_[0], &n, sizeof n) != sizeof n) n = -1;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? n : -1;
  }

 private:
  int count_[2] = {-1, -1};
  pid_t pid_ = 0;
};

// Runs killed with kill -9 at moments drawn from a fixed seed while a node
// holds the log open for five lines at a time and writes meanwhile: each
// run first settles what the one before left (a leftover the node still
// holds waits). After the node has ended, one run that is not stopped
// settles and backs up: every line is in the backup or the log, once.
TEST_F(LeftoverTest, RunsKilledWhileANodeHoldsTheLogLoseAndDoubleNoLine) {
  constexpr int kKills = 100;
  std::mt19937 draw(25);
  std::uniform_int_distribution<int> microseconds(0, 30000);
  file::SetFreeSpaceOverride(5'000'000'000);
  WriteFile(kLogHost, Lines("board", 30));
  Node node((scratch / kLogHost).string());
  auto run = [&] {
    const pid_t child = fork();
    if (child == 0) {
      VERLA_STOP_CODE(backup::SettleSetAsideLogs(gConfig, kSaturday5March1994));
      VERLA_STOP_CODE(BackupActivityLog());
      _exit(0);
    }
    return child;
  };
  for (int kill = 1; kill <= kKills; ++kill) {
    const pid_t child = run();
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds(draw)));  // the moment of the kill
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
  }
  const int written = node.Stop();
  ASSERT_GT(written, 0);
  for (int last = 0; last < 2; ++last) {  // the second finds nothing left
    int status = 0;
    waitpid(run(), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::map<std::string, int> seen;
  std::istringstream lines(ReadFile("351994.log") + (fs::exists(scratch / kLogHost) ? ReadFile(kLogHost) : ""));
  for (std::string line; std::getline(lines, line);) ++seen[line];
  int missing = 0, twice = 0;
  std::string first;  // the first lines lost or doubled
  auto check = [&](const std::string& tag, int n) {
    const int count = seen[tag + " " + std::to_string(n) + "\r"];
    missing += count == 0;
    twice += count > 1;
    if (count != 1 && first.size() < 200) first += tag + " " + std::to_string(n) + " x" + std::to_string(count) + "; ";
  };
  for (int n = 1; n <= 30; ++n) check("board", n);
  for (int n = 1; n <= written; ++n) check("node", n);
  EXPECT_EQ(missing, 0) << "of " << 30 + written << " lines: " << first;
  EXPECT_EQ(twice, 0) << "of " << 30 + written << " lines: " << first;
  int leftBeside = 0;
  for (const auto& e : fs::directory_iterator(scratch / "LOGS"))
    leftBeside += e.path().filename().string().find(".verla-") != std::string::npos;
  EXPECT_EQ(leftBeside, 0);
}

// A first run killed at each of its operations, then a second stopped at
// each of its own on what the first left (killed, or the operation failing),
// then one that ends: the log holds the leftover's lines, the board's and
// every line the node wrote, once each, in the order they came, and nothing
// is left beside it.
TEST_F(LeftoverTest, AStopAtAnyStepLosesAndDoublesNoLine) {
  Board();
  const int whole = Settle(0, true, true) - 100;
  ASSERT_GT(whole, 0);
  ASSERT_EQ(NodeLines(), kNodeLines);
  ASSERT_EQ(ReadFile(kLogHost), Lines("late", 2) + Lines("board", 2) + Lines("node", kNodeLines))
      << "a run that is not stopped";
  const struct {
    const char* how;
    bool killed;
    int code;
  } stops[] = {{"killed", true, 1000 + SIGKILL}, {"failing", false, 5}};
  int forwardings = 0;  // first runs killed with a write to the log under way
  for (const auto& stop : stops) {
    for (int first = 1; first <= whole; ++first) {
      for (int second = 1;; ++second) {
        SCOPED_TRACE("killed at operation " + std::to_string(first) + ", then " + stop.how + " at " +
                     std::to_string(second));
        Board();
        ASSERT_EQ(Settle(first, true, true), 1000 + SIGKILL);
        const int node = NodeLines();
        if (second == 1 && stop.killed) forwardings += ForwardingLeft();
        const int secondRun = Settle(second, stop.killed, false);
        const bool secondEnded = secondRun >= 100;
        if (!secondEnded) {
          ASSERT_EQ(secondRun, stop.code);
        }
        ASSERT_GE(Settle(0, true, false), 100);
        EXPECT_EQ(ReadFile(kLogHost), Lines("late", 2) + Lines("board", 2) + Lines("node", node));
        EXPECT_EQ(LeftBeside(), 0);
        if (HasFailure()) return;
        if (secondEnded) break;
      }
    }
  }
  // Two kills between the two steps of each line forwarded (just before the
  // write and just after it), the last three lines' (the first three went
  // into the log before it was replaced).
  EXPECT_EQ(forwardings, 2 * (kNodeLines - 3));
}

// What the next run makes of a second name left with a forwarding under way
// ("~X~Y~S~I": bytes [X, Y) going to the log, the file of inode I, at its
// byte S): the bytes count as forwarded only when that very file holds them
// at S, and go again otherwise; the lines written after them follow.
TEST_F(LeftoverTest, AForwardingUnderWayCountsOnlyWhenTheLogHoldsItsBytes) {
  const std::string before = Lines("board", 2), going = Lines("going", 2), after = Lines("after", 1);
  const std::string node = Lines("node", 1);
  struct Case {
    const char* what;
    std::string log;
    bool theLogsInode;
    std::string settled;
  } cases[] = {
      {"the write was made", before + going, true, before + going + after},
      {"the write was made, a node's line after it", before + going + node, true, before + going + node + after},
      {"the write was not made", before, true, before + going + after},
      {"the write was not made, a node's line since", before + node, true, before + node + going + after},
      {"the log is another file now", before + going, false, before + going + going + after},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(scratch / "LOGS");
    WriteFile(kLogHost, c.log);
    struct stat log;
    ASSERT_EQ(stat((scratch / kLogHost).c_str(), &log), 0);
    const auto from = before.size(), to = before.size() + going.size();
    const std::string record = "~" + std::to_string(from) + "~" + std::to_string(to) + "~" +
                               std::to_string(before.size()) + "~" +
                               std::to_string(c.theLogsInode ? log.st_ino : log.st_ino + 1000);
    const std::string second = AsideName(record);
    WriteFile(second, before + going + after);
    console::ResetScreen(console::TheScreen());
    backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
    EXPECT_EQ(ReadFile(kLogHost), c.settled);
    EXPECT_EQ(LeftBeside(), 0);
    const std::size_t sent = c.settled.size() - c.log.size();
    EXPECT_EQ(Row(3), std::string(backup::kPutBackNote) + std::to_string(sent) + " bytes.");
  }
}

// A backup of today's name that the run's user does not own alone is never
// written into: on a shared backup drive another user could make it first
// (anyone may write it, their line ahead of the log) and would then hold
// the only copy once the log went. The run stops with error 5 naming it,
// before anything is written; the log stays.
TEST_F(LeftoverTest, ABackupNameSomeoneElseMayWriteIsNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string log = Lines("board", 20);
  const std::string planted = "their line\r\n";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    int code;
  } cases[] = {
      {"another user's file",
       [&](const fs::path& p) {
         std::ofstream(p, std::ios::binary) << planted;
         ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
         ASSERT_EQ(chmod(p.c_str(), 0644), 0);
       },
       5},
      {"the run's own file that anyone may write",
       [&](const fs::path& p) {
         std::ofstream(p, std::ios::binary) << planted;
         ASSERT_EQ(chmod(p.c_str(), 0666), 0);
       },
       5},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }, 5},
      {"the run's own older backup", [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << planted; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    file::SetFreeSpaceOverride(5'000'000'000);
    WriteFile(kLogHost, log);
    const fs::path backup = scratch / "351994.log";
    fs::remove(backup);
    c.plant(backup);
    int code = -1;
    {
      int out[2];
      ASSERT_EQ(pipe(out), 0);
      const pid_t child = fork();
      if (child == 0) {
        alarm(20);  // a FIFO written into would block the child
        const int stopped = VERLA_STOP_CODE(BackupActivityLog());
        const std::string subject = file::LastOperationSubject().dosName;
        if (write(out[1], subject.data(), subject.size()) < 0) _exit(99);
        _exit(stopped < 0 ? 0 : stopped);
      }
      close(out[1]);
      char buf[256];
      const ssize_t n = read(out[0], buf, sizeof buf);
      close(out[0]);
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      code = WEXITSTATUS(status);
      if (c.code != 0) {
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "351994.log");
      }
    }
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(ReadFile("351994.log"), planted + log);
      EXPECT_FALSE(fs::exists(scratch / kLogHost));
      continue;
    }
    EXPECT_EQ(ReadFile(kLogHost), log) << "the log is kept";
    if (fs::is_regular_file(backup)) {
      EXPECT_EQ(ReadFile("351994.log"), planted) << "not written into";
    }
  }
  // The look at the name fails as any file operation does.
  console::ResetScreen(console::TheScreen());
  file::ClearFaults();
  fs::remove(scratch / "351994.log");
  WriteFile(kLogHost, log);
  file::InjectFault({file::Op::Stat, 1, 5});
  EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), 5);
  EXPECT_FALSE(fs::exists(scratch / "351994.log"));
  EXPECT_EQ(ReadFile(kLogHost), log);
}

}  // namespace
}  // namespace verla
