// Opening and reading files, waiting on streams, and what is asked of a file
// by name (its stamp, its erasure, its drive's free space).
#include "file/file_ops.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/host_file.h"
#include "file/operation_count.h"
#include "file/ownership.h"
#include "file/stream_input.h"
#include "stop/stop.h"

namespace verla::file {

namespace {

constexpr std::size_t kReadBuffer = 64 * 1024;
constexpr unsigned char kCtrlZ = 26;
constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;

bool IsFifoAt(int dir, const std::string& name) {
  struct stat st;
  return fstatat(dir, name.c_str(), &st, 0) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

FileState& StateOf(File& f) { return f.state_; }
const FileState& StateOf(const File& f) { return f.state_; }

bool File::IsStandardInput() const { return state_.IsOpen() && !state_.ownsFd && state_.fd == STDIN_FILENO; }
bool File::IsStandardOutput() const { return state_.IsOpen() && !state_.ownsFd && state_.fd == STDOUT_FILENO; }
bool File::IsStream() const { return state_.IsOpen() && state_.isStream; }

// Looks at the directory part only: for "/a/b/c.txt" it tests "/a/b", for "/c.txt" it tests "/". A
// bare name lies in the current directory, so the file itself must be what is missing.
int MissingError(const std::string& hostPath) {
  const auto slash = hostPath.rfind('/');
  if (slash == std::string::npos) return kFileNotFound;
  const std::string dir = slash == 0 ? "/" : hostPath.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kFileNotFound;
  return kPathNotFound;
}

bool ReadOnlyFile(const std::string& hostPath) { return ReadOnlyFileAt(AT_FDCWD, hostPath); }

bool ReadOnlyFileAt(int dir, const std::string& name) {
  struct stat st;
  return fstatat(dir, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

int OpenError(int hostErrno, const std::string& hostPath) {
  if (hostErrno == ENOENT) return MissingError(hostPath);
  return DosErrorFromErrno(hostErrno);
}

// The root keeps its slash: "/log.txt" gives "/", while "/a/log.txt" gives "/a".
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Disown comes first, while the state still holds its names; the assignment then wipes them
// together with the buffer and the end mark.
void Reset(FileState& f) {
  Disown(f);
  f = FileState{};
}

// Returns when the descriptor is ready, has hung up or poll itself fails; the caller's read or
// write then meets the error and reports it. A slice that runs out, or a signal, leads to a look
// for Ctrl-Break and another wait.
void WaitFor(int fd, short events) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, kWaitSliceMs);
    if (r > 0 || (r < 0 && errno != EINTR)) return;
    stop::PollBreak();
  }
}

void WaitToRead(const FileState& f) {
  if (f.isStream) WaitFor(f.fd, POLLIN);
}

// Loops because one write may take fewer bytes than asked. On an error, put still tells how many
// bytes went out before it.
int WriteAll(int fd, const char* data, std::size_t count, std::size_t& put, bool isStream) {
  put = 0;
  while (put < count) {
    std::size_t piece = count - put;
    if (isStream) {
      WaitFor(fd, POLLOUT);
      // A pipe reported writable has room for PIPE_BUF bytes, so a piece of that size does not
      // block even on standard output, which is not switched to non-blocking. With a PIPE_BUF of
      // 4096, 10000 bytes go as 4096, 4096 and 1808.
      piece = std::min<std::size_t>(piece, PIPE_BUF);
    }
    const ssize_t n = ::write(fd, data + put, piece);
    if (n < 0) {
      // EAGAIN is tried again for streams only, since they go back through WaitFor; without that
      // wait the loop would spin.
      if (errno == EINTR || (errno == EAGAIN && isStream)) continue;
      return DosErrorFromErrno(errno, true);
    }
    // A write that moves nothing without an error would otherwise repeat for ever.
    if (n == 0) return kDiskWriteError;
    put += static_cast<std::size_t>(n);
  }
  return kOk;
}

int OpenHost(FileState& f, std::string_view dosName, int flags, bool writing) {
  if (f.IsOpen()) return kAccessDenied;
  Reset(f);
  f.writing = writing;
  if (dosName.empty()) {
    f.fd = writing ? STDOUT_FILENO : STDIN_FILENO;
    f.ownsFd = false;
    f.hostPath = writing ? "<standard output>" : "<standard input>";
    struct stat st;
    f.isStream = fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode);
    f.readsConsole = !writing && ReadsTheConsole(f.fd);
    return kOk;
  }
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  // A read follows links under the rule a write does, one component at a
  // time: another user's link could otherwise lend this run's rights to
  // read a file of their choosing (and copy it into a backup they can read).
  PinnedPlace place;
  if (int e = PinForWriting(host, true, place)) return e;
  return OpenPinned(f, place.directory(), place.name(), std::move(host), flags, writing);
}

int OpenPinned(FileState& f, int dir, const std::string& name, std::string host, int flags, bool writing,
               struct stat* opened) {
  if (f.IsOpen()) return kAccessDenied;
  Reset(f);
  f.writing = writing;
  if ((flags & O_ACCMODE) != O_RDONLY && ReadOnlyFileAt(dir, name)) return kAccessDenied;
  // Nothing waits in the open: a FIFO opened for reading returns at once
  // (its reads wait for the writer); opened for writing it refuses until a
  // reader comes, so it is tried again, slice by slice.
  int fd = -1;
  for (;;) {
    fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != ENXIO || (flags & O_ACCMODE) == O_RDONLY || !IsFifoAt(dir, name)) break;
    stop::PollBreak();
    ::poll(nullptr, 0, kWaitSliceMs);
  }
  if (fd < 0) return errno == ELOOP ? kAccessDenied : OpenError(errno, host);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    st.st_mode = 0;
  } else if (opened != nullptr) {
    *opened = st;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  f.isStream = !S_ISREG(st.st_mode);
  if (!f.isStream) f.sizeAtOpen = static_cast<std::int64_t>(st.st_size);
  // The status flags it was opened with, less O_NONBLOCK (F_SETFL takes
  // only those among the flags); left set, it changes nothing for a
  // regular file.
  if (!f.isStream) (void)fcntl(fd, F_SETFL, flags);
  f.readsConsole = !writing && S_ISCHR(st.st_mode) && ReadsTheConsole(fd);
  f.writesConsole = writing && S_ISCHR(st.st_mode) && WritesTheConsole(fd);
  f.fd = fd;
  f.ownsFd = true;
  f.hostPath = std::move(host);
  return kOk;
}

