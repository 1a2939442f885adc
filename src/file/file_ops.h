#pragma once
// The file operations the program uses. Each returns an error number (0 on
// success, otherwise a DOS number of file/dos_error.h), which the caller
// tests after every call. Names are DOS-style (see file/dos_path.h); an
// empty name means standard input or output.
//
// No operation waits without looking for Ctrl-Break (stop::PollBreak): a
// FIFO is opened without waiting for its other side, a read or write on a
// pipe, FIFO, terminal or device waits in short slices, and every refill of
// the read buffer looks once.
//
// The tests link a check of their own before each operation
// (file/operation_count.h), through which any operation can be made to fail.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "file/file_state.h"
#include "file/operation.h"

namespace verla::file {

// An open file (or none). Its state belongs to the file layer; callers open,
// read, write and close it through the operations below.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();  // an open file is closed; an uncommitted replacement is dropped

  bool IsOpen() const { return state_.IsOpen(); }
  // Opened by the empty name: the process's own standard input (for
  // reading) or standard output (for writing), which Close leaves open.
  bool IsStandardInput() const;
  bool IsStandardOutput() const;
  // A pipe, a terminal or a device rather than a regular file: it has no
  // size to read to, and a read of it may wait.
  bool IsStream() const;

 private:
  friend FileState& StateOf(File& f);
  friend const FileState& StateOf(const File& f);
  FileState state_;
};

[[nodiscard]] int OpenRead(File& f, std::string_view dosName);
[[nodiscard]] int OpenReadWrite(File& f, std::string_view dosName);
// Create a file that replaces the named one only when it is complete: the
// text goes to a temporary file beside it, which Close flushes to the disk
// and renames over the target. Until then, and after any failure, the target
// keeps its old contents. An existing target's permission bits, owner and
// group are kept (the owner and group where the process may set them).
//
// A symbolic link is followed, so the file it points to is replaced, but
// only a link owned by the running user or by root: a link another user
// planted is refused with error 5 (access denied). A chain that does not end
// is error 3.
//
// Where the directory does not allow a new file but the target is writable,
// the target is written in place without losing its old contents on a
// failure: the new bytes' space is reserved before the first of them is
// written, the old bytes are overwritten without truncating, and the file is
// cut to its new length last. When the space cannot be reserved the target
// is left as it was and the error is 101. expectedSize, when known (a copy),
// lets the space be reserved at once instead of at Close, so the bytes need
// not be held in memory. A pipe or a device is written into as it is.
//
// Temporary files carry the process's identity in their names, so that a
// later run can tell the leftovers of a run that was killed (see
// RemoveStaleTemporaries); each replacement first removes those in its own
// directory.
[[nodiscard]] int CreateReplacement(File& f, std::string_view dosName, std::int64_t expectedSize = -1);
// CreateReplacement for a copy of the open file source: the copy's
// permission bits are at most the source's, and its group's only when the
// copy has the source's group, set before a byte is written, so no one may
// read the copy who may not read the source (a log of mode 0600 never gets
// a backup of 0644, nor one of 0640 a backup its own group may read).
[[nodiscard]] int CreateCopyOf(File& f, std::string_view dosName, File& source, std::int64_t expectedSize);
// A file the run keeps for itself beside VERLA.SYS (file/own_files.cpp),
// named as the host names it in the current directory (no DOS path):
// opened for reading only when it is a regular file of one link, the
// running user's (for root, also the directory owner's), that no one else
// may open; otherwise error 5. Replaced like CreateReplacement, always by a
// file of mode 0600 that root gives to the directory's owner; a pipe or a
// device at the name, or a directory that takes no new file, is error 5.
//
// A board directory shared with its group (group-writable and set-group-id)
// shares these files with the group too, as it does the lock: given a
// GroupShare, a file of the group's (0660 at most, of that group, its owner
// one the share trusts) is read as well, and the replacement is 0660 with
// the group.
struct GroupShare {
  gid_t group = 0;
  std::function<bool(uid_t)> trustedOwner;
};
[[nodiscard]] int OpenOwnRead(File& f, std::string_view dosName, const GroupShare* share = nullptr);
[[nodiscard]] int CreateOwnReplacement(File& f, std::string_view dosName, const GroupShare* share = nullptr);
// Close a file without committing a replacement; its temporary file is removed.
void Abandon(File& f);
// Whether a replacement writes its target in place (each write reaches the
// target at once) rather than through a temporary that takes the name at Close.
bool WritesInPlace(const File& f);

