#include "file/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops_testing.h"
#include "file/operation_count.h"
#include "file/stream_input.h"
#include "stop/stop.h"

namespace verla::file {

namespace {

constexpr std::size_t kReadBuffer = 64 * 1024;
constexpr std::size_t kWriteBuffer = 16 * 1024;
constexpr unsigned char kCtrlZ = 26;
constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;
// How long a wait on a pipe, FIFO, terminal or device lasts before it looks
// for Ctrl-Break again.
constexpr int kWaitSliceMs = 20;
constexpr int kOpKinds = static_cast<int>(Op::FreeSpace) + 1;

struct FaultState {
  std::vector<Fault> faults;
  int failAtOperation = 0;
  int failAtOperationError = 0;
  int total = 0;
  std::array<int, kOpKinds> perKind{};
  std::vector<Op> trace;
  bool tracing = false;
  std::optional<std::int64_t> freeSpace;
  std::mutex counting;  // the log scan reads blocks from several threads
};

}  // namespace

// Injected faults and operation counts, for tests (see run/process_state.h).
FaultState gFaults;

namespace {

FaultState& Faults() { return gFaults; }

// What the last operation worked on: an open file, or else the name (and,
// once known, the host path) it was given.
struct LastOperation {
  Op op = Op::Open;
  bool writing = false;
  const File* file = nullptr;
  std::string dosName;
  std::string hostPath;
};
LastOperation gLastOperation;
// Called before each pause of the log's deletion, in tests.
std::function<void()> gPauseHook;

// The temporary files of replacements still being written, in fixed slots
// so that a signal handler can remove them (unlink only, no allocation).
struct TemporarySlot {
  volatile std::sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};
TemporarySlot gPendingTemporaries[8];

void RememberTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  // Every way out of the run removes the temporaries still pending.
  stop::AddCleanup(&RemovePendingTemporaries);
  for (TemporarySlot& slot : gPendingTemporaries) {
    if (slot.used != 0) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used = 1;
    return;
  }
}

void ForgetTemporary(const std::string& path) {
  for (TemporarySlot& slot : gPendingTemporaries)
    if (slot.used != 0 && path == slot.path) slot.used = 0;
}

// Counts the operation, notes what it works on (an open file, by address so
// reading a line copies nothing, or a name) and tells whether a fault was
// injected for it.
int CountAndInject(Op op, bool* shortTransfer, const File* file, const std::string_view* dosName) {
  FaultState& s = Faults();
  const std::lock_guard<std::mutex> lock(s.counting);
  gLastOperation.op = op;
  gLastOperation.writing = op == Op::WriteText || op == Op::WriteBlock || (file == nullptr && op == Op::Create) ||
                           (file != nullptr && file->writing);
  gLastOperation.file = file;
  if (dosName != nullptr) {
    gLastOperation.dosName.assign(*dosName);
    gLastOperation.hostPath.clear();
  }
  ++s.total;
  if (s.tracing) s.trace.push_back(op);
  const int n = ++s.perKind[static_cast<std::size_t>(op)];
  if (s.failAtOperation != 0 && s.total == s.failAtOperation) return s.failAtOperationError;
  for (const Fault& f : s.faults) {
    if (f.op == op && f.nth == n) {
      if (f.shortTransfer && shortTransfer != nullptr) *shortTransfer = true;
      return f.error;
    }
  }
  return kOk;
}

int Injected(Op op, const File& f, bool* shortTransfer = nullptr) { return CountAndInject(op, shortTransfer, &f, nullptr); }
int Injected(Op op, std::string_view dosName) { return CountAndInject(op, nullptr, nullptr, &dosName); }

// A missing file is "file not found" when its directory exists and "path
// not found" when it does not.
int MissingError(const std::string& hostPath) {
  const auto slash = hostPath.rfind('/');
  if (slash == std::string::npos) return kFileNotFound;
  const std::string dir = slash == 0 ? "/" : hostPath.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kFileNotFound;
  return kPathNotFound;
}

// DOS's read-only attribute: a file with no write permission bit at all is
// refused for writing and deleting, whoever runs the program (root included).
bool ReadOnlyFile(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

int OpenError(int host_errno, const std::string& hostPath) {
  if (host_errno == ENOENT) return MissingError(hostPath);
  return DosErrorFromErrno(host_errno);
}

// The last operation's file keeps its names for the failure line when it
// is reset, abandoned or goes out of scope.
void Disown(const File& f) {
  const std::lock_guard<std::mutex> lock(Faults().counting);
  if (gLastOperation.file != &f) return;
  gLastOperation.file = nullptr;
  gLastOperation.dosName = f.dosName;
  gLastOperation.hostPath = f.hostPath;
}

void Reset(File& f) {
  Disown(f);
  f.fd = -1;
  f.ownsFd = false;
  f.writing = false;
  f.hostPath.clear();
  f.dosName.clear();
  f.tempPath.clear();
  f.buffer.clear();
  f.pos = f.end = 0;
  f.eof = false;
  f.pending.clear();
  f.inPlace = false;
  f.overwritten = false;
  f.oldSize = 0;
  f.reserved = -1;
  f.written = 0;
  f.waits = false;
  f.typed = false;
  f.shown = false;
}

// Waits until fd is ready for the events, or has an end or an error that
// the transfer that follows meets; looks for Ctrl-Break after every slice.
void WaitFor(int fd, short events) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, kWaitSliceMs);
    if (r > 0 || (r < 0 && errno != EINTR)) return;
    stop::PollBreak();
  }
}

