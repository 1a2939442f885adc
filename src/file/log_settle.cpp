// Settling the logs that stopped runs left renamed aside beside the log:
// removed when their backup or the log holds their bytes, otherwise put
// back ahead of the board's new lines.
#include "file/log_settle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "file/aside_names.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/host_file.h"
#include "file/log_put_back.h"
#include "file/operation_count.h"
#include "file/ownership.h"
#include "file/temporaries.h"

namespace verla::file {

namespace {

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
