// The note of a backup's copy under way (see copy_record.h).
#include "file/copy_record.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_state.h"
#include "file/host_file.h"
#include "file/operation_count.h"
#include "file/ownership.h"
#include "file/temporaries.h"
#include "stop/stop.h"

namespace verla::file {

namespace {

constexpr const char* kRecordMark = ".verla-copy";
constexpr std::size_t kMostRecord = 128;

// The backup's directory, pinned, and the record's name in it; hostPath,
// when asked for, is the record's path as the host names it.
int RecordPlace(std::string_view backupName, PinnedPlace& place, std::string& record, std::string* hostPath = nullptr) {
  std::string host;
  if (int e = ResolveDosPath(backupName, host)) return e;
  if (int e = PinForWriting(host, false, place)) return e;
  record = "." + place.name() + kRecordMark;
  if (hostPath != nullptr) {
    const std::string dir = DirectoryOf(host);
    *hostPath = (dir == "/" ? std::string("/") : dir + "/") + record;
  }
  return kOk;
}

std::string Text(const CopyRecord& r) {
  return std::to_string(r.backupSize) + " " + std::to_string(r.device) + " " + std::to_string(r.inode) + " " +
         std::to_string(r.bornNs) + "\n";
}

bool Parse(const std::string& text, CopyRecord& r) {
  long long size = 0, born = 0;
  unsigned long long dev = 0, ino = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%lld %llu %llu %lld\n%n", &size, &dev, &ino, &born, &used) != 4) return false;
  if (static_cast<std::size_t>(used) != text.size() || size < 0 || born < 0) return false;
  r = {size, dev, ino, born};
  return Text(r) == text;  // one spelling only
}

// The directory's entries flushed to the disk: the record made or gone
// outlives a crash of the system.
int SyncDirectory(const PinnedPlace& place) {
  const int fd = ::openat(place.directory(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, true);
  const int e = fsync(fd) != 0 ? DosErrorFromErrno(errno, true) : kOk;
  ::close(fd);
  return e;
}

// The record a stop removes, by its path (no descriptor is held for it).
// Written outside a signal handler only, read by the cleanup.
struct RecordOnStop {
  volatile std::sig_atomic_t armed = 0;
  bool known = false;
  char path[PATH_MAX] = {};
};
RecordOnStop gCopyRecordOnStop;

void RemoveRecordOnStop() {
  if (gCopyRecordOnStop.armed == 0) return;
  gCopyRecordOnStop.armed = 0;
  // Best effort on the way out: a record left is one the next run reads
  // rightly (the backup it describes is unchanged).
  (void)::unlink(gCopyRecordOnStop.path);
}

void ForgetRecordOnStop() {
  gCopyRecordOnStop.armed = 0;
  gCopyRecordOnStop.known = false;
}

// The record just written, at path, is removed by a stop from now on.
void ArmRecordOnStop(const std::string& path) {
  ForgetRecordOnStop();
  if (path.size() >= PATH_MAX) return;
  std::memcpy(gCopyRecordOnStop.path, path.c_str(), path.size() + 1);
  gCopyRecordOnStop.known = true;
  stop::AddCleanup(&RemoveRecordOnStop);
  gCopyRecordOnStop.armed = 1;
}

// A record the directory does not let this user make, replace or remove,
// or a directory at the record's name (another user's, on a shared drive),
// which no record replaces and which is none.
bool Refused(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == EISDIR || err == ENOTEMPTY || err == EEXIST;
}

}  // namespace

void KeepCopyRecordOnStop() { gCopyRecordOnStop.armed = 0; }

void RemoveCopyRecordOnStop() {
  if (gCopyRecordOnStop.known) gCopyRecordOnStop.armed = 1;
}

int LogIdentity(File& log, CopyRecord& identity) {
  const FileState& f = StateOf(log);
  if (!f.IsOpen()) return kFileNotOpen;
  struct statx sx;
  if (statx(f.fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return DosErrorFromErrno(errno);
  identity.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  identity.inode = sx.stx_ino;
  identity.bornNs = (sx.stx_mask & STATX_BTIME) != 0
                        ? static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec
                        : 0;
  return kOk;
}

int WriteCopyRecord(std::string_view backupName, const CopyRecord& record) {
  ForgetRecordOnStop();  // an earlier log's record is no longer this stop's to remove
  if (int e = CountOperation(Op::Create, backupName)) return e;
  PinnedPlace place;
  std::string name, hostPath;
  // A place that cannot be reached takes no record; the backup's create
  // then says what is wrong with it.
  if (RecordPlace(backupName, place, name, &hostPath) != kOk) return kOk;
  const std::string dir = DirectoryOf(place.path());
  std::string temp = NameBeside(dir + "/" + name, kTempMark);
  std::vector<char> templ(temp.begin(), temp.end());
  templ.push_back('\0');
  const int fd = mkostemp(templ.data(), O_CLOEXEC);  // 0600
  if (fd < 0) return Refused(errno) ? kOk : DosErrorFromErrno(errno, true);
  temp.assign(templ.data());
  RememberTemporary(temp);
  const std::string text = Text(record);
  int e = kOk;
  errno = 0;
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0)
    e = DosErrorFromErrno(errno == 0 ? ENOSPC : errno, true);
  ::close(fd);
  bool refused = false;
  if (e == kOk && ::renameat(place.directory(), BaseOf(temp).c_str(), place.directory(), name.c_str()) != 0) {
    refused = Refused(errno);  // another user's file of the record's name, on a shared drive
    e = refused ? kOk : DosErrorFromErrno(errno, true);
  }
  if (e != kOk || refused) ::unlink(temp.c_str());
  ForgetTemporary(temp);
  if (e != kOk || refused) return e;
  e = SyncDirectory(place);
  ArmRecordOnStop(hostPath);
  return e;
}

int ReadCopyRecord(std::string_view backupName, bool& found, CopyRecord& record) {
  found = false;
  if (int e = CountOperation(Op::Open, backupName)) return e;
  PinnedPlace place;
  std::string name;
  // A place that cannot be reached holds no record; the backup's own open
  // or create then says what is wrong with it.
  if (RecordPlace(backupName, place, name) != kOk) return kOk;
  const int fd = ::openat(place.directory(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kOk;  // none, or a link: nothing to go by
  struct stat st;
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
      (st.st_mode & 077) == 0 && st.st_size > 0 && static_cast<std::size_t>(st.st_size) <= kMostRecord) {
    text.resize(static_cast<std::size_t>(st.st_size));
    if (::pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) text.clear();
  }
  ::close(fd);
  found = !text.empty() && Parse(text, record);
  return kOk;
}

int RemoveCopyRecord(std::string_view backupName) {
  ForgetRecordOnStop();
  if (int e = CountOperation(Op::Erase, backupName)) return e;
  PinnedPlace place;
  std::string name;
  if (int e = RecordPlace(backupName, place, name)) return e;
  // One the directory does not let this user remove stays: it names a log
  // that is gone from its name.
  if (::unlinkat(place.directory(), name.c_str(), 0) != 0 && errno != ENOENT && !Refused(errno))
    return DosErrorFromErrno(errno, true);
  return SyncDirectory(place);
}

}  // namespace verla::file