bool IsFifo(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

ConsoleSource gConsoleSource = nullptr;
ConsoleCheck gIsConsole = nullptr;
bool gConsoleInputEnded = false;  // a Ctrl-Z was typed

// Whether a descriptor just opened for reading is the program's terminal,
// whose lines come from the console.
bool ReadsTheConsole(int fd) { return gConsoleSource != nullptr && gIsConsole != nullptr && gIsConsole(fd); }

ConsoleSink gConsoleSink = nullptr;

// Whether a descriptor opened by name for writing is the program's
// terminal, whose text goes to the screen.
bool WritesTheConsole(int fd) { return gConsoleSink != nullptr && gIsConsole != nullptr && gIsConsole(fd); }

int OpenHost(File& f, std::string_view dosName, int flags, bool writing) {
  if (f.IsOpen()) return kAccessDenied;
  Reset(f);
  f.writing = writing;
  if (dosName.empty()) {
    f.fd = writing ? STDOUT_FILENO : STDIN_FILENO;
    f.ownsFd = false;
    f.hostPath = writing ? "<standard output>" : "<standard input>";
    struct stat st;
    f.waits = fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode);
    f.typed = !writing && ReadsTheConsole(f.fd);
    return kOk;
  }
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  if ((flags & O_ACCMODE) != O_RDONLY && ReadOnlyFile(host)) return kAccessDenied;
  // Nothing waits in the open: a FIFO opened for reading returns at once
  // (its reads wait for the writer); opened for writing it refuses until a
  // reader comes, so it is tried again, slice by slice.
  int fd = -1;
  for (;;) {
    fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd >= 0 || errno != ENXIO || (flags & O_ACCMODE) == O_RDONLY || !IsFifo(host)) break;
    stop::PollBreak();
    ::poll(nullptr, 0, kWaitSliceMs);
  }
  if (fd < 0) return OpenError(errno, host);
  struct stat st;
  if (fstat(fd, &st) != 0) st.st_mode = 0;
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  f.waits = !S_ISREG(st.st_mode);
  if (!f.waits) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f.typed = !writing && S_ISCHR(st.st_mode) && ReadsTheConsole(fd);
  f.shown = writing && S_ISCHR(st.st_mode) && WritesTheConsole(fd);
  f.fd = fd;
  f.ownsFd = true;
  f.hostPath = std::move(host);
  return kOk;
}

void FillFromConsole(File& f, bool& gotData) {
  const std::size_t n = ReadTyped(f.buffer.data(), f.buffer.size());
  f.pos = 0;
  f.end = n;
  f.eof = n == 0;
  gotData = n > 0;
}

// Refills the read buffer; false at the end of the data. Every refill looks
// for Ctrl-Break, so a long read (a large log, a line that never ends) stops
// within a buffer's time.
int Fill(File& f, bool& gotData) {
  gotData = false;
  if (f.pos < f.end) {
    gotData = true;
    return kOk;
  }
  if (f.eof) return kOk;
  stop::PollBreak();
  if (f.buffer.size() != kReadBuffer) f.buffer.resize(kReadBuffer);
  if (f.typed) {
    FillFromConsole(f, gotData);
    return kOk;
  }
  for (;;) {
    if (f.waits) WaitFor(f.fd, POLLIN);
    const ssize_t n = ::read(f.fd, f.buffer.data(), f.buffer.size());
    if (n < 0) {
      if (errno == EINTR || (errno == EAGAIN && f.waits)) continue;
      return DosErrorFromErrno(errno);
    }
    f.pos = 0;
    f.end = static_cast<std::size_t>(n);
    if (n == 0) f.eof = true;
    gotData = n > 0;
    return kOk;
  }
}

// Writes everything. To a pipe, FIFO, terminal or device (waits) it goes in
// pieces of at most PIPE_BUF bytes, each once the other side has room, so
// not even a descriptor that blocks keeps the program from Ctrl-Break.
int WriteAll(int fd, const char* data, std::size_t count, std::size_t& put, bool waits) {
  put = 0;
  while (put < count) {
    std::size_t piece = count - put;
    if (waits) {
      WaitFor(fd, POLLOUT);
      piece = std::min<std::size_t>(piece, PIPE_BUF);
    }
    const ssize_t n = ::write(fd, data + put, piece);
    if (n < 0) {
      if (errno == EINTR || (errno == EAGAIN && waits)) continue;
      return DosErrorFromErrno(errno, true);
    }
    if (n == 0) return kDiskWriteError;
    put += static_cast<std::size_t>(n);
  }
  return kOk;
}

// ---- Writing a target in place ----

// Puts back the target's old length when none of the new bytes has reached
// it yet (a reservation may have lengthened it).
void UndoReservation(File& f) {
  if (!f.inPlace || f.overwritten) return;
  if (::ftruncate(f.fd, static_cast<off_t>(f.oldSize)) != 0) {
    // Nothing more can be done: the old bytes themselves are untouched.
  }
}

