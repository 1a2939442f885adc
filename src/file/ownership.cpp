// Whom a write may trust: the symbolic links it follows, and whether two
// names lead to one file.
#include "file/ownership.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "file/host_file.h"
#include "file/operation_count.h"

namespace verla::file {

namespace {

// Links followed on the way to one name, at most (as the system allows).
constexpr int kMostLinks = 40;
constexpr const char kFdDirectory[] = "/proc/self/fd/";

// A symbolic link may be followed for writing only when it belongs to the
// running user, to root, or to the owner of the directory it is in (who
// could put anything there anyway): anyone else could have planted it to
// make this run write over a file of their choosing.
bool TrustedLink(const struct stat& link, const struct stat& directory) {
  return link.st_uid == ::geteuid() || link.st_uid == 0 || link.st_uid == directory.st_uid;
}

std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) parts.emplace_back(path.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return parts;
}

// Where a link in the directory dir points when it may be followed: its
// target in target, and kOk; kNoLink when name is no link (or is missing);
// otherwise a DOS error.
constexpr int kNoLink = -1;
int TrustedLinkTarget(int dir, const std::string& name, std::string& target) {
  const int link = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) return errno == ENOENT ? kNoLink : DosErrorFromErrno(errno);
  struct stat st, of;
  int e = kOk;
  if (fstat(link, &st) != 0 || fstat(dir, &of) != 0) {
    e = DosErrorFromErrno(errno);
  } else if (!S_ISLNK(st.st_mode)) {
    e = kNoLink;
  } else if (!TrustedLink(st, of)) {
    e = kAccessDenied;
  } else {
    // The link read is the one just looked at, not whatever has its name now.
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(link, "", buf, sizeof buf);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) {
      e = kPathNotFound;
    } else {
      target.assign(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(link);
  return e;
}

// Whether the entry name of the directory dir is missing or is there and
// no symbolic link.
bool PlainlyNoLink(int dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  return !S_ISLNK(st.st_mode);
}

// The directory of one name that a run reaches under the rule once
// (DirectoryWalkedOnce): the host path of that directory as the names in it
// are given, the directory the first walk there reached, held open (-1
// before it), and the links followed on the way. Each thread has its own; only
// the one that runs the stages ever sets it.
struct WalkedDirectory {
  std::string path;
  int fd = -1;
  int links = 0;
  bool wanted = false;
};
thread_local WalkedDirectory gWalkedDirectory;

// The directory part of a host path of a name in a directory ("./C:/WC30"
// of "./C:/WC30/ACTIVITY.001"); empty for a bare name or a name at the root.
std::string DirectoryPart(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == hostPath.size()) return "";
  return hostPath.substr(0, slash);
}

// Moves on to the directory `to`, closing the one before; false when `to`
// could not be opened.
bool Step(int& dir, int to) {
  if (to < 0) return false;
  ::close(dir);
  dir = to;
  return true;
}

}  // namespace

void PinnedPlace::Close() {
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
}

int PinnedPlace::Release() {
  const int fd = dirFd_;
  dirFd_ = -1;
  return fd;
}

int PinForWriting(const std::string& hostPath, bool followFinalLink, PinnedPlace& place) {
  place.Close();
  std::deque<std::string> parts = Components(hostPath);
  int links = 0;
  int dir = -1;
  WalkedDirectory& walked = gWalkedDirectory;
  const bool inWalked =
      walked.wanted && !walked.path.empty() && !parts.empty() && DirectoryPart(hostPath) == walked.path;
  if (inWalked && walked.fd >= 0) {
    // The directory as the first walk there reached it; the name in it is
    // looked at below as on every walk.
    dir = ::fcntl(walked.fd, F_DUPFD_CLOEXEC, 0);
    if (dir >= 0) {
      std::string name = std::move(parts.back());
      parts = {std::move(name)};
      links = walked.links;
    }
  }
  if (dir < 0) dir = ::open(!hostPath.empty() && hostPath.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return DosErrorFromErrno(errno);
  const auto fail = [&dir](int e) {
    ::close(dir);
    return e;
  };
  std::string shown = hostPath;
  while (!parts.empty()) {
    // Every directory on the way is behind: only the name is left (a link
    // there may lead on). The first walk keeps where it stands.
    if (inWalked && walked.fd < 0 && parts.size() == 1) {
      walked.fd = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);  // -1: the next walk walks again
      walked.links = links;
    }
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == ".") continue;
    const bool last = parts.empty();
    // What is plainly no link needs no look at its owner: a directory on
    // the way opened as one without following a link, a last name that
    // lstat finds no link or does not find. Anything else (a link, an error)
    // takes the careful way below, which gives the answer it always gave.
    if (!last && Step(dir, ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))) continue;
    if (last && followFinalLink && PlainlyNoLink(dir, part)) followFinalLink = false;
    if (!last || followFinalLink) {
      std::string target;
      const int e = TrustedLinkTarget(dir, part, target);
      if (e == kOk) {
        if (++links > kMostLinks) return fail(kPathNotFound);
        if (last) {
          const auto slash = shown.rfind('/');
          shown = target.front() == '/' || slash == std::string::npos ? target : shown.substr(0, slash + 1) + target;
        }
        const std::deque<std::string> more = Components(target);
        parts.insert(parts.begin(), more.begin(), more.end());
        if (target.front() == '/' && !Step(dir, ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)))
          return fail(DosErrorFromErrno(errno));
        if (parts.empty()) return fail(kAccessDenied);  // a link to the root
        continue;
      }
      if (e != kNoLink) return fail(e);
    }
    if (last) {
      if (part == "..") return fail(kAccessDenied);
      place.dirFd_ = dir;
      place.name_ = part;
      place.path_ = kFdDirectory + std::to_string(dir) + "/" + part;
      place.shown_ = std::move(shown);
      return kOk;
    }
    if (!Step(dir, ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))) {
      const int err = errno;
      return fail(err == ENOENT || err == ENOTDIR || err == ELOOP ? kPathNotFound : DosErrorFromErrno(err));
    }
  }
  return fail(kAccessDenied);  // the name of a directory, not of a file
}

