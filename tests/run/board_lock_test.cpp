// The wait for another run's lock, on a clock the test turns.
#include "run/board_lock.h"

#include <gtest/gtest.h>

#include <vector>

namespace verla::run {
namespace {

// The other run lets go of the lock after freeAtMs (never when negative);
// sleeping moves the clock on by exactly the time asked.
struct FakeBoard {
  std::int64_t now = 1000;
  std::int64_t freeAtMs = -1;
  std::int64_t interruptAtMs = -1;
  int tries = 0;
  int notes = 0;
  std::vector<std::int64_t> naps;

  LockWait Wait() {
    LockWait w;
    w.tryLock = [this] {
      ++tries;
      return freeAtMs >= 0 && now >= freeAtMs;
    };
    w.nowMs = [this] { return now; };
    w.sleepMs = [this](std::int64_t ms) {
      naps.push_back(ms);
      now += ms;
    };
    w.interrupted = [this] { return interruptAtMs >= 0 && now >= interruptAtMs; };
    w.waiting = [this] { ++notes; };
    return w;
  }
};

TEST(BoardLockWait, HowEachWaitEnds) {
  struct Case {
    const char* name;
    std::int64_t freeAtMs, interruptAtMs, timeoutMs;
    LockResult result;
    std::int64_t endsAt;  // the clock when the wait returns
    int notes;
  } cases[] = {
      {"free at once: no note, no sleep", 1000, -1, 60000, LockResult::Taken, 1000, 0},
      {"freed during the wait", 1250, -1, 60000, LockResult::Taken, 1300, 1},
      {"never freed: gives up at the bound", -1, -1, 1000, LockResult::TimedOut, 2000, 1},
      {"freed exactly at the bound", 2000, -1, 1000, LockResult::Taken, 2000, 1},
      {"zero wait tries once", -1, -1, 0, LockResult::TimedOut, 1000, 1},
      {"Ctrl-C while waiting", -1, 1500, 60000, LockResult::Interrupted, 1500, 1},
      {"no bound: waits as long as it takes", 900000, -1, -1, LockResult::Taken, 900000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBoard board;
    board.freeAtMs = c.freeAtMs;
    board.interruptAtMs = c.interruptAtMs;
    EXPECT_EQ(WaitForLock(board.Wait(), c.timeoutMs, 100), c.result);
    EXPECT_EQ(board.now, c.endsAt);
    EXPECT_EQ(board.notes, c.notes);
  }
}

TEST(BoardLockWait, NeverSleepsPastTheBound) {
  FakeBoard board;
  EXPECT_EQ(WaitForLock(board.Wait(), 250, 100), LockResult::TimedOut);
  EXPECT_EQ(board.naps, (std::vector<std::int64_t>{100, 100, 50}));
  EXPECT_EQ(board.tries, 4) << "once at the start and after every sleep";
}

// Lines as the kernel writes /proc/locks: the holder is the process of the
// FLOCK entry on the file, never one that waits for it or a lock of
// another kind or on another file.
TEST(BoardLockHolder, ReadFromTheKernelsListOfLocks) {
  struct Case {
    const char* name;
    const char* locks;
    const char* holder;
  } cases[] = {
      {"the holder", "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF\n", "4242"},
      {"another file's lock", "1: FLOCK  ADVISORY  WRITE 4242 08:01:12345 0 EOF\n", ""},
      {"a waiter before the holder",
       "1: FLOCK  ADVISORY  WRITE 77 08:01:1234 0 EOF\n1: -> FLOCK  ADVISORY  WRITE 88 08:01:1234 0 EOF\n", "77"},
      {"only a waiter", "1: -> FLOCK  ADVISORY  WRITE 88 08:01:1234 0 EOF\n", ""},
      {"a POSIX lock on the file", "1: POSIX  ADVISORY  WRITE 99 08:01:1234 0 EOF\n", ""},
      {"among other locks, no final line feed",
       "1: POSIX  ADVISORY  WRITE 5 00:1a:7 0 EOF\n2: FLOCK  ADVISORY  WRITE 6 08:01:1234 0 EOF", "6"},
      {"a lock of no process (an open file description passed on)", "1: FLOCK  ADVISORY  WRITE 0 08:01:1234 0 EOF\n",
       ""},
      {"a short line", "1: FLOCK ADVISORY\n", ""},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FlockHolderIn(c.locks, "08:01:1234"), c.holder);
  }
}

}  // namespace
}  // namespace verla::run