// Makes sure the first `length` bytes of the target have their space on the
// disk, before they are overwritten.
int Reserve(File& f, std::int64_t length) {
  if (length <= f.reserved) return kOk;
  if (length > 0 && ::fallocate(f.fd, 0, 0, static_cast<off_t>(length)) != 0) {
    const int err = errno;
    if (err != EOPNOTSUPP && err != ENOSYS) {
      UndoReservation(f);
      return DosErrorFromErrno(err, true);
    }
    // A file system without reservations: the space past the current end is
    // taken by writing it; the bytes already there have their blocks.
    struct stat st;
    if (fstat(f.fd, &st) != 0) return DosErrorFromErrno(errno, true);
    static const char zeros[4096] = {};
    for (std::int64_t at = st.st_size; at < length;) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(sizeof zeros, length - at));
      const ssize_t n = ::pwrite(f.fd, zeros, chunk, static_cast<off_t>(at));
      if (n <= 0) {
        const int werr = n < 0 ? errno : ENOSPC;
        if (n < 0 && werr == EINTR) continue;
        UndoReservation(f);
        return DosErrorFromErrno(werr, true);
      }
      at += n;
    }
  }
  f.reserved = length;
  return kOk;
}

// Stores bytes at the target's next position, their space reserved first.
int StoreInPlace(File& f, const char* data, std::size_t count, std::size_t& put) {
  put = 0;
  if (int e = Reserve(f, f.written + static_cast<std::int64_t>(count))) return e;
  while (put < count) {
    const ssize_t n = ::pwrite(f.fd, data + put, count - put, static_cast<off_t>(f.written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, true);
    }
    if (n == 0) return kDiskWriteError;
    f.overwritten = true;
    put += static_cast<std::size_t>(n);
    f.written += n;
  }
  return kOk;
}

// Bytes for the file: to its end, or in place when it is a target written
// in place.
int Store(File& f, const char* data, std::size_t count, std::size_t& put) {
  if (f.inPlace) return StoreInPlace(f, data, count, put);
  return WriteAll(f.fd, data, count, put, f.waits);
}

// Text for the program's terminal goes to the screen, drawn like everything
// else, never as bytes of its own.
bool ToScreen(const File& f) {
  return gConsoleSink != nullptr && (f.shown || (f.fd == STDOUT_FILENO && !f.ownsFd && isatty(STDOUT_FILENO)));
}

int FlushPending(File& f) {
  if (f.pending.empty()) return kOk;
  if (ToScreen(f)) {
    gConsoleSink(f.pending);
    f.pending.clear();
    return kOk;
  }
  std::size_t put = 0;
  const int e = Store(f, f.pending.data(), f.pending.size(), put);
  f.pending.clear();
  return e;
}

// A target written in place whose length is not known keeps its new bytes
// until Close, when their whole space can be reserved before the first of
// them is written.
bool HoldsUntilClose(const File& f) { return f.inPlace && f.reserved < 0; }

// ---- Replacement names ----

// The identity a temporary file's name carries: the process id and the
// process's start time (clock ticks since boot), so that a later run can
// tell a leftover of a process that has gone, even when its id was reused.
std::string StartTimeOf(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return "";
  buf[n] = '\0';
  const char* p = std::strrchr(buf, ')');
  if (p == nullptr) return "";
  // Fields after the command name: state is the 3rd field, start time the 22nd.
  int field = 2;
  const char* q = p + 1;
  while (*q != '\0') {
    while (*q == ' ') ++q;
    if (*q == '\0') break;
    ++field;
    const char* e = q;
    while (*e != ' ' && *e != '\0') ++e;
    if (field == 22) return std::string(q, static_cast<std::size_t>(e - q));
    q = e;
  }
  return "";
}

std::string ProcessTag() {
  const long pid = static_cast<long>(getpid());
  std::string start = StartTimeOf(pid);
  if (start.empty()) start = "0";
  return std::to_string(pid) + "." + start;
}

constexpr const char* kTempMark = ".verla-";
constexpr const char* kLogAsideMark = ".verla-log-";
constexpr std::size_t kRandomPart = 6;  // the XXXXXX of mkostemp

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A temporary file's name split into its process id and start time; false
// for any other name.
bool ParseTemporaryName(std::string_view name, long& pid, std::string& start) {
  if (name.size() < 2 || name[0] != '.') return false;
  const auto mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  std::string_view rest = name.substr(mark + std::strlen(kTempMark));
  if (rest.size() < kRandomPart + 1 || rest[rest.size() - kRandomPart - 1] != '-') return false;
  const std::string_view random = rest.substr(rest.size() - kRandomPart);
  if (!std::all_of(random.begin(), random.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
    return false;
  rest.remove_suffix(kRandomPart + 1);
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view pidText = rest.substr(0, dot);
  const std::string_view startText = rest.substr(dot + 1);
  if (!AllDigits(pidText) || !AllDigits(startText) || pidText.size() > 9) return false;
  pid = std::stol(std::string(pidText));
  start.assign(startText);
  return pid > 0;
}

// Whether the process that made a temporary file has ended.
bool ProcessGone(long pid, const std::string& start) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  const std::string now = StartTimeOf(pid);
  // The id belongs to another process now; when its start cannot be read,
  // the file is kept.
  return !now.empty() && start != "0" && now != start;
}

void RemoveStaleIn(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    long pid = 0;
    std::string start;
    if (!ParseTemporaryName(e->d_name, pid, start)) continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!ProcessGone(pid, start)) continue;
    if (::unlinkat(dfd, e->d_name, 0) != 0) {
      // Left for a run that may remove it.
    }
  }
  ::closedir(d);
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link may be followed for writing only when it belongs to the
// running user or to root: anyone else could have planted it to make this
// run write over a file of their choosing.
bool TrustedLink(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

// Where a replacement for hostPath is written: the file a symbolic link
// points to, so the link itself stays. 0, 5 for a link of another user, or
// 3 for a chain of links that does not end.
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

}  // namespace

