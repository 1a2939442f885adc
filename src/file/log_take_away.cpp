// Taking a copied log away after its backup: renamed aside in one step
// under a name that says what of it the backup holds, watched until no
// writer holds it, the lines that arrived meanwhile put back at the log's
// name ahead of the new log's, then deleted.
#include "file/log_take_away.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "file/aside_names.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/host_file.h"
#include "file/log_put_back.h"
#include "file/operation_count.h"
#include "file/ownership.h"
#include "file/temporaries.h"
#include "file/writer_watch.h"
#include "stop/stop.h"

namespace verla::file {

namespace {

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

std::int64_t ModifiedNs(const struct stat& of) {
  return static_cast<std::int64_t>(of.st_mtim.tv_sec) * 1000000000 + of.st_mtim.tv_nsec;
}

}  // namespace

int TakeAwayCopiedLog(std::string_view dosName, const FileStamp& copied, std::string_view backupName,
                      std::int64_t backupEnd, LogTakeAway& outcome) {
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
    PauseBetweenLooks();
  }

  // A unique name beside the log, then the log renamed over it in one step.
  // The name says which backup holds how much of it, for a later run to
  // settle it should this one be stopped before it is done.
  const std::string record = InBackupRecord(copied.size, backupEnd, backupName);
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

  const int fd = ::open(aside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat now;
  if (fd < 0 || fstat(fd, &now) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    RenameBack(aside, host);
    return DosErrorFromErrno(err);
  }
  // The log renamed must be the one copied, and only appended to since.
  // A write stamps the file's time before it extends the file, so an append
  // under way can show a new time at the old size for a moment: the size is
  // looked at again for a while before a log of the same size counts as
  // rewritten.
  for (int looks = 0;
       looks < kAppendUnderWayLooks && now.st_size == copied.size && ModifiedNs(now) != copied.modifiedNs; ++looks) {
    PauseBetweenLooks();
    if (fstat(fd, &now) != 0) break;
  }
  if (now.st_dev != copied.device || now.st_ino != copied.inode || now.st_size < copied.size ||
      (now.st_size == copied.size && ModifiedNs(now) != copied.modifiedNs)) {
    ::close(fd);
    RenameBack(aside, host);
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
    PauseBetweenLooks();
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
    outcome = LogTakeAway::KeptAside;
    const std::string kept = AccountedName(aside, record.size(), size);
    if (::rename(aside.c_str(), kept.c_str()) != 0) return DosErrorFromErrno(errno, true);
    return kOk;
  }
  if (::unlink(aside.c_str()) != 0) return OpenError(errno, aside);
  return kOk;
}

}  // namespace verla::file
