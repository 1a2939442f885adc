// The files a run keeps for itself beside VERLA.SYS, which only the board's
// user may read: opened only when they are theirs alone, and replaced by
// files of mode 0600 (on a board shared with its group, the group's: 0660).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "file/dos_error.h"
#include "file/file_ops.h"
#include "file/file_state.h"
#include "file/operation_count.h"

namespace verla::file {

namespace {

// The owner a file of the board's own gets: the running user, or for root
// the owner of the directory it is in (the board's user).
bool OwnerOf(const struct stat& st, const struct stat& directory) {
  return st.st_uid == geteuid() || (geteuid() == 0 && st.st_uid == directory.st_uid);
}

int DirectoryOf(const std::string& path, struct stat& directory) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return stat(dir.c_str(), &directory) == 0 ? kOk : DosErrorFromErrno(errno);
}

// A file of the group's on a shared board: no one outside it may open it.
bool GroupsFile(const struct stat& st, const GroupShare* share) {
  return share != nullptr && (st.st_mode & 007) == 0 && st.st_gid == share->group && share->trustedOwner &&
         share->trustedOwner(st.st_uid);
}

}  // namespace

int OpenOwnRead(File& file, std::string_view dosName, const GroupShare* share) {
  if (int e = CountOperation(Op::Open, dosName)) return e;
  FileState& f = StateOf(file);
  // The name as it stands, in the current directory, not through a link:
  // a file of the run's own has no DOS path to find.
  const std::string name(dosName);
  if (int e = Named(f, dosName, OpenPinned(f, AT_FDCWD, name, name, O_RDONLY, false))) return e;
  struct stat st, named, directory;
  int e = fstat(f.fd, &st) == 0 && lstat(f.hostPath.c_str(), &named) == 0 ? kOk : DosErrorFromErrno(errno);
  if (e == kOk) e = DirectoryOf(f.hostPath, directory);
  // Not through a symbolic link: the file at the name itself.
  if (e == kOk && (named.st_dev != st.st_dev || named.st_ino != st.st_ino)) e = kAccessDenied;
  // Another user's file, or one others may open or write, is not read: its
  // contents would not be the run's own.
  if (e == kOk && !(S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                    (((st.st_mode & 077) == 0 && OwnerOf(st, directory)) || GroupsFile(st, share))))
    e = kAccessDenied;
  if (e != kOk) Abandon(file);
  return e;
}

int CreateOwnReplacement(File& file, std::string_view dosName, const GroupShare* share) {
  // A FIFO or a device at the name (or at the end of a link there) is
  // refused before it is opened: opening a FIFO to write waits for a reader,
  // and a planted one would hold the run there.
  struct stat there;
  if (stat(std::string(dosName).c_str(), &there) == 0 && !S_ISREG(there.st_mode)) return kAccessDenied;
  if (int e = CreateReplacement(file, dosName)) return e;
  FileState& f = StateOf(file);
  // Only a temporary file renamed over the old one is written: never a pipe
  // or device standing at the name, nor a file in place.
  int e = f.tempPath.empty() ? kAccessDenied : kOk;
  struct stat directory;
  if (e == kOk) e = DirectoryOf(f.tempPath, directory);
  if (e == kOk && geteuid() == 0 && fchown(f.fd, directory.st_uid, directory.st_gid) != 0) e = DosErrorFromErrno(errno);
  if (e == kOk && share != nullptr && fchown(f.fd, static_cast<uid_t>(-1), share->group) != 0)
    e = DosErrorFromErrno(errno);
  if (e == kOk && fchmod(f.fd, share != nullptr ? 0660 : 0600) != 0) e = DosErrorFromErrno(errno);
  if (e != kOk) Abandon(file);
  return e;
}

}  // namespace verla::file