void WaitToRead(const File& f) {
  if (f.waits) WaitFor(f.fd, POLLIN);
}

std::size_t ReadTyped(void* data, std::size_t want) {
  if (gConsoleInputEnded || gConsoleSource == nullptr) return 0;
  char* text = static_cast<char*>(data);
  std::size_t n = std::min(gConsoleSource(text, want), want);
  if (const void* z = std::memchr(text, kCtrlZ, n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(z) - text);
    gConsoleInputEnded = true;
  }
  if (n == 0) gConsoleInputEnded = true;
  return n;
}

int CountOperation(Op op, const File& f, bool* shortTransfer) { return Injected(op, f, shortTransfer); }

const char* OpName(Op op) {
  switch (op) {
    case Op::Open: return "open";
    case Op::Create: return "create";
    case Op::EndOfFile: return "end-of-file test";
    case Op::ReadLine: return "line read";
    case Op::ReadBlock: return "block read";
    case Op::WriteText: return "text write";
    case Op::WriteBlock: return "block write";
    case Op::Size: return "size";
    case Op::Stat: return "stat";
    case Op::Close: return "close";
    case Op::Erase: return "erase";
    case Op::FreeSpace: return "free space";
  }
  return "?";
}

OperationSubject LastOperationSubject() {
  OperationSubject subject;
  subject.op = gLastOperation.op;
  subject.writing = gLastOperation.writing;
  if (gLastOperation.file != nullptr) {
    subject.dosName = gLastOperation.file->dosName;
    subject.hostPath = gLastOperation.file->hostPath;
  } else {
    subject.dosName = gLastOperation.dosName;
    subject.hostPath = gLastOperation.hostPath;
  }
  return subject;
}

void ForgetLastOperation() { gLastOperation = LastOperation{}; }

void SetConsoleSink(ConsoleSink sink) { gConsoleSink = sink; }

void SetConsoleSource(ConsoleSource source, ConsoleCheck isConsole) {
  gConsoleSource = source;
  gIsConsole = isConsole;
  gConsoleInputEnded = false;
}

void InjectFault(const Fault& fault) { Faults().faults.push_back(fault); }
void InjectFaultAtOperation(int nth, int error) {
  Faults().failAtOperation = nth;
  Faults().failAtOperationError = error;
}
void ClearFaults() {
  FaultState& s = Faults();
  s.faults.clear();
  s.failAtOperation = 0;
  s.failAtOperationError = 0;
  s.total = 0;
  s.perKind.fill(0);
  s.trace.clear();
}
void TraceOperations(bool on) { Faults().tracing = on; }
const std::vector<Op>& OperationTrace() { return Faults().trace; }
int OperationCount() { return Faults().total; }
int OperationCount(Op op) { return Faults().perKind[static_cast<std::size_t>(op)]; }
void SetFreeSpaceOverride(std::optional<std::int64_t> bytes) { Faults().freeSpace = bytes; }

void SetPauseHook(std::function<void()> hook) { gPauseHook = std::move(hook); }

namespace {
int StartReplacement(File& f, std::string_view dosName, std::int64_t expectedSize);

// An opened file keeps the name it was opened by.
int Named(File& f, std::string_view dosName, int error) {
  if (error == kOk) f.dosName.assign(dosName);
  return error;
}
}  // namespace

int OpenRead(File& f, std::string_view dosName) {
  if (int e = Injected(Op::Open, dosName)) return e;
  return Named(f, dosName, OpenHost(f, dosName, O_RDONLY, false));
}

int OpenReadWrite(File& f, std::string_view dosName) {
  if (int e = Injected(Op::Open, dosName)) return e;
  return Named(f, dosName, OpenHost(f, dosName, O_RDWR, false));
}

