// Taking a copied log away after its backup: renamed aside in one step,
// watched (through /proc/*/fd) until no writer holds it, the lines that
// arrived meanwhile forwarded to the log's name, then deleted.
#include "file/log_take_away.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <vector>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops_testing.h"
#include "file/host_file.h"
#include "file/operation_count.h"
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
        if (int e = CountOperation(Op::Open, dosName_)) return e;
        NoteHostPath(host_);
        out_ = ::open(host_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                      original_.st_mode & 07777);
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

}  // namespace

void SetPauseHook(std::function<void()> hook) { gPauseHook = std::move(hook); }

int TakeAwayCopiedLog(std::string_view dosName, const FileStamp& copied, LogTakeAway& outcome) {
  if (int e = CountOperation(Op::Erase, dosName)) return e;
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
  std::string aside = NameBeside(host, kLogAsideMark);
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

}  // namespace verla::file
