#pragma once
// Inside the file layer: which symbolic links a write may follow, and where
// a replacement of a name is written.
#include <sys/stat.h>

#include <string>

namespace verla::file {

// Where a replacement for hostPath is written: the file a symbolic link
// points to, so the link itself stays. 0, 5 for a link of another user, or
// 3 for a chain of links that does not end.
int ReplacementTarget(const std::string& hostPath, std::string& target);

// The place a write or a deletion works in: the directory that holds the
// name, opened one component at a time from the first (each step relative
// to the last, with O_NOFOLLOW), so that no later change of a name on the
// way can send the work elsewhere. A symbolic link on the way, and the final
// name when followFinalLink is set, is followed only when it belongs to the
// running user, to root or to the owner of the directory that holds it:
// anyone else could have planted it to make this run write or delete in a
// directory of their choosing.
//
// path() names the file through the open directory (/proc/self/fd/N/NAME),
// valid as long as the place is; every operation on the name uses it.
class PinnedPlace {
 public:
  PinnedPlace() = default;
  PinnedPlace(const PinnedPlace&) = delete;
  PinnedPlace& operator=(const PinnedPlace&) = delete;
  ~PinnedPlace() { Close(); }
  void Close();
  int directory() const { return dirFd_; }
  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  // The name as the run gave it, or, where the final name was a link that
  // was followed, the path of the file it points to: for messages.
  const std::string& shown() const { return shown_; }
  // The directory is the caller's from here on (to close).
  int Release();

 private:
  friend int PinForWriting(const std::string& hostPath, bool followFinalLink, PinnedPlace& place);
  int dirFd_ = -1;
  std::string name_;
  std::string path_;
  std::string shown_;
};
// 0, 5 for a link of another user (or a directory that may not be entered),
// 3 for a directory on the way that is missing or a chain of links that
// does not end.
int PinForWriting(const std::string& hostPath, bool followFinalLink, PinnedPlace& place);
// The directory of drive 0, 1 or 2 reached by PinForWriting's rule (its
// entry a link only when one it may follow): place.directory() is it, held
// open as a directory on the way is (O_PATH); its host path in dir. Not
// counted. 0, 3 for a drive that is not there, or PinForWriting's error.
int PinDriveDirectory(int drive, PinnedPlace& place, std::string& dir);
// The directory walked to once (file_ops.h, DirectoryWalkedOnce) is let go
// of: every walk from here on walks all the way, and the descriptor it held
// is free for a stage that needs as many files at once as it always did.
void LetGoOfWalkedDirectory();
// A path through an open directory (/proc/self/fd/N/...) as the directory's
// own path, for messages; any other path as it is.
std::string ShownPath(const std::string& path);

// Gives the new file open at fd what the file it replaces had: its owner
// and group where this process may set them, and its permission bits. When
// the owner cannot be kept, the set-user-id and set-group-id bits are not
// given: they would run with the rights of whoever the new file belongs to.
// 0, or the error of a change of mode that failed.
int TakeOwnerAndMode(int fd, const struct stat& original);
// A file that replaces nothing: 0666 less the process's umask, and no bit
// that most lacks.
int TakeNewFileMode(int fd, mode_t most = 07777);

}  // namespace verla::file
