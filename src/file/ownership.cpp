// Whom a write may trust: the symbolic links it follows, and whether two
// names lead to one file.
#include "file/ownership.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "file/host_file.h"

namespace verla::file {

namespace {

// A symbolic link may be followed for writing only when it belongs to the
// running user or to root: anyone else could have planted it to make this
// run write over a file of their choosing.
bool TrustedLink(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

}  // namespace

int ReplacementTarget(const std::string& hostPath, std::string& target) {
  target = hostPath;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return kOk;
    if (!TrustedLink(st)) return kAccessDenied;
    char buf[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return kOk;
    std::string link(buf, static_cast<std::size_t>(n));
    if (link.front() != '/') {
      const auto slash = target.rfind('/');
      if (slash != std::string::npos) link = target.substr(0, slash + 1) + link;
    }
    target = std::move(link);
  }
  return kPathNotFound;
}

int TakeOwnerAndMode(int fd, const struct stat& original) {
  mode_t mode = original.st_mode & 07777;
  // The owner and group first: a change of owner clears the set-id bits,
  // which the change of mode then gives back.
  if (fchown(fd, original.st_uid, original.st_gid) != 0) {
    if (fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0) {
      // Kept as created: the running user's group.
    }
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  if (fchmod(fd, mode) != 0) return DosErrorFromErrno(errno, true);
  return kOk;
}

int TakeNewFileMode(int fd) {
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) return DosErrorFromErrno(errno, true);
  return kOk;
}

namespace {

// Where a name leads: the file's device and inode when it exists, otherwise
// the real path of its directory with its own name.
struct Place {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
};

// A regular file that stands: its device and inode. Anything else (a pipe,
// a terminal) is no place a bulletin could overwrite.
bool ExistingPlace(const struct stat& st, Place& place) {
  if (!S_ISREG(st.st_mode)) return false;
  place.exists = true;
  place.device = st.st_dev;
  place.inode = st.st_ino;
  return true;
}

bool PlaceOf(std::string_view dosName, bool writing, Place& place) {
  struct stat st;
  if (dosName.empty())
    return fstat(writing ? STDOUT_FILENO : STDIN_FILENO, &st) == 0 && ExistingPlace(st, place);
  std::string host;
  if (ResolveDosPath(dosName, host) != kOk) return false;
  if (stat(host.c_str(), &st) == 0) return ExistingPlace(st, place);
  std::string target;
  if (ReplacementTarget(host, target) != kOk) return false;
  char real[PATH_MAX];
  if (realpath(DirectoryOf(target).c_str(), real) == nullptr) return false;
  place.path = std::string(real) + "/" + BaseOf(target);
  return true;
}

}  // namespace

bool SameFile(std::string_view dosNameA, std::string_view dosNameB) {
  // The first name is read or written, the second is written: an empty
  // second name is standard output, an empty first one standard input.
  Place a, b;
  if (!PlaceOf(dosNameA, false, a) || !PlaceOf(dosNameB, true, b)) return false;
  if (a.exists != b.exists) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.path == b.path;
}

}  // namespace verla::file
