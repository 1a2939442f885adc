#include "run/board_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file/dos_error.h"

namespace verla::run {

// The open board directory whose lock the run holds (see the process-state
// inventory); -1 before the run has opened it.
int gBoardLockFd = -1;

int OpenBoardLock() {
  if (gBoardLockFd >= 0) return file::kOk;
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return file::DosErrorFromErrno(errno);
  gBoardLockFd = fd;
  return file::kOk;
}

bool TryBoardLock() {
  for (;;) {
    if (flock(gBoardLockFd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

LockResult WaitForLock(const LockWait& wait, std::int64_t timeoutMs, std::int64_t pollMs) {
  if (wait.tryLock()) return LockResult::Taken;
  if (wait.waiting) wait.waiting();
  const std::int64_t start = wait.nowMs();
  for (;;) {
    if (wait.interrupted && wait.interrupted()) return LockResult::Interrupted;
    const std::int64_t waited = wait.nowMs() - start;
    if (timeoutMs >= 0 && waited >= timeoutMs) return LockResult::TimedOut;
    std::int64_t nap = pollMs;
    if (timeoutMs >= 0) nap = std::min(nap, timeoutMs - waited);
    wait.sleepMs(nap);
    if (wait.interrupted && wait.interrupted()) return LockResult::Interrupted;
    if (wait.tryLock()) return LockResult::Taken;
  }
}

}  // namespace verla::run
