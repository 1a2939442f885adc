#pragma once
// One run at a time on a board. Every run, interactive or unattended, holds
// an exclusive flock(2) lock on the board directory itself (the current
// directory once -C has been followed) from before it reads or writes
// anything until it exits. The lock belongs to the open directory, so it
// goes with the process however that ends: a crashed run never blocks the
// next one, and no lock file is left in the board directory.
#include <cstdint>
#include <functional>

namespace verla::run {

// Opens the current directory for locking. Returns 0, or a DOS error number
// (5 when the directory may not be read).
int OpenBoardLock();
// Takes the lock without waiting; false while another run holds it.
bool TryBoardLock();

// How a wait for the lock goes: the ways of trying, telling the time and
// sleeping are passed in, so the rule itself runs on any clock.
struct LockWait {
  std::function<bool()> tryLock;                // true once the lock is taken
  std::function<std::int64_t()> nowMs;          // a monotonic clock
  std::function<void(std::int64_t)> sleepMs;    // may return early
  std::function<bool()> interrupted;            // Ctrl-C: stop waiting now
  std::function<void()> waiting;                // called once, when the first try fails
};
enum class LockResult { Taken, TimedOut, Interrupted };

// Tries at once; while the lock is held, tries again every pollMs until
// timeoutMs have passed since the first try (no limit when timeoutMs < 0).
// A zero timeout tries once.
LockResult WaitForLock(const LockWait& wait, std::int64_t timeoutMs, std::int64_t pollMs);

}  // namespace verla::run