namespace {

// f, emptied, now writes the file of that name through fd, which it owns.
void StartWriting(File& f, int fd, const std::string& target) {
  Reset(f);
  f.fd = fd;
  f.ownsFd = true;
  f.writing = true;
  f.hostPath = target;
}

// Opens an existing target for writing in place. Nothing of it changes here:
// a known length has its space reserved at once (a failure leaves the target
// as it was, error 101); otherwise the bytes wait for Close.
int OpenInPlace(File& f, const std::string& target, std::int64_t expectedSize) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return OpenError(errno, target);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  StartWriting(f, fd, target);
  f.inPlace = true;
  f.oldSize = static_cast<std::int64_t>(st.st_size);
  if (expectedSize >= 0) {
    if (int e = Reserve(f, expectedSize)) {
      ::close(fd);
      Reset(f);
      return e;
    }
  }
  return kOk;
}

}  // namespace

int Create(File& f, std::string_view dosName) {
  if (int e = Injected(Op::Create, dosName)) return e;
  if (!dosName.empty()) {
    std::string host, target;
    if (int e = ResolveDosPath(dosName, host)) return e;
    if (int e = ReplacementTarget(host, target)) return e;
  }
  return Named(f, dosName, OpenHost(f, dosName, O_WRONLY | O_CREAT | O_TRUNC, true));
}

int CreateReplacement(File& f, std::string_view dosName, std::int64_t expectedSize) {
  if (int e = Injected(Op::Create, dosName)) return e;
  return Named(f, dosName, StartReplacement(f, dosName, expectedSize));
}

namespace {
int StartReplacement(File& f, std::string_view dosName, std::int64_t expectedSize) {
  if (dosName.empty()) return OpenHost(f, dosName, O_WRONLY, true);
  if (f.IsOpen()) return kAccessDenied;
  std::string host, target;
  if (int e = ResolveDosPath(dosName, host)) return e;
  if (int e = ReplacementTarget(host, target)) return e;

  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return kAccessDenied;
  if (exists && (ReadOnlyFile(target) || access(target.c_str(), W_OK) != 0)) return kAccessDenied;
  // A pipe or a device is written into: renaming a file over it would
  // replace the node itself.
  if (exists && !S_ISREG(st.st_mode)) return OpenHost(f, target, O_WRONLY | O_TRUNC, true);

  const std::string dir = DirectoryOf(target);
  RemoveStaleIn(dir);
  std::string temp = (dir == "/" ? std::string("/") : dir + "/") + "." + BaseOf(target) + kTempMark + ProcessTag() +
                     "-XXXXXX";
  std::vector<char> templ(temp.begin(), temp.end());
  templ.push_back('\0');
  const int fd = mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return MissingError(target);
    // The directory takes no new file; a writable target is written in place.
    if (exists && err != EMFILE && err != ENFILE) return OpenInPlace(f, target, expectedSize);
    return DosErrorFromErrno(err);
  }
  temp.assign(templ.data());
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
    // The owner and group first (a change of owner clears the set-id bits),
    // where this process may give them; otherwise the file is ours.
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Kept as created: owned by the running user.
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  StartWriting(f, fd, target);
  f.tempPath = temp;
  RememberTemporary(temp);
  return kOk;
}
}  // namespace

File::~File() { Abandon(*this); }

void Abandon(File& f) {
  Disown(f);
  if (!f.IsOpen()) return;
  f.pending.clear();
  UndoReservation(f);
  if (f.ownsFd) ::close(f.fd);
  if (!f.tempPath.empty()) {
    ::unlink(f.tempPath.c_str());
    ForgetTemporary(f.tempPath);
  }
  Reset(f);
}

int EndOfFile(File& f, bool& atEnd) {
  if (int e = Injected(Op::EndOfFile, f)) return e;
  if (!f.IsOpen() || f.writing) return kFileNotOpen;
  bool data = false;
  if (int e = Fill(f, data)) return e;
  atEnd = !data || f.buffer[f.pos] == kCtrlZ;
  return kOk;
}

int ReadLine(File& f, std::string& line, std::size_t keep) {
  if (int e = Injected(Op::ReadLine, f)) return e;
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
    const void* z = std::memchr(begin, kCtrlZ, span);
    const bool stopAtZ = z != nullptr;
    if (stopAtZ) span = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - begin);
    if (line.size() < keep) {
      const std::size_t take = std::min(span, keep - line.size());
      line.append(reinterpret_cast<const char*>(begin), take);
    }
    f.pos += span;
    if (stopAtZ) return kOk;  // Ctrl-Z stays unread: the next end test ends the file
    if (cr != nullptr) {
      ++f.pos;  // the carriage return
      if (int e = Fill(f, data)) return e;
      if (data && f.buffer[f.pos] == kLF) ++f.pos;
      return kOk;
    }
  }
}

int WriteText(File& f, std::string_view text) {
  if (int e = Injected(Op::WriteText, f)) return e;
  if (!f.IsOpen() || !f.writing) return kFileNotOpen;
  f.pending.append(text);
  if (f.pending.size() >= kWriteBuffer && !HoldsUntilClose(f)) return FlushPending(f);
  return kOk;
}

int WriteLine(File& f, std::string_view text) {
  if (int e = WriteText(f, text)) return e;
  if (!f.IsOpen() || !f.writing) return kFileNotOpen;
  f.pending.append("\r\n");
  if (f.pending.size() >= kWriteBuffer && !HoldsUntilClose(f)) return FlushPending(f);
  return kOk;
}

