// Putting lines of a log taken away back at its name: ahead of the new
// log's lines, and with what a node writes into the replaced log meanwhile
// forwarded after them.
#include "file/log_put_back.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "file/aside_names.h"
#include "file/dos_error.h"
#include "file/host_file.h"
#include "file/operation_count.h"
#include "file/ownership.h"
#include "file/stream_input.h"
#include "file/temporaries.h"
#include "file/writer_watch.h"

namespace verla::file {

namespace {

// At most this many pauses are spent waiting for a replaced log to settle.
constexpr int kMostSettlePauses = 2000;
// Clean looks in a row, a pause apart, that make a replaced log settled.
constexpr int kQuietLooks = 3;
// Tries to give the name to a new log before the board starts one.
constexpr int kMostPutBackTries = 50;
// Records of a forwarding made before the log's end holds still for one.
constexpr int kMostRecordTries = 8;

// The length of the "~X" record at the end of a name.
std::size_t RecordLength(const std::string& name) { return name.size() - name.rfind(kReplacedMark); }

// Appends the bytes of a log from `from` on to the log's name.
class Forwarder {
 public:
  // keep, when not empty, names the file forwarded from beside the log, its
  // record "~X"; the record follows what has been forwarded.
  Forwarder(int aside, std::string_view dosName, const std::string& host, const struct stat& original,
            std::string& keep)
      : aside_(aside),
        dosName_(dosName),
        host_(host),
        original_(original),
        keep_(keep),
        stem_(keep.empty() ? std::string() : keep.substr(0, keep.size() - RecordLength(keep))) {}
  ~Forwarder() {
    if (out_ >= 0) ::close(out_);
  }
  Forwarder(const Forwarder&) = delete;
  Forwarder& operator=(const Forwarder&) = delete;

  // Copies what the log holds past `offset`; grew tells whether there was
  // anything.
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
        if (int e = OpenOut()) return e;
      }
      // The record changes in two steps around the write, so that wherever
      // a run stops the next one can tell whether these bytes are in the
      // log: first where they go, then that they are there.
      const std::int64_t to = offset + n;
      if (int e = RecordForwarding(offset, to)) return e;
      if (int e = CountOperation(Op::WriteBlock, dosName_)) return e;
      std::size_t put = 0;
      if (int e = WriteAll(out_, buf, static_cast<std::size_t>(n), put, false)) {
        // What did go is known here; should the record stay as it is, the
        // next run finds the write incomplete and forwards it whole again.
        (void)Record(offset + static_cast<std::int64_t>(put));
        return e;
      }
      offset = to;
      if (int e = Record(offset)) return e;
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
  // The log at its name, or a new one that takes the replaced log's owner
  // and mode.
  int OpenOut() {
    if (int e = CountOperation(Op::Open, dosName_)) return e;
    NoteHostPath(host_);
    out_ = ::open(host_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (out_ >= 0) return kOk;
    if (errno != ENOENT) return OpenError(errno, host_);
    out_ = ::open(host_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out_ < 0) return OpenError(errno, host_);
    return TakeOwnerAndMode(out_, original_);
  }

  // The record of bytes [from, to) about to go to the log's present end.
  // A line a node appends to the log meanwhile moves that end: the record
  // is made again then, so that it names where the write goes. (Should it
  // still name an earlier end, a run stopped right after the write leaves
  // those bytes to be forwarded again: twice, never lost.)
  int RecordForwarding(std::int64_t from, std::int64_t to) {
    if (keep_.empty()) return kOk;
    struct stat out;
    if (fstat(out_, &out) != 0) return DosErrorFromErrno(errno, true);
    for (int tries = 0; tries < kMostRecordTries; ++tries) {
      if (int e = Rename(ForwardingRecord(from, to, out.st_size, out.st_ino))) return e;
      const off_t recorded = out.st_size;
      if (fstat(out_, &out) != 0) return DosErrorFromErrno(errno, true);
      if (out.st_size == recorded) break;
    }
    return kOk;
  }
  // The record of the first `bytes` bytes being in the log.
  int Record(std::int64_t bytes) {
    if (keep_.empty()) return kOk;
    return Rename(kReplacedMark + std::to_string(bytes));
  }
  // Each change of the record counts as an erase, as the log's deletion and
  // each settling do.
  int Rename(const std::string& record) {
    if (int e = CountOperation(Op::Erase, dosName_)) return e;
    std::string moved = stem_ + record;
    if (::rename(keep_.c_str(), moved.c_str()) != 0) return DosErrorFromErrno(errno, true);
    keep_ = std::move(moved);
    return kOk;
  }

  int aside_;
  std::string_view dosName_;
  std::string host_;
  struct stat original_;
  std::string& keep_;
  std::string stem_;  // keep_ without its record
  int out_ = -1;
};

// Gives the log about to be replaced a second name beside it, whose record
// says that its first `size` bytes are in the new log: what a node writes
// into it after the replacement then survives a run stopped before it is
// forwarded (the next run settles it). Empty where the system refuses the
// link; the replacement goes on without it.
int KeepReplaced(const std::string& host, const struct stat& now, std::string& keep) {
  keep.clear();
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 draw(seed());
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = NameBeside(host, kLogAsideMark);
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) name[i] = kLetters[letter(draw)];
    name += kReplacedMark + std::to_string(now.st_size);
    if (::link(host.c_str(), name.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return kOk;
    }
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 || st.st_dev != now.st_dev || st.st_ino != now.st_ino) {
      ::unlink(name.c_str());
      return kAccessDenied;  // the log under the name changed meanwhile
    }
    keep = std::move(name);
    return kOk;
  }
  return kOk;
}

