#include "file/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops_testing.h"
#include "stop/stop.h"

namespace verla::file {

namespace {

constexpr std::size_t kReadBuffer = 64 * 1024;
constexpr std::size_t kWriteBuffer = 16 * 1024;
constexpr unsigned char kCtrlZ = 26;
constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;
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
};

}  // namespace

// Injected faults and operation counts, for tests (see run/process_state.h).
FaultState gFaults;

namespace {

FaultState& Faults() { return gFaults; }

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

// Counts the operation and tells whether a fault was injected for it.
int Injected(Op op, bool* shortTransfer = nullptr) {
  FaultState& s = Faults();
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

void Reset(File& f) {
  f.fd = -1;
  f.ownsFd = false;
  f.writing = false;
  f.hostPath.clear();
  f.tempPath.clear();
  f.buffer.clear();
  f.pos = f.end = 0;
  f.eof = false;
  f.pending.clear();
}

int OpenHost(File& f, std::string_view dosName, int flags, bool writing) {
  if (f.IsOpen()) return kAccessDenied;
  Reset(f);
  f.writing = writing;
  if (dosName.empty()) {
    f.fd = writing ? STDOUT_FILENO : STDIN_FILENO;
    f.ownsFd = false;
    f.hostPath = writing ? "<standard output>" : "<standard input>";
    return kOk;
  }
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  if ((flags & O_ACCMODE) != O_RDONLY && ReadOnlyFile(host)) return kAccessDenied;
  const int fd = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return OpenError(errno, host);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  f.fd = fd;
  f.ownsFd = true;
  f.hostPath = std::move(host);
  return kOk;
}

// Refills the read buffer; false at the end of the data.
int Fill(File& f, bool& gotData) {
  gotData = false;
  if (f.pos < f.end) {
    gotData = true;
    return kOk;
  }
  if (f.eof) return kOk;
  if (f.buffer.size() != kReadBuffer) f.buffer.resize(kReadBuffer);
  for (;;) {
    const ssize_t n = ::read(f.fd, f.buffer.data(), f.buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    f.pos = 0;
    f.end = static_cast<std::size_t>(n);
    if (n == 0) f.eof = true;
    gotData = n > 0;
    return kOk;
  }
}

int WriteAll(int fd, const char* data, std::size_t count, std::size_t& put) {
  put = 0;
  while (put < count) {
    const ssize_t n = ::write(fd, data + put, count - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, true);
    }
    if (n == 0) return kDiskWriteError;
    put += static_cast<std::size_t>(n);
  }
  return kOk;
}

ConsoleSink gConsoleSink = nullptr;

int FlushPending(File& f) {
  if (f.pending.empty()) return kOk;
  if (f.fd == STDOUT_FILENO && !f.ownsFd && gConsoleSink != nullptr && isatty(STDOUT_FILENO)) {
    gConsoleSink(f.pending);
    f.pending.clear();
    return kOk;
  }
  std::size_t put = 0;
  const int e = WriteAll(f.fd, f.pending.data(), f.pending.size(), put);
  f.pending.clear();
  return e;
}

// Where a replacement for hostPath is written: the file a symbolic link
// points to, so the link itself stays.
std::string ReplacementTarget(const std::string& hostPath) {
  std::string target = hostPath;
  for (int hops = 0; hops < 16; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buf[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), buf, sizeof buf - 1);
    if (n <= 0) break;
    std::string link(buf, static_cast<std::size_t>(n));
    if (link.front() != '/') {
      const auto slash = target.rfind('/');
      if (slash != std::string::npos) link = target.substr(0, slash + 1) + link;
    }
    target = std::move(link);
  }
  return target;
}

}  // namespace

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

void SetConsoleSink(ConsoleSink sink) { gConsoleSink = sink; }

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

int OpenRead(File& f, std::string_view dosName) {
  if (int e = Injected(Op::Open)) return e;
  return OpenHost(f, dosName, O_RDONLY, false);
}

int OpenReadWrite(File& f, std::string_view dosName) {
  if (int e = Injected(Op::Open)) return e;
  return OpenHost(f, dosName, O_RDWR, false);
}

int Create(File& f, std::string_view dosName) {
  if (int e = Injected(Op::Create)) return e;
  return OpenHost(f, dosName, O_WRONLY | O_CREAT | O_TRUNC, true);
}