// Takes OpenHost's result as an argument, so the name is recorded after the open and only if it
// succeeded; a File refused because it was already open keeps its earlier name.
int Named(FileState& f, std::string_view dosName, int error) {
  if (error == kOk) f.dosName.assign(dosName);
  return error;
}

namespace {

void FillFromConsole(FileState& f, bool& gotData) {
  const std::size_t n = ReadTyped(f.buffer.data(), f.buffer.size());
  f.pos = 0;
  f.end = n;
  // Nothing typed counts as the end of the data, and the mark sticks: Fill does not ask the
  // console again.
  f.eof = n == 0;
  gotData = n > 0;
}

// A regular file smaller than the read buffer is read through one of its
// size and a byte more (a file that grows meanwhile only takes more reads),
// from the memory the program already has: settings of 2706 bytes need no
// 64 KiB from the system.
std::size_t ReadBufferBytes(const FileState& f) {
  constexpr std::int64_t kSmallest = 4096;
  if (f.sizeAtOpen < 0 || f.sizeAtOpen >= static_cast<std::int64_t>(kReadBuffer)) return kReadBuffer;
  return static_cast<std::size_t>(std::max(kSmallest, f.sizeAtOpen + 1));
}

// Refills the read buffer; false at the end of the data. Every refill looks
// for Ctrl-Break, so a long read (a large log, a line that never ends) stops
// within a buffer's time.
int Fill(FileState& f, bool& gotData) {
  gotData = false;
  if (f.pos < f.end) {
    gotData = true;
    return kOk;
  }
  if (f.eof) return kOk;
  stop::PollBreak();
  if (f.buffer.empty()) f.buffer.resize(ReadBufferBytes(f));
  if (f.readsConsole) {
    FillFromConsole(f, gotData);
    return kOk;
  }
  for (;;) {
    if (f.isStream) WaitFor(f.fd, POLLIN);
    const ssize_t n = ::read(f.fd, f.buffer.data(), f.buffer.size());
    if (n < 0) {
      if (errno == EINTR || (errno == EAGAIN && f.isStream)) continue;
      return DosErrorFromErrno(errno);
    }
    f.pos = 0;
    f.end = static_cast<std::size_t>(n);
    if (n == 0) f.eof = true;
    gotData = n > 0;
    return kOk;
  }
}

}  // namespace

void FillStamp(const struct stat& st, FileStamp& stamp) {
  stamp.size = static_cast<std::int64_t>(st.st_size);
  // Seconds are widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005. The
  // nanoseconds tell apart two changes within one second.
  stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
}

int OpenRead(File& file, std::string_view dosName) {
  // Counted before the File is touched, so an injected fault leaves it unchanged.
  if (int e = CountOperation(Op::Open, dosName)) return e;
  FileState& f = StateOf(file);
  return Named(f, dosName, OpenHost(f, dosName, O_RDONLY, false));
}