// Forwards what a log no longer under its name receives past `offset` until
// nobody the run can see holds it for writing and nothing more arrives.
int ForwardUntilQuiet(int fd, const struct stat& st, std::int64_t offset, std::string_view dosName,
                      const std::string& host, std::string& keep) {
  Forwarder forward(fd, dosName, host, st, keep);
  int quiet = 0;
  for (int pauses = 0;; ++pauses) {
    bool grew = false;
    if (int e = forward.Drain(offset, grew)) return e;
    const bool held = WriterHolds(st.st_dev, st.st_ino);
    quiet = (held || grew) ? 0 : quiet + 1;
    if (quiet >= kQuietLooks || pauses >= kMostSettlePauses) break;
    PauseBetweenLooks();
  }
  return forward.Finish();
}

// Appends bytes [from, to) of one file to another, counted as block writes.
int AppendRange(int in, std::int64_t from, std::int64_t to, int out, std::string_view dosName) {
  char buf[16 * 1024];
  for (std::int64_t at = from; at < to;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(sizeof buf, to - at));
    std::size_t got = 0;
    if (int e = ReadAt(in, at, buf, want, got)) return e;
    if (got == 0) return kDiskReadError;
    if (int e = CountOperation(Op::WriteBlock, dosName)) return e;
    std::size_t put = 0;
    if (int e = WriteAll(out, buf, got, put, false)) return e;
    at += static_cast<std::int64_t>(got);
  }
  return kOk;
}

}  // namespace

int AppendToLog(int aside, const struct stat& asideStat, std::int64_t from, std::string_view dosName,
                const std::string& host, std::string& name) {
  Forwarder forward(aside, dosName, host, asideStat, name);
  std::int64_t offset = from;
  bool grew = false;
  if (int e = forward.Drain(offset, grew)) return e;
  return forward.Finish();
}

