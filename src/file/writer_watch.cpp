// Watching who writes a file: the descriptors /proc/*/fd lists, and whether
// some process may be hidden from this run.
#include "file/writer_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "file/temporaries.h"

namespace verla::file {

namespace {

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

}  // namespace

void PauseBetweenLooks() {
  BeforePause();
  const timespec oneMillisecond{0, 1000000};
  nanosleep(&oneMillisecond, nullptr);
}

// /proc/PID/fd lists a process's descriptors as links to what they are open
// on; a link's own permission bits tell how it was opened.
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

}  // namespace verla::file
