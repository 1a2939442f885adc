#pragma once
// Inside the file layer: the names in a directory, read from the system
// into a buffer on the stack. opendir would take 32 KiB from the heap for
// each listing and look at the directory once more first.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace verla::file {

// Calls each(fd, name) with every name in the directory `path` of the
// directory open as `dir` (AT_FDCWD: of the current one; "." for dir
// itself), "." and ".." among them, in the order the system gives them; fd
// is the listing's own descriptor, open until the last call (an entry the
// call removes does not disturb the listing). False when
// the directory cannot be opened; a read that fails ends the names as the
// end of the directory does.
template <class Each>
bool ForEachName(int dir, const char* path, Each&& each) {
  const int fd = ::openat(dir, path, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(dirent64) char entries[8192];
  for (;;) {
    const ssize_t got = ::getdents64(fd, entries, sizeof entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      if (entry->d_ino == 0) continue;  // a deleted entry, which readdir passes over too
      each(fd, static_cast<const char*>(entry->d_name));
    }
  }
  ::close(fd);
  return true;
}

}  // namespace verla::file
