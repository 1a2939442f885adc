// Taking a copied log away after its backup: renamed aside in one step
// under a name that says what of it the backup holds, watched (through
// /proc/*/fd) until no writer holds it, the lines that arrived meanwhile
// put back at the log's name ahead of the new log's, then deleted; and the
// settling of what a stopped run left renamed aside.
#include "file/log_take_away.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops_testing.h"
#include "file/host_file.h"
#include "file/operation_count.h"
#include "file/ownership.h"
#include "file/stream_input.h"
#include "file/temporaries.h"
#include "stop/stop.h"

namespace verla::file {

namespace {

// Called before each pause of the log's deletion, in tests.
std::function<void()> gPauseHook;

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

// Whether /proc is mounted so that other users' processes are hidden from
// a run that is not root (hidepid=1, 2, invisible, noaccess, ptraceable).
bool OtherUsersHidden() {
  if (::geteuid() == 0) return false;
  FILE* mounts = std::fopen("/proc/self/mounts", "re");
  if (mounts == nullptr) return true;
  bool hidden = false;
  char line[4096];
  while (!hidden && std::fgets(line, sizeof line, mounts) != nullptr) {
    char device[256], dir[1024], type[64], options[2048];
    if (std::sscanf(line, "%255s %1023s %63s %2047s", device, dir, type, options) != 4) continue;
    if (std::strcmp(dir, "/proc") != 0 || std::strcmp(type, "proc") != 0) continue;
    const char* hide = std::strstr(options, "hidepid=");
    hidden = hide != nullptr && std::strncmp(hide, "hidepid=0", 9) != 0 && std::strncmp(hide, "hidepid=off", 11) != 0;
  }
  std::fclose(mounts);
  return hidden;
}

// Whether a process the run may not look into could hold a file open: one
// of another user whose descriptors only root may list, or that /proc does
// not show at all. WriterHolds cannot see such a writer.
bool SomeProcessUnseen() {
  if (OtherUsersHidden()) return true;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return true;
  const uid_t me = ::geteuid();
  bool unseen = false;
  while (!unseen) {
    dirent* e = ::readdir(proc);
    if (e == nullptr) break;
    if (!AllDigits(e->d_name)) continue;
    struct stat owner;
    if (::fstatat(::dirfd(proc), e->d_name, &owner, 0) != 0 || owner.st_uid == me) continue;
    const std::string path = std::string("/proc/") + e->d_name + "/fd";
    DIR* fds = ::opendir(path.c_str());
    if (fds == nullptr) {
      unseen = errno == EACCES;
      continue;
    }
    while (dirent* fe = ::readdir(fds)) {
      if (fe->d_name[0] == '.') continue;
      struct stat target;
      if (::fstatat(::dirfd(fds), fe->d_name, &target, 0) != 0 && errno == EACCES) {
        unseen = true;
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return unseen;
}

// Puts a log that was renamed aside back under its name. A new log started
// there meanwhile is replaced only while it is still empty; one that holds
// lines stays, and so does the renamed one beside it (the next run puts it
// back ahead of the new lines).
void PutBack(const std::string& aside, const std::string& host) {
  if (::link(aside.c_str(), host.c_str()) == 0) {
    ::unlink(aside.c_str());
    return;
  }
  struct stat st;
  if (errno == EEXIST && lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
    ::rename(aside.c_str(), host.c_str());
}

// Appends the bytes of a log from `from` on to the log's name.
class Forwarder {
 public:
  Forwarder(int aside, std::string_view dosName, const std::string& host, const struct stat& original)
      : aside_(aside), dosName_(dosName), host_(host), original_(original) {}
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
        if (int e = CountOperation(Op::Open, dosName_)) return e;
        NoteHostPath(host_);
        out_ = ::open(host_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, original_.st_mode & 0777);
        if (out_ < 0) return OpenError(errno, host_);
        if (fchown(out_, original_.st_uid, original_.st_gid) != 0) {
          // The new log stays the running user's.
        }
      }
      if (int e = CountOperation(Op::WriteBlock, dosName_)) return e;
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

// Forwards what a log no longer under its name receives past `offset` until
// nobody the run can see holds it for writing and nothing more arrives.
int ForwardUntilQuiet(int fd, const struct stat& st, std::int64_t offset, std::string_view dosName,
                      const std::string& host) {
  Forwarder forward(fd, dosName, host, st);
  int quiet = 0;
  for (int pauses = 0;; ++pauses) {
    bool grew = false;
    if (int e = forward.Drain(offset, grew)) return e;
    const bool held = WriterHolds(st.st_dev, st.st_ino);
    quiet = (held || grew) ? 0 : quiet + 1;
    if (quiet >= kQuietLooks || pauses >= kMostSettlePauses) break;
    RealPause();
  }
  return forward.Finish();
}

// Reads exactly `want` bytes at `at`, fewer only at the file's end.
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

// Whether bytes [from, to) of one file are those of another from `at` on.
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

// Tries to give the name to a new log before the board starts one.
constexpr int kMostPutBackTries = 50;

// Puts bytes [from, to) of a log renamed aside back at the log's name, ahead
// of whatever the board has written there since. A new file of those bytes,
// then of the log now under the name, takes the name in one step (a link
// while the name is free, a rename over the log otherwise); lines a node
// writes into the replaced log meanwhile are forwarded after them. A log
// that already begins with those bytes has them back (a run was stopped
// right after that step): nothing is done then.
int PutBackAhead(int aside, const struct stat& asideStat, std::int64_t from, std::int64_t to, std::string_view dosName,
                 const std::string& host, bool* alreadyBack = nullptr) {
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
    const int current = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (current < 0) {
      if (errno != ENOENT) return finish(OpenError(errno, host), false);
      if (fchmod(out, asideStat.st_mode & 0777) != 0 || fchown(out, asideStat.st_uid, asideStat.st_gid) != 0) {
        // The log stays the running user's, with the default mode.
      }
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
    if (e != kOk || already) {
      ::close(current);
      if (alreadyBack != nullptr) *alreadyBack = already;
      return finish(e, false);
    }
    if (fchmod(out, now.st_mode & 0777) != 0 || fchown(out, now.st_uid, now.st_gid) != 0) {
      // As above.
    }
    if (fsync(out) != 0 || ::rename(temp.c_str(), host.c_str()) != 0) {
      e = DosErrorFromErrno(errno, true);
      ::close(current);
      return finish(e, false);
    }
    finish(kOk, true);
    e = ForwardUntilQuiet(current, now, now.st_size, dosName, host);
    ::close(current);
    return e;
  }
  return finish(kAccessDenied, false);
}

// What the name of a log renamed aside records after the run's identity,
// so that a later run can settle it when this one did not finish:
// "+C+NAME": its first C bytes are the end of the backup NAME and the rest
// is nowhere else; "=X": its first X bytes are in a backup or back in the
// log, and it is kept only to see whether a writer the run could not look
// at adds to it. Names of earlier versions record neither.
constexpr char kInBackupMark = '+';
constexpr char kAccountedMark = '=';
constexpr std::size_t kRandomLength = 6;  // the XXXXXX of mkostemp

struct AsideName {
  long pid = 0;
  std::string start;
  char kind = 0;  // kInBackupMark, kAccountedMark or 0 (not recorded)
  std::int64_t bytes = 0;
  std::string backup;
};

bool ParseCount(std::string_view text, std::int64_t& value) {
  if (!AllDigits(text) || text.size() > 18) return false;
  value = std::stoll(std::string(text));
  return true;
}

// A name beside the log (base) that a run renamed it to; false for others.
bool ParseAsideName(std::string_view name, const std::string& base, AsideName& out) {
  const std::string lead = "." + base + kLogAsideMark;
  if (!name.starts_with(lead)) return false;
  std::string_view rest = name.substr(lead.size());
  const auto dot = rest.find('.');
  const auto dash = rest.find('-');
  if (dot == std::string_view::npos || dash == std::string_view::npos || dash < dot) return false;
  const std::string_view pid = rest.substr(0, dot), start = rest.substr(dot + 1, dash - dot - 1);
  if (!AllDigits(pid) || pid.size() > 9 || !AllDigits(start)) return false;
  rest.remove_prefix(dash + 1);
  if (rest.size() < kRandomLength) return false;
  for (char c : rest.substr(0, kRandomLength))
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
  rest.remove_prefix(kRandomLength);
  out.pid = std::stol(std::string(pid));
  out.start.assign(start);
  out.kind = rest.empty() ? 0 : rest.front();
  if (out.kind == kAccountedMark) return ParseCount(rest.substr(1), out.bytes);
  if (out.kind != kInBackupMark) return rest.empty();
  rest.remove_prefix(1);
  const auto plus = rest.find(kInBackupMark);
  if (plus == std::string_view::npos || !ParseCount(rest.substr(0, plus), out.bytes)) return false;
  out.backup.assign(rest.substr(plus + 1));
  return !out.backup.empty();
}

// Whether the backup of that name ends with the first `count` bytes of the
// log set aside.
bool BackupEndsWith(const std::string& backupDosName, int aside, std::int64_t count) {
  std::string backupHost;
  if (ResolveDosPath(backupDosName, backupHost) != kOk) return false;
  const int fd = ::open(backupHost.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool same = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= count &&
      SameBytes(aside, 0, count, fd, st.st_size - count, same) != kOk)
    same = false;
  ::close(fd);
  return same;
}

}  // namespace

void SetPauseHook(std::function<void()> hook) { gPauseHook = std::move(hook); }

int TakeAwayCopiedLog(std::string_view dosName, const FileStamp& copied, std::string_view backupName,
                      LogTakeAway& outcome) {
  if (int e = CountOperation(Op::Erase, dosName)) return e;
  outcome = LogTakeAway::Changed;
  if (dosName.empty()) return kFileNotFound;
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  // Every step to the log's directory is checked once and held open: the
  // log is renamed, put back and deleted in that very directory.
  PinnedPlace place;
  if (int e = PinForWriting(host, false, place)) return e;
  host = place.path();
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
  // The name says which backup holds how much of it, for a later run to
  // settle it should this one be stopped before it is done.
  const std::string record = kInBackupMark + std::to_string(copied.size) + kInBackupMark + std::string(backupName);
  std::string aside = NameBeside(host, kLogAsideMark) + record;
  std::vector<char> templ(aside.begin(), aside.end());
  templ.push_back('\0');
  const int placeholder = mkostemps(templ.data(), static_cast<int>(record.size()), O_CLOEXEC);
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
  for (int looks = 0;
       looks < kAppendUnderWayLooks && now.st_size == copied.size && modifiedNs(now) != copied.modifiedNs; ++looks) {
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
  // What arrived past the copied length then goes back to the log's name,
  // ahead of the lines the new log has had since.
  std::int64_t size = now.st_size;
  for (int pauses = 0, quiet = 0;; ++pauses) {
    struct stat look;
    if (fstat(fd, &look) != 0) break;
    const bool grew = look.st_size != size;
    size = look.st_size;
    quiet = (grew || WriterHolds(now.st_dev, now.st_ino)) ? 0 : quiet + 1;
    if (quiet >= kQuietLooks || pauses >= kMostSettlePauses) break;
    RealPause();
  }
  if (size > copied.size) {
    if (int e = PutBackAhead(fd, now, copied.size, size, dosName, host)) {
      // The renamed log keeps every byte, under a name that says what of it
      // the backup holds: the next run puts the rest back.
      ::close(fd);
      return e;
    }
  }
  ::close(fd);
  outcome = LogTakeAway::Deleted;
  // A writer the run could not look at may go on writing into the renamed
  // log: it is kept, its name saying how much of it is accounted for, until
  // the next run has seen whether it grew.
  if (SomeProcessUnseen()) {
    const std::string kept = aside.substr(0, aside.size() - record.size()) + kAccountedMark + std::to_string(size);
    if (::rename(aside.c_str(), kept.c_str()) != 0) return DosErrorFromErrno(errno, true);
    return kOk;
  }
  if (::unlink(aside.c_str()) != 0) return OpenError(errno, aside);
  return kOk;
}

namespace {

// Settles one log renamed aside by a run that has ended.
int SettleAside(const std::string& path, const AsideName& name, std::string_view todaysBackup, std::string_view dosName,
                const std::string& host, SettledAside& settled) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kOk : OpenError(errno, path);
  struct stat st, atName;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kOk;
  }
  // Accounted for: bytes in the backup, or already back in the log.
  std::int64_t accounted = 0;
  const bool linkedBack = lstat(host.c_str(), &atName) == 0 && atName.st_dev == st.st_dev && atName.st_ino == st.st_ino;
  if (linkedBack) {
    accounted = st.st_size;
  } else if (name.kind == kAccountedMark) {
    accounted = std::min<std::int64_t>(name.bytes, st.st_size);
  } else {
    // A name that records nothing is held against today's backup, whole.
    const std::int64_t inBackup = name.kind == kInBackupMark ? name.bytes : st.st_size;
    const std::string backup = name.kind == kInBackupMark ? name.backup : std::string(todaysBackup);
    if (inBackup <= st.st_size && (inBackup == 0 || BackupEndsWith(backup, fd, inBackup))) accounted = inBackup;
  }
  bool alreadyBack = accounted >= st.st_size;
  if (!alreadyBack) {
    if (int e = PutBackAhead(fd, st, accounted, st.st_size, dosName, host, &alreadyBack)) {
      ::close(fd);
      return e;
    }
  }
  if (alreadyBack) {
    ++settled.removed;
  } else {
    ++settled.putBack;
    settled.bytesPutBack += st.st_size - accounted;
  }
  ::close(fd);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return OpenError(errno, path);
  return kOk;
}

}  // namespace

int SettleSetAsideLogs(std::string_view dosName, std::string_view todaysBackup, SettledAside& settled) {
  settled = {};
  if (dosName.empty()) return kOk;
  std::string host;
  if (ResolveDosPath(dosName, host) != kOk) return kOk;  // the scan tells of a log it cannot reach
  // Settled in the very directory whose every step was checked; a log
  // reached through another user's link is not touched here.
  PinnedPlace place;
  if (PinForWriting(host, false, place) != kOk) return kOk;
  host = place.path();
  const std::string dir = DirectoryOf(host), base = BaseOf(host);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return kOk;
  std::vector<std::pair<AsideName, std::string>> found;
  while (dirent* e = ::readdir(d)) {
    AsideName name;
    if (!ParseAsideName(e->d_name, base, name) || !ProcessGone(name.pid, name.start)) continue;
    found.emplace_back(std::move(name), e->d_name);
  }
  ::closedir(d);
  if (found.empty()) return kOk;
  // Each goes back ahead of what the log holds, so the newest goes first and
  // the lines end up in the order they came.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first.start.size() != b.first.start.size()) return a.first.start.size() > b.first.start.size();
    return a.first.start != b.first.start ? a.first.start > b.first.start : a.first.pid > b.first.pid;
  });
  RemoveStaleIn(dir);  // a stopped put-back's temporary file
  const std::string prefix = dir == "/" ? std::string("/") : dir + "/";
  for (const auto& [name, file] : found) {
    if (int e = CountOperation(Op::Erase, dosName)) return e;
    if (int e = SettleAside(prefix + file, name, todaysBackup, dosName, host, settled)) return e;
  }
  return kOk;
}

}  // namespace verla::file
