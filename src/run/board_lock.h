#pragma once
// One run at a time on a board. Every run, interactive or unattended, holds
// an exclusive flock(2) lock on the board's lock file, .verla.lock in the
// board directory (the current directory once -C has been followed), from
// before it reads or writes anything until it exits. The lock belongs to the
// open file, so it goes with the process however that ends: a crashed run
// never blocks the next one.
//
// Only the board's own user (the owner of the board directory) and root may
// open the lock file: it is created with mode 0600 and given to that user,
// so no other local user can take the lock and keep the nightly run off the
// board. On a board shared with its group (a group-writable, set-group-id
// directory: board_sharing.h) it is made 0660 with the directory's group,
// so every member's run can take it, and no one else's. A lock file that is
// not one of these (a file or link another user planted, or one others may
// open) is replaced by a fresh one before it is used. On a board that takes
// no new file (a read-only mount) and has no lock file yet, the board
// directory itself is locked instead.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace verla::run {

inline constexpr const char kBoardLockName[] = ".verla.lock";

// Opens the board's lock file (see above). Returns 0, or a DOS error number
// (5 when this user may not open it).
int OpenBoardLock();
// Who may run on the board, for the line of a run that may not lock it
// (board_sharing.h), with why a member of a shared board may not yet.
std::string WhoMayRunOnThisBoard();
// Takes the lock without waiting; false while another run holds it.
bool TryBoardLock();
// Who holds the board's lock, when the system tells ("process 1234 of user
// bbs"); empty otherwise.
std::string BoardLockHolder();
// The process that holds a flock on `file` ("08:01:1234", the device in
// hexadecimal and the inode) by the text of /proc/locks; empty when none does.
std::string FlockHolderIn(std::string_view locks, std::string_view file);

// How a wait for the lock goes: the ways of trying, telling the time and
// sleeping are passed in, so the rule itself runs on any clock.
struct LockWait {
  std::function<bool()> tryLock;              // true once the lock is taken
  std::function<std::int64_t()> nowMs;        // a monotonic clock
  std::function<void(std::int64_t)> sleepMs;  // may return early
  std::function<bool()> interrupted;          // Ctrl-C: stop waiting now
  std::function<void()> waiting;              // called once, when the first try fails
};
enum class LockResult { Taken, TimedOut, Interrupted };

// Tries at once; while the lock is held, tries again every pollMs until
// timeoutMs have passed since the first try (no limit when timeoutMs < 0).
// A zero timeout tries once.
LockResult WaitForLock(const LockWait& wait, std::int64_t timeoutMs, std::int64_t pollMs);

}  // namespace verla::run