int OpenReadWrite(File& file, std::string_view dosName) {
  if (int e = CountOperation(Op::Open, dosName)) return e;
  FileState& f = StateOf(file);
  // Passes writing as false although the file is opened for both, because the read operations
  // refuse a File marked as writing.
  return Named(f, dosName, OpenHost(f, dosName, O_RDWR, false));
}

int EndOfFile(File& file, bool& atEnd) {
  FileState& f = StateOf(file);
  if (int e = CountOperation(Op::EndOfFile, f)) return e;
  if (!f.IsOpen() || f.writing) return kFileNotOpen;
  bool data = false;
  if (int e = Fill(f, data)) return e;
  // The test for no data must come first: at the end pos equals end, and the index would lie past
  // the bytes read. Ctrl-Z is only looked at, so asking again gives the same answer.
  atEnd = !data || f.buffer[f.pos] == kCtrlZ;
  return kOk;
}

// For "ab", CR, LF, "cd" the first call gives "ab" and leaves pos at "c". An LF without a CR
// before it stays in the line as an ordinary byte. At the end of the file the result is an empty
// line and success, so only EndOfFile tells that from a blank line.
int ReadLine(File& file, std::string& line, std::size_t keep) {
  FileState& f = StateOf(file);
  if (int e = CountOperation(Op::ReadLine, f)) return e;
  if (!f.IsOpen() || f.writing) return kFileNotOpen;
  line.clear();
  for (;;) {
    bool data = false;
    if (int e = Fill(f, data)) return e;
    if (!data) return kOk;  // the last line had no carriage return
    const unsigned char* begin = f.buffer.data() + f.pos;
    const std::size_t avail = f.end - f.pos;
    const void* cr = std::memchr(begin, kCR, avail);
    std::size_t span = cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - begin) : avail;
    // Searched only up to the CR: a Ctrl-Z behind it belongs to a later line.
    const void* z = std::memchr(begin, kCtrlZ, span);
    const bool stopAtZ = z != nullptr;
    if (stopAtZ) span = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - begin);
    // The limit covers the whole line, across refills: with keep 255, a line of 300 bytes stores
    // 255, and pos still moves over the other 45.
    if (line.size() < keep) {
      const std::size_t take = std::min(span, keep - line.size());
      line.append(reinterpret_cast<const char*>(begin), take);
    }
    f.pos += span;
    if (stopAtZ) return kOk;  // Ctrl-Z stays unread: the next end test ends the file
    if (cr != nullptr) {
      ++f.pos;  // the carriage return
      // The LF may lie in the next buffer, so a refill may be needed before looking; left unread,
      // it would begin the next line. Any other byte stays for the next call.
      if (int e = Fill(f, data)) return e;
      if (data && f.buffer[f.pos] == kLF) ++f.pos;
      return kOk;
    }
  }
}

// Takes from the same buffer as ReadLine, so the two can follow each other on one File. CR and
// Ctrl-Z are plain bytes here. Success with got below want means the data ended; after an error
// got still counts what was copied.
int ReadBlock(File& file, void* data, std::size_t want, std::size_t& got) {
  FileState& f = StateOf(file);
  got = 0;
  bool shortTransfer = false;
  if (int e = CountOperation(Op::ReadBlock, f, &shortTransfer)) return e;
  if (!f.IsOpen() || f.writing) return kFileNotOpen;
  if (shortTransfer) want /= 2;
  auto* out = static_cast<unsigned char*>(data);
  while (got < want) {
    bool any = false;
    if (int e = Fill(f, any)) return e;
    if (!any) break;
    // With full refills, a want of 100000 is met by 65536 bytes and then 34464; the rest of the
    // second refill waits for the next read.
    const std::size_t take = std::min(want - got, f.end - f.pos);
    std::memcpy(out + got, f.buffer.data() + f.pos, take);
    f.pos += take;
    got += take;
  }
  return kOk;
}

int ReadRecord(File& f, void* data, std::size_t size) {
  std::size_t got = 0;
  if (int e = ReadBlock(f, data, size, got)) return e;
  // An end exactly between two records also gives the error, with got at 0, so callers must know
  // beforehand that a record follows.
  return got == size ? kOk : kDiskReadError;
}

int FileSize(File& file, std::int64_t& bytes) {
  const FileState& f = StateOf(file);
  if (int e = CountOperation(Op::Size, f)) return e;
  if (!f.IsOpen()) return kFileNotOpen;
  struct stat st;
  // Asks the system about the descriptor, so text still held in f.pending is not counted.
  if (fstat(f.fd, &st) != 0) return DosErrorFromErrno(errno);
  bytes = static_cast<std::int64_t>(st.st_size);
  return kOk;
}