DirectoryWalkedOnce::DirectoryWalkedOnce(std::string_view dosName) {
  WalkedDirectory& walked = gWalkedDirectory;
  std::string host;
  if (walked.wanted || dosName.empty() || ResolveDosPath(dosName, host) != kOk) return;
  walked.path = DirectoryPart(host);
  walked.wanted = !walked.path.empty();
  holds_ = walked.wanted;
}

DirectoryWalkedOnce::~DirectoryWalkedOnce() {
  if (holds_) LetGoOfWalkedDirectory();
}

void LetGoOfWalkedDirectory() {
  WalkedDirectory& walked = gWalkedDirectory;
  if (walked.fd >= 0) ::close(walked.fd);
  // Still wanted, with no path: no walk keeps a directory again, and the
  // DirectoryWalkedOnce that wanted it is the only one until it ends.
  walked.fd = -1;
  walked.path.clear();
}

std::string ShownPath(const std::string& path) {
  if (path.rfind(kFdDirectory, 0) != 0) return path;
  const std::size_t slash = path.find('/', std::strlen(kFdDirectory));
  const std::string link = path.substr(0, slash);
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return path;
  return std::string(buf, static_cast<std::size_t>(n)) + (slash == std::string::npos ? "" : path.substr(slash));
}

int ReplacementTarget(const std::string& hostPath, std::string& target) {
  PinnedPlace place;
  if (int e = PinForWriting(hostPath, true, place)) return e;
  target = place.shown();
  return kOk;
}

int CheckOwnToWriteInto(std::string_view dosName) {
  if (int e = CountOperation(Op::Stat, dosName)) return e;
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  NoteHostPath(host);
  PinnedPlace place;
  if (int e = PinForWriting(host, true, place)) return e;
  struct stat st;
  if (fstatat(place.directory(), place.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? kOk : DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH) != 0) return kAccessDenied;
  return kOk;
}

int TakeOwnerAndMode(int fd, const struct stat& original) {
  mode_t mode = original.st_mode & 07777;
  // The owner and group first: a change of owner clears the set-id bits,
  // which the change of mode then gives back.
  if (fchown(fd, original.st_uid, original.st_gid) != 0) {
    // Where even the group cannot be given, the file keeps the running
    // user's, as created. (Held in a name first: a cast alone does not
    // quiet the unused-result warning of a fortified build.)
    const int groupGiven = fchown(fd, static_cast<uid_t>(-1), original.st_gid);
    (void)groupGiven;
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  if (fchmod(fd, mode) != 0) return DosErrorFromErrno(errno, true);
  return kOk;
}

int TakeNewFileMode(int fd, mode_t most) {
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask & most) != 0) return DosErrorFromErrno(errno, true);
  return kOk;
}

namespace {

// Where a name leads: the file's device and inode when it exists, otherwise
// the real path of its directory and its own name.
struct Place {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string directory;
  std::string name;
};

// Once one of two names that differ only in letter case is made, the other
// finds it (dos_path.h): for files not there yet they are one place.
bool SameNameButCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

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
  if (dosName.empty()) return fstat(writing ? STDOUT_FILENO : STDIN_FILENO, &st) == 0 && ExistingPlace(st, place);
  std::string host;
  if (ResolveDosPath(dosName, host) != kOk) return false;
  if (stat(host.c_str(), &st) == 0) return ExistingPlace(st, place);
  std::string target;
  if (ReplacementTarget(host, target) != kOk) return false;
  char real[PATH_MAX];
  if (realpath(DirectoryOf(target).c_str(), real) == nullptr) return false;
  place.directory = real;
  place.name = BaseOf(target);
  return true;
}

}  // namespace

namespace {

bool SamePlace(const Place& a, const Place& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.directory == b.directory && SameNameButCase(a.name, b.name);
}

}  // namespace

bool SameFile(std::string_view dosNameA, std::string_view dosNameB) {
  // The first name is read or written, the second is written: an empty
  // second name is standard output, an empty first one standard input.
  Place a, b;
  return PlaceOf(dosNameA, false, a) && PlaceOf(dosNameB, true, b) && SamePlace(a, b);
}

std::size_t FirstSameFile(const std::vector<std::string>& dosNames, std::string_view written) {
  Place w;
  if (!PlaceOf(written, true, w)) return std::string::npos;
  for (std::size_t i = 0; i < dosNames.size(); ++i) {
    Place a;
    if (!dosNames[i].empty() && PlaceOf(dosNames[i], false, a) && SamePlace(a, w)) return i;
  }
  return std::string::npos;
}

}  // namespace verla::file
