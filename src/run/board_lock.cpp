#include "run/board_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "file/dos_error.h"
#include "run/board_sharing.h"

namespace verla::run {

// The open lock file (or board directory) whose lock the run holds (see
// the process-state inventory); -1 before the run has opened it.
int gBoardLockFd = -1;

namespace {

// How often a lock file that keeps being replaced under us is opened again.
constexpr int kMostOpens = 8;

// Whether the open lock file is one this run may lock by: standing at its
// name, with no other name, and either the board user's own that only they
// may open, or on a board shared with its group (board_sharing.h) a file of
// a run on the board that no one outside the group may open.
bool UsableLockFile(int fd, const struct stat& board, struct stat& st) {
  struct stat named;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      fstatat(AT_FDCWD, kBoardLockName, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
      named.st_ino != st.st_ino)
    return false;
  if (!SharedWithGroup(board)) return st.st_uid == board.st_uid && (st.st_mode & 077) == 0;
  return TrustedLockOwner(board, st.st_uid) && (st.st_mode & 007) == 0 &&
         (st.st_gid == board.st_gid || st.st_uid == geteuid());
}

// On a shared board, a lock file of this run's user that the group cannot
// open yet (one made before the board was shared) is opened to the group,
// in place: the same file, so a run that holds it keeps the board.
void OpenToTheGroup(int fd, const struct stat& board, const struct stat& st) {
  if (!SharedWithGroup(board) || st.st_uid != geteuid()) return;
  if (st.st_gid != board.st_gid && fchown(fd, static_cast<uid_t>(-1), board.st_gid) != 0) return;
  if ((st.st_mode & 07777) != LockFileMode(board))
    (void)fchmod(fd, LockFileMode(board));  // left as it was, it still locks; only the group cannot open it
}

// Makes a fresh lock file for the board's user (on a shared board, for its
// group) under the lock's name, over whatever stood there. 0, or the errno
// of the failure.
int PutFreshLockFile(const struct stat& board) {
  char temp[] = ".verla.lock.XXXXXX";
  const int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  if (fchown(fd, board.st_uid, board.st_gid) != 0) {
    // Not root: the file stays its maker's, with the directory's group on
    // a shared board.
    if (SharedWithGroup(board)) {
      if (fchown(fd, static_cast<uid_t>(-1), board.st_gid) != 0) err = errno;
    } else if (geteuid() != board.st_uid) {
      err = errno;
    }
  }
  if (err == 0 && fchmod(fd, LockFileMode(board)) != 0) err = errno;
  ::close(fd);
  if (err == 0 && rename(temp, kBoardLockName) != 0) err = errno;
  if (err != 0) unlink(temp);
  return err;
}

int OpenBoardDirectory() {
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return file::DosErrorFromErrno(errno);
  gBoardLockFd = fd;
  return file::kOk;
}

}  // namespace

int OpenBoardLock() {
  if (gBoardLockFd >= 0) return file::kOk;
  struct stat board;
  if (stat(".", &board) != 0) return file::DosErrorFromErrno(errno);
  const bool mayReplace = MayRunOnBoard(board);
  const bool boardUser = geteuid() == 0 || geteuid() == board.st_uid;
  for (int opens = 0; opens < kMostOpens; ++opens) {
    const int fd = open(kBoardLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && UsableLockFile(fd, board, st)) {
      OpenToTheGroup(fd, board, st);
      gBoardLockFd = fd;
      return file::kOk;
    }
    const int openError = fd < 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    // A lock file a member of a shared board may not open is another run's
    // user's (the board user's from before the board was shared): it may be
    // held right now, so it is not replaced but by its own user.
    if (openError == EACCES && !boardUser) return file::kAccessDenied;
    if (openError != 0 && openError != ENOENT && openError != ELOOP) return file::DosErrorFromErrno(openError);
    if (!mayReplace) return file::kAccessDenied;  // another user's lock file
    const int err = PutFreshLockFile(board);
    // A board that takes no new file cannot have been given a lock file by
    // anyone else either: its directory is locked.
    if (err == EROFS && openError == ENOENT) return OpenBoardDirectory();
    if (err != 0) return file::DosErrorFromErrno(err);
  }
  return file::kAccessDenied;
}

std::string WhoMayRunOnThisBoard() {
  struct stat board, lock;
  if (stat(".", &board) != 0) return "";
  if (SharedWithGroup(board) && MayRunOnBoard(board) && lstat(kBoardLockName, &lock) == 0 &&
      (lock.st_mode & 0060) != 0060)
    return "its lock file " + std::string(kBoardLockName) +
           " is not open to the group yet (it was made before the board was shared); the next run by the owner "
           "of the board directory opens it to the group";
  return WhoMayRun(board);
}

bool TryBoardLock() {
  for (;;) {
    if (flock(gBoardLockFd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

namespace {

// The whole of a small file of /proc (read until it ends: the kernel makes
// it up as it is read); empty when it cannot be read.
std::string ProcText(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return fields;
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
}

// The user and process that hold a lock on the file of this device and
// inode, from /proc/locks; empty when it does not say.
std::string HolderOf(dev_t device, ino_t inode) {
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device), minor(device),
                static_cast<unsigned long long>(inode));
  const std::string pid = FlockHolderIn(ProcText("/proc/locks"), wanted);
  if (pid.empty()) return "";
  std::string user;
  const std::string status = ProcText("/proc/" + pid + "/status");
  for (std::size_t at = status.find("Uid:"); at != std::string::npos; at = status.find("Uid:", at + 1)) {
    if (at != 0 && status[at - 1] != '\n') continue;
    const uid_t uid = static_cast<uid_t>(std::strtoul(status.c_str() + at + 4, nullptr, 10));
    const passwd* pw = getpwuid(uid);
    user = pw != nullptr ? pw->pw_name : std::to_string(uid);
  }
  return "process " + pid + (user.empty() ? "" : " of user " + user);
}

}  // namespace

std::string FlockHolderIn(std::string_view locks, std::string_view file) {
  while (!locks.empty()) {
    const std::size_t end = std::min(locks.find('\n'), locks.size());
    const std::vector<std::string_view> fields = Fields(locks.substr(0, end));
    locks.remove_prefix(std::min(end + 1, locks.size()));
    // A process waiting for the lock ("1: -> FLOCK ...") is not its holder.
    if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file && fields[4] != "0")
      return std::string(fields[4]);
  }
  return "";
}

std::string BoardLockHolder() {
  struct stat st;
  if (gBoardLockFd < 0 || fstat(gBoardLockFd, &st) != 0) return "";
  return HolderOf(st.st_dev, st.st_ino);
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
