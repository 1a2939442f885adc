// Writing files: text and blocks to their file, a replacement through a
// temporary file beside its target (or, where the directory takes no new
// file, in place without losing the old contents on a failure), and Close,
// which commits a replacement.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "file/host_file.h"
#include "file/operation_count.h"
#include "file/ownership.h"
#include "file/stream_input.h"
#include "file/temporaries.h"

namespace verla::file {

namespace {

constexpr std::size_t kWriteBuffer = 16 * 1024;

// ---- Writing a target in place ----

// Puts back the target's old length when none of the new bytes has reached
// it yet (a reservation may have lengthened it).
void UndoReservation(FileState& f) {
  if (!f.inPlace || f.overwritten) return;
  // A failure leaves nothing more to do: the old bytes themselves are
  // untouched, only the reserved length may stay.
  const int cut = ::ftruncate(f.fd, static_cast<off_t>(f.oldSize));
  (void)cut;
}

// Makes sure the first `length` bytes of the target have their space on the
// disk, before they are overwritten.
int Reserve(FileState& f, std::int64_t length) {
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
int StoreInPlace(FileState& f, const char* data, std::size_t count, std::size_t& put) {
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
int Store(FileState& f, const char* data, std::size_t count, std::size_t& put) {
  if (f.inPlace) return StoreInPlace(f, data, count, put);
  return WriteAll(f.fd, data, count, put, f.isStream);
}

int FlushPending(FileState& f) {
  if (f.pending.empty()) return kOk;
  if (GoesToScreen(f)) {
    SendToScreen(f.pending);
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
bool HoldsUntilClose(const FileState& f) { return f.inPlace && f.reserved < 0; }

// f, emptied, now writes the file of that name through fd, which it owns.
void StartWriting(FileState& f, int fd, const std::string& target) {
  Reset(f);
  f.fd = fd;
  f.ownsFd = true;
  f.writing = true;
  f.hostPath = target;
}

// Opens an existing target for writing in place. Nothing of it changes here:
// a known length has its space reserved at once (a failure leaves the target
// as it was, error 101); otherwise the bytes wait for Close.
int OpenInPlace(FileState& f, const std::string& target, std::int64_t expectedSize) {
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

// What a copy may give at most: the permission bits of the file it copies,
// the group's only to that file's group.
struct CopyLimit {
  mode_t most = 07777;
  bool ofGroup = false;  // the group bits hold only for `group`
  gid_t group = 0;
};

int StartReplacement(FileState& f, std::string_view dosName, std::int64_t expectedSize, const CopyLimit& limit) {
  mode_t most = limit.most;
  if (dosName.empty()) return OpenHost(f, dosName, O_WRONLY, true);
  if (f.IsOpen()) return kAccessDenied;
  std::string host;
  if (int e = ResolveDosPath(dosName, host)) return e;
  // Every step to the target's directory is checked once and held open to
  // the rename: the target is reached through it (place.path()).
  PinnedPlace place;
  if (int e = PinForWriting(host, true, place)) return e;
  const std::string& target = place.path();
  const int dir = place.directory();
  const std::string& name = place.name();

  struct stat st;
  const bool exists = fstatat(dir, name.c_str(), &st, 0) == 0;
  if (exists && S_ISDIR(st.st_mode)) return kAccessDenied;
  // DOS's read-only attribute (ReadOnlyFileAt) read from the look just taken.
  const bool readOnly = exists && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
  if (exists && (readOnly || faccessat(dir, name.c_str(), W_OK, 0) != 0)) return kAccessDenied;
  // A pipe or a device is written into: renaming a file over it would
  // replace the node itself.
  if (exists && !S_ISREG(st.st_mode)) {
    const int e = OpenPinned(f, dir, name, place.shown(), O_WRONLY | O_TRUNC, true);
    if (e == kOk) f.hostPath = place.shown();
    return e;
  }

  RemoveStaleIn(dir);
  std::string temp = NameBeside(target, kTempMark);
  const int fd = MakeTemporaryAt(dir, temp);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return MissingError(target);
    // The directory takes no new file; a writable target is written in place.
    if (exists && err != EMFILE && err != ENFILE) {
      int e = OpenInPlace(f, target, expectedSize);
      // Narrowed before the first new byte is written.
      if (limit.ofGroup && st.st_gid != limit.group) most &= ~static_cast<mode_t>(070);
      if (e == kOk && (st.st_mode & 07777 & ~most) != 0 && fchmod(f.fd, st.st_mode & 07777 & most) != 0) {
        e = DosErrorFromErrno(errno);
        UndoReservation(f);
        ::close(f.fd);
        Reset(f);
      }
      if (e == kOk) f.hostPath = place.shown();
      return e;
    }
    return DosErrorFromErrno(err);
  }
  // The file ends with the group it was made with or the old file's: the
  // source's group bits go to another group in neither.
  struct stat made;
  if (limit.ofGroup && (fstat(fd, &made) != 0 || made.st_gid != limit.group || (exists && st.st_gid != limit.group)))
    most &= ~static_cast<mode_t>(070);
  struct stat limited = st;
  limited.st_mode &= ~(07777 & ~most);
  if (const int e = exists ? TakeOwnerAndMode(fd, limited) : TakeNewFileMode(fd, most)) {
    ::close(fd);
    ::unlink(temp.c_str());
    return e;
  }
  StartWriting(f, fd, place.shown());
  f.tempPath = temp;
  f.renameTo = target;
  f.pinnedDir = place.Release();
  RememberTemporary(temp);
  return kOk;
}

// The temporary file renamed over its target, in the directory held open
// since the target was pinned.
int Rename(const FileState& f) {
  if (f.pinnedDir < 0) return ::rename(f.tempPath.c_str(), f.renameTo.c_str());
  return ::renameat(f.pinnedDir, BaseOf(f.tempPath).c_str(), f.pinnedDir, BaseOf(f.renameTo).c_str());
}

}  // namespace

int CreateReplacement(File& file, std::string_view dosName, std::int64_t expectedSize) {
  if (int e = CountOperation(Op::Create, dosName)) return e;
  FileState& f = StateOf(file);
  return Named(f, dosName, StartReplacement(f, dosName, expectedSize, CopyLimit{}));
}

int CreateCopyOf(File& file, std::string_view dosName, File& source, std::int64_t expectedSize) {
  if (int e = CountOperation(Op::Create, dosName)) return e;
  FileState& f = StateOf(file);
  const FileState& from = StateOf(source);
  if (!from.IsOpen()) return kFileNotOpen;
  struct stat st;
  if (fstat(from.fd, &st) != 0) return DosErrorFromErrno(errno);
  // Only regular files have permission bits worth keeping to; a stream's
  // copy is an ordinary new file.
  CopyLimit limit;
  if (S_ISREG(st.st_mode)) limit = CopyLimit{static_cast<mode_t>(st.st_mode & 0777), true, st.st_gid};
  return Named(f, dosName, StartReplacement(f, dosName, expectedSize, limit));
}

File::~File() { Abandon(*this); }

bool WritesInPlace(const File& file) { return StateOf(file).inPlace; }

void Abandon(File& file) {
  FileState& f = StateOf(file);
  Disown(f);
  if (!f.IsOpen()) return;
  f.pending.clear();
  UndoReservation(f);
  if (f.ownsFd) ::close(f.fd);
  if (!f.tempPath.empty()) {
    ::unlink(f.tempPath.c_str());
    ForgetTemporary(f.tempPath);
  }
  if (f.pinnedDir >= 0) ::close(f.pinnedDir);
  Reset(f);
}

int WriteText(File& file, std::string_view text) {
  FileState& f = StateOf(file);
  if (int e = CountOperation(Op::WriteText, f)) return e;
  if (!f.IsOpen() || !f.writing) return kFileNotOpen;
  f.pending.append(text);
  if (f.pending.size() >= kWriteBuffer && !HoldsUntilClose(f)) return FlushPending(f);
  return kOk;
}

int WriteLine(File& file, std::string_view text) {
  if (int e = WriteText(file, text)) return e;
  FileState& f = StateOf(file);
  if (!f.IsOpen() || !f.writing) return kFileNotOpen;
  f.pending.append("\r\n");
  if (f.pending.size() >= kWriteBuffer && !HoldsUntilClose(f)) return FlushPending(f);
  return kOk;
}

int WriteBlock(File& file, const void* data, std::size_t count, std::size_t& put) {
  FileState& f = StateOf(file);
  put = 0;
  bool shortTransfer = false;
  if (int e = CountOperation(Op::WriteBlock, f, &shortTransfer)) return e;
  if (!f.IsOpen() || !f.writing) return kFileNotOpen;
  if (HoldsUntilClose(f) || GoesToScreen(f)) {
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

int WriteRecord(File& f, const void* data, std::size_t size) {
  std::size_t put = 0;
  if (int e = WriteBlock(f, data, size, put)) return e;
  return put == size ? kOk : kDiskWriteError;
}

int Close(File& file) {
  FileState& f = StateOf(file);
  // The file is gone once closed: its names are kept for the failure line.
  if (int e = CountOperation(Op::Close, f.dosName)) {
    NoteWriting(f.writing);
    NoteHostPath(f.hostPath);
    Abandon(file);
    return e;
  }
  NoteWriting(f.writing);
  NoteHostPath(f.hostPath);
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
    if (e == kOk && Rename(f) != 0) e = DosErrorFromErrno(errno, true);
    if (e != kOk) ::unlink(f.tempPath.c_str());
    ForgetTemporary(f.tempPath);
  }
  if (f.pinnedDir >= 0) ::close(f.pinnedDir);
  Reset(f);
  return e;
}

}  // namespace verla::file