int CreateReplacement(File& f, std::string_view dosName) {
  if (int e = Injected(Op::Create)) return e;
  if (dosName.empty()) return OpenHost(f, dosName, O_WRONLY, true);
  if (f.IsOpen()) return kAccessDenied;
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  const std::string target = ReplacementTarget(host);

  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return kAccessDenied;
  if (exists && (ReadOnlyFile(target) || access(target.c_str(), W_OK) != 0)) return kAccessDenied;
  // A pipe or a device is written into: renaming a file over it would
  // replace the node itself.
  if (exists && !S_ISREG(st.st_mode)) return OpenHost(f, target, O_WRONLY | O_TRUNC, true);

  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = (dir == "/" ? std::string("/") : dir + "/") + "." + base + ".verla-XXXXXX";
  std::vector<char> templ(temp.begin(), temp.end());
  templ.push_back('\0');
  const int fd = mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return MissingError(target);
    // The directory takes no new file; a writable target is written in place.
    if (exists) return OpenHost(f, target, O_WRONLY | O_TRUNC, true);
    return DosErrorFromErrno(err);
  }
  temp.assign(templ.data());
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  Reset(f);
  f.fd = fd;
  f.ownsFd = true;
  f.writing = true;
  f.hostPath = target;
  f.tempPath = temp;
  RememberTemporary(temp);
  return kOk;
}

File::~File() { Abandon(*this); }

void Abandon(File& f) {
  if (!f.IsOpen()) return;
  f.pending.clear();
  if (f.ownsFd) ::close(f.fd);
  if (!f.tempPath.empty()) {
    ::unlink(f.tempPath.c_str());
    ForgetTemporary(f.tempPath);
  }
  Reset(f);
}

int EndOfFile(File& f, bool& atEnd) {
  if (int e = Injected(Op::EndOfFile)) return e;
  if (!f.IsOpen() || f.writing) return kFileNotOpen;
  bool data = false;
  if (int e = Fill(f, data)) return e;
  atEnd = !data || f.buffer[f.pos] == kCtrlZ;
  return kOk;
}

int ReadLine(File& f, std::string& line, std::size_t keep) {
  if (int e = Injected(Op::ReadLine)) return e;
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
  if (int e = Injected(Op::WriteText)) return e;
  if (!f.IsOpen() || !f.writing) return kFileNotOpen;
  f.pending.append(text);
  if (f.pending.size() >= kWriteBuffer) return FlushPending(f);
  return kOk;
}

int WriteLine(File& f, std::string_view text) {
  if (int e = WriteText(f, text)) return e;
  if (!f.IsOpen() || !f.writing) return kFileNotOpen;
  f.pending.append("\r\n");
  if (f.pending.size() >= kWriteBuffer) return FlushPending(f);
  return kOk;
}

int ReadBlock(File& f, void* data, std::size_t want, std::size_t& got) {
  got = 0;
  bool shortTransfer = false;
  if (int e = Injected(Op::ReadBlock, &shortTransfer)) return e;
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
  if (int e = Injected(Op::WriteBlock, &shortTransfer)) return e;
  if (!f.IsOpen() || !f.writing) return kFileNotOpen;
  if (int e = FlushPending(f)) return e;
  if (shortTransfer) {
    // A disk that fills up part way: half the bytes are stored.
    WriteAll(f.fd, static_cast<const char*>(data), count / 2, put);
    return kOk;
  }
  const int e = WriteAll(f.fd, static_cast<const char*>(data), count, put);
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
  if (int e = Injected(Op::Size)) return e;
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
  if (int e = Injected(Op::Stat)) return e;
  if (!f.IsOpen()) return kFileNotOpen;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return DosErrorFromErrno(errno);
  FillStamp(st, stamp);
  return kOk;
}

int StatName(std::string_view dosName, FileStamp& stamp) {
  if (int e = Injected(Op::Stat)) return e;
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return OpenError(errno, host);
  FillStamp(st, stamp);
  return kOk;
}

int Close(File& f) {
  if (int e = Injected(Op::Close)) {
    Abandon(f);
    return e;
  }
  if (!f.IsOpen()) return kFileNotOpen;
  int e = f.writing ? FlushPending(f) : kOk;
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
  if (int e = Injected(Op::Erase)) return e;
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
  if (int e = Injected(Op::FreeSpace)) return e;
  std::string dir;
  if (DriveDirectory(drive, dir) != kOk) {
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

}  // namespace verla::file