// Text reading: lines end at CR (CR LF counts once), Ctrl-Z ends the file.
[[nodiscard]] int EndOfFile(File& f, bool& atEnd);
// Reads one line; its first `keep` bytes go to line, the rest is skipped.
[[nodiscard]] int ReadLine(File& f, std::string& line, std::size_t keep = 255);
// Text writing.
[[nodiscard]] int WriteText(File& f, std::string_view text);
[[nodiscard]] int WriteLine(File& f, std::string_view text);  // text + CR LF

// Block transfers, with the number of bytes moved.
[[nodiscard]] int ReadBlock(File& f, void* data, std::size_t want, std::size_t& got);
[[nodiscard]] int WriteBlock(File& f, const void* data, std::size_t count, std::size_t& put);
// A whole record: a short transfer is error 100 (read) or 101 (write).
[[nodiscard]] int ReadRecord(File& f, void* data, std::size_t size);
[[nodiscard]] int WriteRecord(File& f, const void* data, std::size_t size);

[[nodiscard]] int FileSize(File& f, std::int64_t& bytes);
[[nodiscard]] int Stat(File& f, FileStamp& stamp);
[[nodiscard]] int StatName(std::string_view dosName, FileStamp& stamp);
// Whether a file of this name may be written into as the run's own: there
// is none, or it is a regular file of the user the run works as that no
// other user may write. 0, or 5 for anything else (a file another user
// planted there, one anyone may write, a FIFO, another user's link).
// Counted as a stat.
[[nodiscard]] int CheckOwnToWriteInto(std::string_view dosName);
[[nodiscard]] int Close(File& f);
[[nodiscard]] int Erase(std::string_view dosName);
// Free bytes of drive 0 (current directory), 1 (A:) or 2 (B:); -1 when the
// drive does not exist.
[[nodiscard]] int FreeSpace(int drive, std::int64_t& bytes);
// The names in the directory of drive 0, 1 or 2, sorted, without "." and
// "..". The directory is reached as OpenDriveDirectory pins it: a drive
// whose entry is a link another user made is access denied (5), as every
// open in it is. Counted as an open.
[[nodiscard]] int ListDrive(int drive, std::vector<std::string>& names);

// The directory of drive 0, 1 or 2 held open, so that the files a listing
// of it gave are opened relative to it (OpenReadIn) rather than each by its
// path from the current directory. Pinned as OpenRead pins the directory of
// a name on the drive, every link on the way followed by the same rule.
class PinnedDirectory {
 public:
  PinnedDirectory() = default;
  PinnedDirectory(const PinnedDirectory&) = delete;
  PinnedDirectory& operator=(const PinnedDirectory&) = delete;
  ~PinnedDirectory();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  friend int OpenDriveDirectory(PinnedDirectory& d, int drive);
  friend int OpenReadIn(File& f, const PinnedDirectory& d, std::string_view dosName, FileStamp& stamp);
  int fd_ = -1;
  std::string prefix_;  // the drive's prefix of DOS names ("A:")
  std::string host_;    // the directory's host path, for messages
};
// Counted as an open of the drive's prefix.
[[nodiscard]] int OpenDriveDirectory(PinnedDirectory& d, int drive);
// OpenRead of dosName (the drive's prefix and a name in its directory) and
// Stat of it just after, counted as one open: a regular file of that name
// is opened in the pinned directory, never through a link; anything else
// (a link, a directory, a name not there as written, a directory not
// pinned) is opened by OpenRead's own way, so that the same rule decides.
[[nodiscard]] int OpenReadIn(File& f, const PinnedDirectory& d, std::string_view dosName, FileStamp& stamp);

