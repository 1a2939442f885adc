#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "file/listing.h"
#include "file/operation_count.h"
#include "file/ownership.h"

namespace verla::file {

namespace {

// A name of a file right in the directory: no separator, no "." or "..".
bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

PinnedDirectory::~PinnedDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

int PinDriveDirectory(int drive, PinnedPlace& place, std::string& dir) {
  if (int e = DriveDirectory(drive, dir)) return e;
  // Pinned as for a name in it: the name itself is never looked at.
  return PinForWriting(dir + "/x", false, place);
}

int OpenDriveDirectory(PinnedDirectory& d, int drive) {
  if (int e = CountOperation(Op::Open, DrivePrefix(drive))) return e;
  if (d.fd_ >= 0) return kAccessDenied;
  std::string dir;
  PinnedPlace place;
  if (int e = PinDriveDirectory(drive, place, dir)) return e;
  d.fd_ = place.Release();
  d.prefix_ = DrivePrefix(drive);
  d.host_ = dir;
  return kOk;
}

int ListDrive(int drive, std::vector<std::string>& names) {
  names.clear();
  if (int e = CountOperation(Op::Open, DrivePrefix(drive))) return e;
  std::string dir;
  PinnedPlace place;
  const int pinned = PinDriveDirectory(drive, place, dir);
  if (!dir.empty()) NoteHostPath(dir);
  if (pinned != kOk) return pinned;
  int e = kOk;
  const bool listed = ForEachName(place.directory(), ".", [&names](int, const char* name) {
    const std::string_view n = name;
    if (n != "." && n != "..") names.emplace_back(n);
  });
  if (!listed) e = DosErrorFromErrno(errno);
  std::sort(names.begin(), names.end());
  return e;
}

int OpenReadIn(File& file, const PinnedDirectory& d, std::string_view dosName, FileStamp& stamp) {
  if (int e = CountOperation(Op::Open, dosName)) return e;
  FileState& f = StateOf(file);
  const std::string_view leaf = dosName.substr(std::min(dosName.size(), d.prefix_.size()));
  int e = kAccessDenied;
  struct stat st;
  st.st_mode = 0;  // not looked at yet
  if (d.fd_ >= 0 && dosName.starts_with(d.prefix_) && PlainName(leaf)) {
    const std::string name(leaf);
    e = OpenPinned(f, d.fd_, name, d.host_ == "." ? name : d.host_ + "/" + name, O_RDONLY, false, &st);
  }
  // Not opened there (a link, whose rule OpenRead's way applies, or any
  // other failure): OpenRead's way, and its answer.
  if (e != kOk) {
    st.st_mode = 0;  // of whatever the pinned open found, if anything
    e = OpenHost(f, dosName, O_RDONLY, false);
  }
  if (e != kOk) return e;
  if (st.st_mode == 0 && fstat(f.fd, &st) != 0) {
    e = DosErrorFromErrno(errno);
    Abandon(file);
    return e;
  }
  FillStamp(st, stamp);
  return Named(f, dosName, kOk);
}

}  // namespace verla::file