void RenameBack(const std::string& aside, const std::string& host) {
  if (::link(aside.c_str(), host.c_str()) == 0) {
    ::unlink(aside.c_str());
    return;
  }
  struct stat st;
  if (errno == EEXIST && lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
    ::rename(aside.c_str(), host.c_str());
}

int ReadAt(int fd, std::int64_t at, char* data, std::size_t want, std::size_t& got) {
  got = 0;
  while (got < want) {
    const ssize_t n = ::pread(fd, data + got, want - got, static_cast<off_t>(at) + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return kOk;
}

int SameBytes(int a, std::int64_t from, std::int64_t to, int b, std::int64_t at, bool& same) {
  same = false;
  char x[16 * 1024], y[16 * 1024];
  for (std::int64_t done = 0; done < to - from;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(sizeof x, to - from - done));
    std::size_t gotX = 0, gotY = 0;
    if (int e = ReadAt(a, from + done, x, want, gotX)) return e;
    if (int e = ReadAt(b, at + done, y, want, gotY)) return e;
    if (gotX != want || gotY != want || std::memcmp(x, y, want) != 0) return kOk;
    done += static_cast<std::int64_t>(want);
  }
  same = true;
  return kOk;
}

int PutBackAhead(int aside, const struct stat& asideStat, std::int64_t from, std::int64_t to, std::string_view dosName,
                 const std::string& host, bool* alreadyBack) {
  if (int e = CountOperation(Op::Open, dosName)) return e;
  NoteHostPath(host);
  std::string temp = NameBeside(host, kTempMark);
  std::vector<char> templ(temp.begin(), temp.end());
  templ.push_back('\0');
  const int out = mkostemp(templ.data(), O_CLOEXEC);
  if (out < 0) return OpenError(errno, host);
  temp.assign(templ.data());
  RememberTemporary(temp);
  auto finish = [&](int e, bool keep) {
    ::close(out);
    if (!keep) ::unlink(temp.c_str());
    ForgetTemporary(temp);
    return e;
  };
  if (int e = AppendRange(aside, from, to, out, dosName)) return finish(e, false);
  for (int tries = 0; tries < kMostPutBackTries; ++tries) {
    const int current = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (current < 0) {
      if (errno != ENOENT) return finish(OpenError(errno, host), false);
      if (int e = TakeOwnerAndMode(out, asideStat)) return finish(e, false);
      if (fsync(out) != 0) return finish(DosErrorFromErrno(errno, true), false);
      if (::link(temp.c_str(), host.c_str()) == 0) return finish(kOk, false);
      if (errno != EEXIST) return finish(DosErrorFromErrno(errno, true), false);
      continue;  // the board started a new log meanwhile
    }
    struct stat now;
    if (fstat(current, &now) != 0 || !S_ISREG(now.st_mode)) {
      ::close(current);
      return finish(kAccessDenied, false);
    }
    bool already = false;
    int e = SameBytes(aside, from, to, current, 0, already);
    if (e == kOk && !already) e = AppendRange(current, 0, now.st_size, out, dosName);
    if (e == kOk && !already) e = TakeOwnerAndMode(out, now);
    if (e != kOk || already) {
      ::close(current);
      if (alreadyBack != nullptr) *alreadyBack = already;
      return finish(e, false);
    }
    std::string keep;
    if (fsync(out) != 0) e = DosErrorFromErrno(errno, true);
    if (e == kOk) e = KeepReplaced(host, now, keep);
    if (e == kOk && ::rename(temp.c_str(), host.c_str()) != 0) e = DosErrorFromErrno(errno, true);
    if (e != kOk) {
      if (!keep.empty()) ::unlink(keep.c_str());
      ::close(current);
      return finish(e, false);
    }
    (void)finish(kOk, true);  // kOk: the new file holds the name now
    e = ForwardUntilQuiet(current, now, now.st_size, dosName, host, keep);
    ::close(current);
    // Everything forwarded: the replaced log's second name goes. After a
    // failure it stays, for the next run to settle.
    if (e == kOk && !keep.empty() && ::unlink(keep.c_str()) != 0) e = DosErrorFromErrno(errno, true);
    return e;
  }
  return finish(kAccessDenied, false);
}

}  // namespace verla::file