// Removes, from the directory of drive 0, 1 or 2, the temporary files left
// by earlier runs that are no longer running (killed before they could clean
// up). Files of a run still going, and every other file, stay. The directory
// is reached as OpenDriveDirectory pins it: where it cannot be (another
// user's link), nothing is removed. Best effort: a file that cannot be
// removed stays, and nothing is reported.
void RemoveStaleTemporaries(int drive);

// Whether two names lead to the same regular file (one device and inode, or
// one place for a file that does not exist yet). An empty name stands for
// standard input or output. Names that cannot be resolved are not the same.
bool SameFile(std::string_view dosNameA, std::string_view dosNameB);
// The first of these names (an empty one passed over) that SameFile finds
// the same file as the name written, which is looked up once; npos: none.
std::size_t FirstSameFile(const std::vector<std::string>& dosNames, std::string_view written);

// While one lives, the directory that holds dosName is walked to under the
// rule of links (each step opened without following a link, a link followed
// only when trusted) once: the first operation on a name in that directory
// walks there as every operation does, and each later one, on the thread
// that made this, starts from the directory reached then instead of walking
// again. The name itself is looked at anew every time (whether it is there,
// is a link, is another file now); only the way to its directory is not. One
// at a time; it holds one descriptor from the first walk on.
class DirectoryWalkedOnce {
 public:
  explicit DirectoryWalkedOnce(std::string_view dosName);
  ~DirectoryWalkedOnce();
  DirectoryWalkedOnce(const DirectoryWalkedOnce&) = delete;
  DirectoryWalkedOnce& operator=(const DirectoryWalkedOnce&) = delete;

 private:
  bool holds_ = false;
};

// Files the program may hold open at once besides the standard streams and
// the descriptors it keeps for the whole run (the terminal's, a lock): the
// log, and while the log is taken away after its backup the log's directory
// (held open from its check to the deletion), the renamed log, and the new
// file and the log now at its name while lines are put back ahead of it.
inline constexpr int kFilesAtOnce = 6;
// Makes sure that the descriptors the run will need (those open now, the
// ones it keeps for the whole run, and kFilesAtOnce) fit the process's
// limit, raising the soft limit where the hard one allows. Returns 0, or 4
// (too many open files) with needed and allowed filled in (on 0, needed is
// at most the descriptors the run needs: a limit far above them is not
// counted against).
[[nodiscard]] int EnsureDescriptorBudget(int keptForTheRun, int& needed, int& allowed);

// What the last file operation worked on, for the line that tells what
// failed: its kind, the name as the program gave it (DOS form; empty for
// standard input or output, or the current directory as a drive) and the
// host path it stood for when that was known. Read right after the
// operation, while its File is still in hand.
struct OperationSubject {
  Op op = Op::Open;
  bool writing = false;  // a write (an empty name is then standard output)
  std::string dosName;
  std::string hostPath;
};
OperationSubject LastOperationSubject();
void ForgetLastOperation();

// While a thread holds one, its operations are counted (and faults injected
// into them) as ever, but none becomes the last operation: a thread that
// reads beside the run's own work leaves what a failure line of the run
// names as it was.
class QuietOperations {
 public:
  QuietOperations();
  ~QuietOperations();
  QuietOperations(const QuietOperations&) = delete;
  QuietOperations& operator=(const QuietOperations&) = delete;

 private:
  bool before_;
};

// Removes every replacement's temporary file still pending (the run is
// stopping). Safe in a signal handler: a run ended by a signal or a hang-up
// leaves no temporary file either. Registered with the stop layer as a
// cleanup whenever a temporary file is made.
void RemovePendingTemporaries();

}  // namespace verla::file
