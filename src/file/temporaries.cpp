// The files a run makes beside the ones it works on, named with the run's
// identity so that a later run can tell the leftovers of one that was
// killed, and removes them.
#include "file/temporaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "file/host_file.h"
#include "file/listing.h"
#include "file/ownership.h"
#include "stop/stop.h"

namespace verla::file {

namespace {

constexpr std::size_t kRandomPart = 6;  // the XXXXXX of mkostemp

// The temporary files of replacements still being written, in fixed slots
// so that a signal handler can remove them (unlink only, no allocation).
// Which slots are used is kept apart from the paths, so that looking for a
// slot reads one page, not one for each slot.
constexpr std::size_t kTemporarySlots = 8;
volatile std::sig_atomic_t gSlotUsed[kTemporarySlots] = {};
char gSlotPath[kTemporarySlots][PATH_MAX] = {};

// The identity a temporary file's name carries: the process id and the
// process's start time (clock ticks since boot), so that a later run can
// tell a leftover of a process that has gone, even when its id was reused.
std::string StartTimeOf(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return "";
  buf[n] = '\0';
  const char* p = std::strrchr(buf, ')');
  if (p == nullptr) return "";
  // Fields after the command name: state is the 3rd field, start time the 22nd.
  int field = 2;
  const char* q = p + 1;
  while (*q != '\0') {
    while (*q == ' ') ++q;
    if (*q == '\0') break;
    ++field;
    const char* e = q;
    while (*e != ' ' && *e != '\0') ++e;
    if (field == 22) return std::string(q, static_cast<std::size_t>(e - q));
    q = e;
  }
  return "";
}

std::string ProcessTag() {
  const long pid = static_cast<long>(getpid());
  std::string start = StartTimeOf(pid);
  if (start.empty()) start = "0";
  return std::to_string(pid) + "." + start;
}

// A temporary file's name split into its process id and start time; false
// for any other name.
bool ParseTemporaryName(std::string_view name, long& pid, std::string& start) {
  if (name.size() < 2 || name[0] != '.') return false;
  const auto mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  std::string_view rest = name.substr(mark + std::strlen(kTempMark));
  if (rest.size() < kRandomPart + 1 || rest[rest.size() - kRandomPart - 1] != '-') return false;
  const std::string_view random = rest.substr(rest.size() - kRandomPart);
  if (!std::all_of(random.begin(), random.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
    return false;
  rest.remove_suffix(kRandomPart + 1);
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view pidText = rest.substr(0, dot);
  const std::string_view startText = rest.substr(dot + 1);
  if (!AllDigits(pidText) || !AllDigits(startText) || pidText.size() > 9) return false;
  pid = std::stol(std::string(pidText));
  start.assign(startText);
  return pid > 0;
}

// The sweep of RemoveStaleIn over the directory `path` of dir.
void RemoveStaleFrom(int dir, const char* path) {
  ForEachName(dir, path, [](int listing, const char* name) {
    long pid = 0;
    std::string start;
    if (!ParseTemporaryName(name, pid, start)) return;
    struct stat st;
    if (::fstatat(listing, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    if (!ProcessGone(pid, start)) return;
    (void)::unlinkat(listing, name, 0);  // one that stays is left for a later run to remove
  });
}

// The six characters a temporary's name ends with, picked as mkostemp picks
// them: letters and digits from a value that changes with every try.
void FillRandomPart(char* part, std::uint64_t& state) {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // splitmix64: each try's value is well mixed even from a clock read twice.
  state += 0x9e3779b97f4a7c15ULL;
  std::uint64_t v = state;
  v = (v ^ (v >> 30)) * 0xbf58476d1ce4e5b9ULL;
  v = (v ^ (v >> 27)) * 0x94d049bb133111ebULL;
  v ^= v >> 31;
  for (std::size_t i = 0; i < kRandomPart; ++i, v /= sizeof kLetters - 1) part[i] = kLetters[v % (sizeof kLetters - 1)];
}

}  // namespace

int MakeTemporaryAt(int dir, std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (path.size() < base + kRandomPart || path.compare(path.size() - kRandomPart, kRandomPart, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t state =
      static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
  // The process's own id is in the name already: another process's
  // temporaries differ by it, whatever the letters.
  // As many tries as mkostemp makes before it gives up with EEXIST.
  constexpr int kTries = 62 * 62 * 62;
  for (int i = 0; i < kTries; ++i) {
    FillRandomPart(&path[path.size() - kRandomPart], state);
    const int fd = ::openat(dir, path.c_str() + base, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool ProcessGone(long pid, const std::string& start) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  const std::string now = StartTimeOf(pid);
  // The id belongs to another process now; when its start cannot be read,
  // the file is kept.
  return !now.empty() && start != "0" && now != start;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string NameBeside(const std::string& target, const char* mark) {
  const std::string dir = DirectoryOf(target);
  return (dir == "/" ? std::string("/") : dir + "/") + "." + BaseOf(target) + mark + ProcessTag() + "-XXXXXX";
}

void RemoveStaleIn(const std::string& dir) { RemoveStaleFrom(AT_FDCWD, dir.c_str()); }

void RemoveStaleIn(int dir) { RemoveStaleFrom(dir, "."); }

void RememberTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  // Every way out of the run removes the temporaries still pending.
  stop::AddCleanup(&RemovePendingTemporaries);
  for (std::size_t i = 0; i < kTemporarySlots; ++i) {
    if (gSlotUsed[i] != 0) continue;
    std::memcpy(gSlotPath[i], path.c_str(), path.size() + 1);
    gSlotUsed[i] = 1;
    return;
  }
}

void ForgetTemporary(const std::string& path) {
  for (std::size_t i = 0; i < kTemporarySlots; ++i)
    if (gSlotUsed[i] != 0 && path == gSlotPath[i]) gSlotUsed[i] = 0;
}

void RemovePendingTemporaries() {
  for (std::size_t i = 0; i < kTemporarySlots; ++i) {
    if (gSlotUsed[i] == 0) continue;
    ::unlink(gSlotPath[i]);
    gSlotUsed[i] = 0;
  }
}

void RemoveStaleTemporaries(int drive) {
  std::string dir;
  PinnedPlace place;
  // A drive that cannot be reached under the rule of links is left alone.
  if (PinDriveDirectory(drive, place, dir) != kOk) return;
  RemoveStaleIn(place.directory());
}

}  // namespace verla::file