int Stat(File& file, FileStamp& stamp) {
  const FileState& f = StateOf(file);
  if (int e = CountOperation(Op::Stat, f)) return e;
  if (!f.IsOpen()) return kFileNotOpen;
  struct stat st;
  // The descriptor stays with the file that was opened even if another has since taken its name;
  // StatName looks the name up afresh.
  if (fstat(f.fd, &st) != 0) return DosErrorFromErrno(errno);
  FillStamp(st, stamp);
  return kOk;
}

int StatName(std::string_view dosName, FileStamp& stamp) {
  if (int e = CountOperation(Op::Stat, dosName)) return e;
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  // Looked at under the rule a read follows: another user's link tells
  // nothing of the file it points to.
  PinnedPlace place;
  if (int e = PinForWriting(host, true, place)) return e;
  struct stat st;
  if (fstatat(place.directory(), place.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return OpenError(errno, host);
  if (S_ISLNK(st.st_mode)) return kAccessDenied;
  FillStamp(st, stamp);
  return kOk;
}

int Erase(std::string_view dosName) {
  if (int e = CountOperation(Op::Erase, dosName)) return e;
  if (dosName.empty()) return kFileNotFound;
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  PinnedPlace place;
  if (int e = PinForWriting(host, false, place)) return e;
  const std::string& at = place.path();
  struct stat st;
  // Uses lstat, so a link that leads to a directory is not taken for one.
  if (lstat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kAccessDenied;
  // unlink asks for permission on the directory, not on the file, so the read-only rule has to be
  // applied here.
  if (ReadOnlyFile(at)) return kAccessDenied;
  if (::unlink(at.c_str()) != 0) return OpenError(errno, host);
  return kOk;
}

int FreeSpace(int drive, std::int64_t& bytes) {
  if (int e = CountOperation(Op::FreeSpace, DrivePrefix(drive))) return e;
  std::string dir;
  const bool exists = DriveDirectory(drive, dir) == kOk;
  NoteHostPath(dir);
  if (!exists) {
    bytes = -1;
    return kOk;
  }
  // Reached under the rule of links, as the listing and the copy reach it:
  // another user's link is not followed to tell of their disk. A directory
  // not there (or not a directory) is a drive of unknown space, as before.
  PinnedPlace place;
  if (const int e = PinDriveDirectory(drive, place, dir)) {
    if (e != kPathNotFound && e != kFileNotFound) return e;
    bytes = -1;
    return kOk;
  }
  if (const auto fixed = FreeSpaceOverride()) {
    bytes = *fixed;
    return kOk;
  }
  struct statvfs vfs;
  if (fstatvfs(place.directory(), &vfs) != 0) {
    bytes = -1;
    return kOk;
  }
  bytes = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
  return kOk;
}

// ---- Descriptors ----

int EnsureDescriptorBudget(int keptForTheRun, int& needed, int& allowed) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kOk;
  const rlim_t soft = limit.rlim_cur;
  // Descriptors taken now below the limit (the standard streams and any a
  // parent left open); new ones take the lowest free numbers. One poll of
  // every number at once tells them: a number with no open file comes back
  // POLLNVAL, an open one anything else (a pipe without its writer POLLHUP).
  const int scan = soft == RLIM_INFINITY || soft > 4096 ? 4096 : static_cast<int>(soft);
  allowed = soft == RLIM_INFINITY ? INT_MAX : static_cast<int>(std::min<rlim_t>(soft, INT_MAX));
  // A limit that the most this count can find still fits under needs no
  // count (a soft limit some way above 4096, as containers and many services
  // have): the poll of 4096 numbers is most of what this check costs.
  if (allowed - keptForTheRun - kFilesAtOnce >= scan) {
    needed = scan + keptForTheRun + kFilesAtOnce;
    return kOk;
  }
  std::vector<pollfd> numbers(static_cast<std::size_t>(scan));
  for (int fd = 0; fd < scan; ++fd) numbers[static_cast<std::size_t>(fd)] = pollfd{fd, 0, 0};
  int openNow = 0;
  if (::poll(numbers.data(), numbers.size(), 0) < 0) return kOk;
  for (const pollfd& p : numbers)
    if ((p.revents & POLLNVAL) == 0) ++openNow;
  needed = openNow + keptForTheRun + kFilesAtOnce;
  if (allowed >= needed) return kOk;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= static_cast<rlim_t>(needed)) {
    limit.rlim_cur = static_cast<rlim_t>(needed);
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return kOk;
  }
  return kTooManyOpenFiles;
}

}  // namespace verla::file
