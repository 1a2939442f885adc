// Settling the logs that stopped runs left renamed aside beside the log:
// removed when their backup or the log holds their bytes, otherwise put
// back ahead of the board's new lines.
#include "file/log_settle.h"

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
#include "file/listing.h"
#include "file/log_put_back.h"
#include "file/operation_count.h"
#include "file/ownership.h"
#include "file/temporaries.h"
#include "file/writer_watch.h"

namespace verla::file {

namespace {

// Whose leftover a run takes in: its own, or that of a user who may write
// the log anyway, the log's owner (a log renamed aside keeps its owner, so
// the log of a node that runs as another user is left as that user's) or
// the owner of the folder. A file any other user planted there is not.
bool TakenIn(const struct stat& leftover, int dir, const std::string& host) {
  if (leftover.st_uid == ::geteuid()) return true;
  struct stat folder;
  if (::fstat(dir, &folder) == 0 && leftover.st_uid == folder.st_uid) return true;
  struct stat log;
  const std::string base = host.substr(host.rfind('/') + 1);
  return ::fstatat(dir, base.c_str(), &log, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(log.st_mode) &&
         leftover.st_uid == log.st_uid;
}

// Clean looks in a row, a pause apart, before a file counts as settled:
// no writer seen and the same size at each.
constexpr int kQuietLooks = 3;

// Whether the backup of that name holds the first `count` bytes of the log
// set aside, ending at its byte `end` (-1: at its end). The backup is
// reached as every read reaches a file, and only a regular file is read.
bool BackupHolds(const std::string& backupDosName, int aside, std::int64_t count, std::int64_t end) {
  std::string backupHost;
  if (ResolveDosPath(backupDosName, backupHost) != kOk) return false;
  PinnedPlace place;
  if (PinForWriting(backupHost, true, place) != kOk) return false;
  const int fd = ::open(place.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool same = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (end < 0) end = st.st_size;
    if (st.st_size >= end && end >= count && SameBytes(aside, 0, count, fd, end - count, same) != kOk) same = false;
  }
  ::close(fd);
  return same;
}

// Whether a file no writer holds keeps its size through a few looks.
bool Quiet(int fd, const struct stat& st) {
  for (int look = 0; look < kQuietLooks; ++look) {
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_size != st.st_size || WriterHolds(st.st_dev, st.st_ino)) return false;
    PauseBetweenLooks();
  }
  return true;
}

// What of a log set aside its backup or the log already holds.
std::int64_t Accounted(int fd, const struct stat& st, const AsideName& name, std::string_view todaysBackup,
                       const std::function<bool(std::string_view)>& ownBackupName, const std::string& host) {
  struct stat atName;
  if (lstat(host.c_str(), &atName) == 0 && atName.st_dev == st.st_dev && atName.st_ino == st.st_ino)
    return st.st_size;  // linked back as the log by a run stopped right after
  if (name.kind == kAccountedMark) return std::min<std::int64_t>(name.bytes, st.st_size);
  // A name that records no backup, or one the program does not make, is
  // held against today's backup, whole.
  const bool recorded = name.kind == kInBackupMark && ownBackupName(name.backup);
  const std::int64_t inBackup = recorded ? name.bytes : st.st_size;
  const std::string backup = recorded ? name.backup : std::string(todaysBackup);
  const std::int64_t end = recorded ? name.backupEnd : -1;
  if (inBackup <= st.st_size && (inBackup == 0 || BackupHolds(backup, fd, inBackup, end))) return inBackup;
  return 0;
}

// Settles one log renamed aside by a run that has ended.
int SettleAside(int dir, const std::string& file, const AsideName& name, std::string_view todaysBackup,
                const std::function<bool(std::string_view)>& ownBackupName, std::string_view dosName,
                const std::string& host, SettledAside& settled) {
  const int fd = ::openat(dir, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return kOk;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TakenIn(st, dir, host)) {
    if (fd >= 0) ::close(fd);
    settled.leftAlone.push_back(file);
    return kOk;
  }
  if (!Quiet(fd, st)) {
    ::close(fd);
    ++settled.held;
    return kOk;
  }
  // A second name of a log that lines went back ahead of: what a writer
  // added to it since belongs at the log's end.
  if (name.kind == kReplacedMark) {
    const std::int64_t inLog = std::min<std::int64_t>(name.bytes, st.st_size);
    // Its record follows what goes, so a run stopped meanwhile leaves the
    // rest for the next one and nothing twice.
    std::string path = DirectoryOf(host) + "/" + file;
    if (inLog < st.st_size) {
      if (int e = AppendToLog(fd, st, inLog, dosName, host, path)) {
        ::close(fd);
        return e;
      }
    }
    ::close(fd);
    if (::unlinkat(dir, BaseOf(path).c_str(), 0) != 0 && errno != ENOENT) return DosErrorFromErrno(errno, true);
    if (inLog < st.st_size) {
      ++settled.putBack;
      settled.bytesPutBack += st.st_size - inLog;
    } else {
      ++settled.removed;
    }
    return kOk;
  }
  const std::int64_t accounted = Accounted(fd, st, name, todaysBackup, ownBackupName, host);
  bool alreadyBack = accounted >= st.st_size;
  if (!alreadyBack) {
    if (int e = PutBackAhead(fd, st, accounted, st.st_size, dosName, host, &alreadyBack)) {
      ::close(fd);
      return e;
    }
  }
  // The name goes first, so no one opens the file by it again; what a
  // writer the run could not see added meanwhile is then still in hand.
  if (::unlinkat(dir, file.c_str(), 0) != 0 && errno != ENOENT) {
    const int err = errno;
    ::close(fd);
    return DosErrorFromErrno(err, true);
  }
  // (A file that is the log itself, linked back, grows as the log.)
  struct stat after, atName;
  std::int64_t late = 0;
  const bool isTheLog = lstat(host.c_str(), &atName) == 0 && atName.st_dev == st.st_dev && atName.st_ino == st.st_ino;
  if (!isTheLog && fstat(fd, &after) == 0 && after.st_size > st.st_size) {
    if (int e = PutBackAhead(fd, after, st.st_size, after.st_size, dosName, host)) {
      ::close(fd);
      return e;
    }
    late = after.st_size - st.st_size;
  }
  ::close(fd);
  const bool kept = name.kind == kAccountedMark;
  if (alreadyBack && late == 0) {
    ++settled.removed;
    settled.keptRemoved += kept ? 1 : 0;
  } else {
    const std::int64_t bytes = (alreadyBack ? 0 : st.st_size - accounted) + late;
    ++settled.putBack;
    settled.bytesPutBack += bytes;
    if (kept) {
      ++settled.keptPutBack;
      settled.keptBytesPutBack += bytes;
    }
  }
  return kOk;
}

// A second name left by a run stopped while it forwarded bytes [X, Y) of it
// ("~X~Y~S~I") is renamed to what the log holds: "~Y" when the log is still
// the file it went to and has those bytes at its byte S, where the write put
// them, "~X" otherwise (the write had not been made, or the log is another
// file now). Only a regular file the run takes in is looked at; others stay
// for the settling to name.
int SettleForwarding(int dir, std::string& file, AsideName& name, std::string_view dosName, const std::string& host) {
  const int fd = ::openat(dir, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return kOk;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TakenIn(st, dir, host)) {
    ::close(fd);
    return kOk;
  }
  std::int64_t inLog = name.bytes;
  const int log = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (log >= 0) {
    struct stat at;
    bool there = false;
    if (fstat(log, &at) == 0 && S_ISREG(at.st_mode) && at.st_ino == name.forwardInode &&
        SameBytes(fd, name.bytes, name.forwardEnd, log, name.forwardAt, there) == kOk && there)
      inLog = name.forwardEnd;
    ::close(log);
  }
  ::close(fd);
  // The record is the name's last four counts.
  std::size_t record = file.size();
  for (int marks = 0; marks < 4; ++marks) record = file.rfind(kReplacedMark, record - 1);
  const std::string settledName = file.substr(0, record) + kReplacedMark + std::to_string(inLog);
  if (int e = CountOperation(Op::Erase, dosName)) return e;
  if (::renameat(dir, file.c_str(), dir, settledName.c_str()) != 0) return DosErrorFromErrno(errno, true);
  file = settledName;
  name.bytes = inLog;
  name.forwardEnd = -1;
  return kOk;
}

}  // namespace

namespace {

// The leftovers of runs that have ended beside the log, found in the very
// directory whose every step was checked (open in place). False when the
// log's directory cannot be reached that way.
bool FindAside(std::string_view dosName, PinnedPlace& place, std::string& host,
               std::vector<std::pair<AsideName, std::string>>& found) {
  found.clear();
  if (dosName.empty() || ResolveDosPath(dosName, host) != kOk) return false;
  if (PinForWriting(host, false, place) != kOk) return false;
  host = place.path();
  const std::string base = BaseOf(host);
  return ForEachName(place.directory(), ".", [&](int, const char* file) {
    AsideName name;
    if (!ParseAsideName(file, base, name) || !ProcessGone(name.pid, name.start)) return;
    found.emplace_back(std::move(name), file);
  });
}

}  // namespace

bool AsideLogsWaiting(std::string_view dosName) {
  PinnedPlace place;
  std::string host;
  std::vector<std::pair<AsideName, std::string>> found;
  if (!FindAside(dosName, place, host, found)) return false;
  for (const auto& [name, file] : found) {
    struct stat st;
    if (fstatat(place.directory(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        TakenIn(st, place.directory(), host))
      return true;
  }
  return false;
}

int SettleSetAsideLogs(std::string_view dosName, std::string_view todaysBackup,
                       const std::function<bool(std::string_view)>& ownBackupName, SettledAside& settled) {
  settled = {};
  // A log the run cannot reach in that way is not touched here (the scan
  // tells of a log it cannot reach).
  PinnedPlace place;
  std::string host;
  std::vector<std::pair<AsideName, std::string>> found;
  if (!FindAside(dosName, place, host, found)) return kOk;
  const std::string dir = DirectoryOf(host);
  if (found.empty()) return kOk;
  // Settling takes as many files at once as it ever did.
  LetGoOfWalkedDirectory();
  // Each goes back ahead of what the log holds, so the newest goes first and
  // the lines end up in the order they came.
  // Logs kept for a writer the run could not see come after the logs taken
  // away, and the second names of logs replaced while lines went back come
  // last (their lines go to the log's end): whether a log taken away already
  // has its lines back is told by the log beginning with them, and lines put
  // ahead of it would hide that.
  const auto rank = [](const AsideName& n) { return n.kind == kReplacedMark ? 2 : n.kind == kAccountedMark ? 1 : 0; };
  std::sort(found.begin(), found.end(), [&rank](const auto& a, const auto& b) {
    if (rank(a.first) != rank(b.first)) return rank(a.first) < rank(b.first);
    if (a.first.start.size() != b.first.start.size()) return a.first.start.size() > b.first.start.size();
    return a.first.start != b.first.start ? a.first.start > b.first.start : a.first.pid > b.first.pid;
  });
  RemoveStaleIn(dir);  // a stopped put-back's temporary file
  // A forwarding a run was stopped in is told from the log as it was left,
  // before anything here changes the log.
  for (auto& [name, file] : found) {
    if (name.kind != kReplacedMark || name.forwardEnd < 0) continue;
    if (int e = SettleForwarding(place.directory(), file, name, dosName, host)) return e;
  }
  // A leftover that is the log itself (the second name a stopped run gave
  // the log just before it would have replaced it, or a log linked back
  // under its name) holds nothing the log does not. Its name goes before
  // any lines go back: that replaces the log, and the leftover would then
  // look like a log whose lines past its record were not yet back.
  struct stat log;
  if (lstat(host.c_str(), &log) == 0 && S_ISREG(log.st_mode)) {
    const auto isTheLog = [&](const auto& leftover) {
      struct stat st;
      return fstatat(place.directory(), leftover.second.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(st.st_mode) && st.st_dev == log.st_dev && st.st_ino == log.st_ino &&
             TakenIn(st, place.directory(), host);
    };
    for (auto it = found.begin(); it != found.end();) {
      if (!isTheLog(*it)) {
        ++it;
        continue;
      }
      if (int e = CountOperation(Op::Erase, dosName)) return e;
      if (::unlinkat(place.directory(), it->second.c_str(), 0) != 0 && errno != ENOENT)
        return DosErrorFromErrno(errno, true);
      ++settled.removed;
      it = found.erase(it);
    }
  }
  for (const auto& [name, file] : found) {
    if (int e = CountOperation(Op::Erase, dosName)) return e;
    if (int e = SettleAside(place.directory(), file, name, todaysBackup, ownBackupName, dosName, host, settled))
      return e;
  }
  return kOk;
}

}  // namespace verla::file