int ReadBlock(File& f, void* data, std::size_t want, std::size_t& got) {
  got = 0;
  bool shortTransfer = false;
  if (int e = Injected(Op::ReadBlock, f, &shortTransfer)) return e;
  if (!f.IsOpen() || f.writing) return kFileNotOpen;
  if (shortTransfer) want /= 2;
  auto* out = static_cast<unsigned char*>(data);
  while (got < want) {
    bool any = false;
    if (int e = Fill(f, any)) return e;
    if (!any) break;
    const std::size_t take = std::min(want - got, f.end - f.pos);
    std::memcpy(out + got, f.buffer.data() + f.pos, take);
    f.pos += take;
    got += take;
  }
  return kOk;
}

int WriteBlock(File& f, const void* data, std::size_t count, std::size_t& put) {
  put = 0;
  bool shortTransfer = false;
  if (int e = Injected(Op::WriteBlock, f, &shortTransfer)) return e;
  if (!f.IsOpen() || !f.writing) return kFileNotOpen;
  if (HoldsUntilClose(f) || ToScreen(f)) {
    // No length was given for a target written in place: its bytes wait
    // for Close like text does. Bytes for the screen go the way of text.
    if (shortTransfer) count /= 2;
    f.pending.append(static_cast<const char*>(data), count);
    put = count;
    return kOk;
  }
  if (int e = FlushPending(f)) return e;
  if (shortTransfer) {
    // A disk that fills up part way: half the bytes are stored.
    Store(f, static_cast<const char*>(data), count / 2, put);
    return kOk;
  }
  const int e = Store(f, static_cast<const char*>(data), count, put);
  // A full disk is not an error of the transfer: the caller sees fewer bytes.
  if (e == kDiskWriteError) return kOk;
  return e;
}

int ReadRecord(File& f, void* data, std::size_t size) {
  std::size_t got = 0;
  if (int e = ReadBlock(f, data, size, got)) return e;
  return got == size ? kOk : kDiskReadError;
}

int WriteRecord(File& f, const void* data, std::size_t size) {
  std::size_t put = 0;
  if (int e = WriteBlock(f, data, size, put)) return e;
  return put == size ? kOk : kDiskWriteError;
}

int FileSize(File& f, std::int64_t& bytes) {
  if (int e = Injected(Op::Size, f)) return e;
  if (!f.IsOpen()) return kFileNotOpen;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return DosErrorFromErrno(errno);
  bytes = static_cast<std::int64_t>(st.st_size);
  return kOk;
}

namespace {
void FillStamp(const struct stat& st, FileStamp& stamp) {
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
}
}  // namespace

int Stat(File& f, FileStamp& stamp) {
  if (int e = Injected(Op::Stat, f)) return e;
  if (!f.IsOpen()) return kFileNotOpen;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return DosErrorFromErrno(errno);
  FillStamp(st, stamp);
  return kOk;
}

int StatName(std::string_view dosName, FileStamp& stamp) {
  if (int e = Injected(Op::Stat, dosName)) return e;
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return OpenError(errno, host);
  FillStamp(st, stamp);
  return kOk;
}

int Close(File& f) {
  // The file is gone once closed: its names are kept for the failure line.
  if (int e = Injected(Op::Close, f.dosName)) {
    gLastOperation.writing = f.writing;
    gLastOperation.hostPath = f.hostPath;
    Abandon(f);
    return e;
  }
  gLastOperation.writing = f.writing;
  gLastOperation.hostPath = f.hostPath;
  if (!f.IsOpen()) return kFileNotOpen;
  int e = kOk;
  if (f.inPlace) {
    // Space for every new byte before the first is written; the old bytes
    // past the new end are cut off last.
    if (f.reserved < 0) e = Reserve(f, static_cast<std::int64_t>(f.pending.size()));
    if (e == kOk) e = FlushPending(f);
    if (e == kOk && ::ftruncate(f.fd, static_cast<off_t>(f.written)) != 0) e = DosErrorFromErrno(errno, true);
    if (e == kOk && fsync(f.fd) != 0) e = DosErrorFromErrno(errno, true);
    if (e != kOk) UndoReservation(f);
  } else if (f.writing) {
    e = FlushPending(f);
  }
  if (e == kOk && !f.tempPath.empty() && fsync(f.fd) != 0) e = DosErrorFromErrno(errno, true);
  if (f.ownsFd) {
    if (::close(f.fd) != 0 && e == kOk && f.writing) e = DosErrorFromErrno(errno, true);
  }
  if (!f.tempPath.empty()) {
    if (e == kOk && ::rename(f.tempPath.c_str(), f.hostPath.c_str()) != 0) e = DosErrorFromErrno(errno, true);
    if (e != kOk) ::unlink(f.tempPath.c_str());
    ForgetTemporary(f.tempPath);
  }
  Reset(f);
  return e;
}

int Erase(std::string_view dosName) {
  if (int e = Injected(Op::Erase, dosName)) return e;
  if (dosName.empty()) return kFileNotFound;
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  struct stat st;
  if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kAccessDenied;
  if (ReadOnlyFile(host)) return kAccessDenied;
  if (::unlink(host.c_str()) != 0) return OpenError(errno, host);
  return kOk;
}

int FreeSpace(int drive, std::int64_t& bytes) {
  if (int e = Injected(Op::FreeSpace, DrivePrefix(drive))) return e;
  std::string dir;
  const bool exists = DriveDirectory(drive, dir) == kOk;
  gLastOperation.hostPath = dir;
  if (!exists) {
    bytes = -1;
    return kOk;
  }
  if (Faults().freeSpace) {
    bytes = *Faults().freeSpace;
    return kOk;
  }
  struct statvfs vfs;
  if (statvfs(dir.c_str(), &vfs) != 0) {
    bytes = -1;
    return kOk;
  }
  bytes = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
  return kOk;
}

void RemovePendingTemporaries() {
  for (TemporarySlot& slot : gPendingTemporaries) {
    if (slot.used == 0) continue;
    ::unlink(slot.path);
    slot.used = 0;
  }
}

void RemoveStaleTemporaries(int drive) {
  std::string dir;
  if (DriveDirectory(drive, dir) != kOk) return;
  RemoveStaleIn(dir);
}

void RemoveStaleTemporariesBeside(std::string_view dosName) {
  if (dosName.empty()) return;
  std::string host, target;
  if (ResolveDosPath(dosName, host) != kOk) return;
  if (ReplacementTarget(host, target) != kOk) return;
  RemoveStaleIn(DirectoryOf(target));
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

// ---- Taking a copied log away ----

namespace {

void RealPause() {
  if (gPauseHook) gPauseHook();
  const timespec oneMillisecond{0, 1000000};
  nanosleep(&oneMillisecond, nullptr);
}


// At most this many pauses are spent waiting for the renamed log to settle.
constexpr int kMostSettlePauses = 2000;
// Looks, a pause apart, in which a writer must hold the log before it counts
// as held open.
constexpr int kMostHolderPauses = 200;
// Clean looks in a row, a pause apart, that make the renamed log settled.
constexpr int kQuietLooks = 3;
// Looks, a pause apart, for an append under way to extend a log whose time
// changed at the same size.
constexpr int kAppendUnderWayLooks = 20;

// Whether a process that the system lets us look at holds this file open for
// writing. /proc/PID/fd lists a process's descriptors as links to what they
// are open on; a link's own permission bits tell how it was opened.
bool WriterHolds(dev_t device, ino_t inode) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool held = false;
  while (!held) {
    dirent* e = ::readdir(proc);
    if (e == nullptr) break;
    if (!AllDigits(e->d_name)) continue;
    const std::string path = std::string("/proc/") + e->d_name + "/fd";
    DIR* fds = ::opendir(path.c_str());
    if (fds == nullptr) continue;  // a process we may not look at, or gone
    const int dfd = ::dirfd(fds);
    while (dirent* fe = ::readdir(fds)) {
      if (fe->d_name[0] == '.') continue;
      struct stat target, link;
      if (::fstatat(dfd, fe->d_name, &target, 0) != 0) continue;
      if (target.st_dev != device || target.st_ino != inode) continue;
      if (::fstatat(dfd, fe->d_name, &link, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if ((link.st_mode & S_IWUSR) != 0) {
        held = true;
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return held;
}

// Puts a log that was renamed aside back under its name. A new log started
// there meanwhile is replaced only while it is still empty; one that holds
// lines stays, and so does the renamed one beside it.
void PutBack(const std::string& aside, const std::string& host) {
  if (::link(aside.c_str(), host.c_str()) == 0) {
    ::unlink(aside.c_str());
    return;
  }
  struct stat st;
  if (errno == EEXIST && lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
    ::rename(aside.c_str(), host.c_str());
}

// Appends the bytes of the renamed log from `from` on to the log's name.
class Forwarder {
 public:
  Forwarder(int aside, std::string_view dosName, const std::string& host, const struct stat& original)
      : aside_(aside), dosName_(dosName), host_(host), original_(original) {}
  ~Forwarder() {
    if (out_ >= 0) ::close(out_);
  }
  Forwarder(const Forwarder&) = delete;
  Forwarder& operator=(const Forwarder&) = delete;

  // Copies what the renamed log holds past `offset`; grew tells whether
  // there was anything.
  int Drain(std::int64_t& offset, bool& grew) {
    grew = false;
    char buf[16 * 1024];
    for (;;) {
      const ssize_t n = ::pread(aside_, buf, sizeof buf, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return DosErrorFromErrno(errno);
      }
      if (n == 0) return kOk;
      grew = true;
      if (out_ < 0) {
        if (int e = Injected(Op::Open, dosName_)) return e;
        gLastOperation.hostPath = host_;
        out_ = ::open(host_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                      original_.st_mode & 07777);
        if (out_ < 0) return OpenError(errno, host_);
        if (fchown(out_, original_.st_uid, original_.st_gid) != 0) {
          // The new log stays the running user's.
        }
      }
      if (int e = Injected(Op::WriteBlock, dosName_)) return e;
      std::size_t put = 0;
      if (int e = WriteAll(out_, buf, static_cast<std::size_t>(n), put, false)) return e;
      offset += n;
    }
  }

  int Finish() {
    if (out_ < 0) return kOk;
    const int fd = out_;
    out_ = -1;
    if (::close(fd) != 0) return DosErrorFromErrno(errno, true);
    return kOk;
  }

 private:
  int aside_;
  std::string_view dosName_;
  std::string host_;
  struct stat original_;
  int out_ = -1;
};

}  // namespace


int TakeAwayCopiedLog(std::string_view dosName, const FileStamp& copied, LogTakeAway& outcome) {
  if (int e = Injected(Op::Erase, dosName)) return e;
  outcome = LogTakeAway::Changed;
  if (dosName.empty()) return kFileNotFound;
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return OpenError(errno, host);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  if (ReadOnlyFile(host)) return kAccessDenied;
  if (!S_ISREG(st.st_mode) || st.st_dev != copied.device || st.st_ino != copied.inode) return kOk;
  // A node that opens the log by name for each line holds it only for a
  // moment; a program that keeps it open holds it at every look.
  // Ctrl-Break is looked for while waiting: nothing has been changed yet.
  for (int pauses = 0; WriterHolds(st.st_dev, st.st_ino); ++pauses) {
    if (pauses >= kMostHolderPauses) {
      outcome = LogTakeAway::InUse;
      return kOk;
    }
    stop::PollBreak();
    RealPause();
  }

  // A unique name beside the log, then the log renamed over it in one step.
  const std::string dir = DirectoryOf(host);
  std::string aside = (dir == "/" ? std::string("/") : dir + "/") + "." + BaseOf(host) + kLogAsideMark +
                      ProcessTag() + "-XXXXXX";
  std::vector<char> templ(aside.begin(), aside.end());
  templ.push_back('\0');
  const int placeholder = mkostemp(templ.data(), O_CLOEXEC);
  if (placeholder < 0) return OpenError(errno, host);
  ::close(placeholder);
  aside.assign(templ.data());
  if (::rename(host.c_str(), aside.c_str()) != 0) {
    const int err = errno;
    ::unlink(aside.c_str());
    return OpenError(err, host);
  }

  const int fd = ::open(aside.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat now;
  if (fd < 0 || fstat(fd, &now) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    PutBack(aside, host);
    return DosErrorFromErrno(err);
  }
  // The log renamed must be the one copied, and only appended to since.
  // A write stamps the file's time before it extends the file, so an append
  // under way can show a new time at the old size for a moment: the size is
  // looked at again for a while before a log of the same size counts as
  // rewritten.
  auto modifiedNs = [](const struct stat& of) {
    return static_cast<std::int64_t>(of.st_mtim.tv_sec) * 1000000000 + of.st_mtim.tv_nsec;
  };
  for (int looks = 0; looks < kAppendUnderWayLooks && now.st_size == copied.size &&
                      modifiedNs(now) != copied.modifiedNs;
       ++looks) {
    RealPause();
    if (fstat(fd, &now) != 0) break;
  }
  if (now.st_dev != copied.device || now.st_ino != copied.inode || now.st_size < copied.size ||
      (now.st_size == copied.size && modifiedNs(now) != copied.modifiedNs)) {
    ::close(fd);
    PutBack(aside, host);
    return kOk;
  }

  // Lines appended from now on go to a log of the old name; the renamed one
  // is watched until nobody holds it for writing and nothing more arrives.
  std::int64_t offset = copied.size;
  int quiet = 0;
  int e = kOk;
  {
    Forwarder forward(fd, dosName, host, now);
    for (int pauses = 0;; ++pauses) {
      bool grew = false;
      e = forward.Drain(offset, grew);
      if (e != kOk) break;
      const bool held = WriterHolds(now.st_dev, now.st_ino);
      quiet = (held || grew) ? 0 : quiet + 1;
      if (quiet >= kQuietLooks || pauses >= kMostSettlePauses) break;
      RealPause();
    }
    if (e == kOk) e = forward.Finish();
  }
  ::close(fd);
  if (e != kOk) {
    // The renamed log keeps every byte; it is put back when it can be.
    PutBack(aside, host);
    return e;
  }
  if (::unlink(aside.c_str()) != 0) return OpenError(errno, aside);
  outcome = LogTakeAway::Deleted;
  return kOk;
}

// ---- Descriptors ----

int EnsureDescriptorBudget(int keptForTheRun, int& needed, int& allowed) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kOk;
  const rlim_t soft = limit.rlim_cur;
  // Descriptors taken now below the limit (the standard streams and any a
  // parent left open); new ones take the lowest free numbers.
  int openNow = 0;
  const int scan = soft == RLIM_INFINITY || soft > 4096 ? 4096 : static_cast<int>(soft);
  for (int fd = 0; fd < scan; ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++openNow;
  needed = openNow + keptForTheRun + kFilesAtOnce;
  allowed = soft == RLIM_INFINITY ? INT_MAX : static_cast<int>(std::min<rlim_t>(soft, INT_MAX));
  if (allowed >= needed) return kOk;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= static_cast<rlim_t>(needed)) {
    limit.rlim_cur = static_cast<rlim_t>(needed);
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return kOk;
  }
  return kTooManyOpenFiles;
}

}  // namespace verla::file
