#pragma once
// What a pseudo-terminal's master holds for its reader, and keys typed
// there, for the tests that run the program on a terminal of their own.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace verla::testing {

// Waits up to waitMs for the first bytes on `master` (non-blocking), then
// appends every byte there is to `output`.
inline void DrainPtyMaster(int master, std::string& output, int waitMs) {
  if (master < 0) return;
  pollfd p{master, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<std::size_t>(n));
  }
}

// What a process has read so far, all its reads together (its rchar in
// /proc/PID/io); -1 when it cannot be told.
inline std::int64_t BytesReadBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  for (std::int64_t value = 0; io >> key >> value;)
    if (key == "rchar:") return value;
  return -1;
}

// Types bytes on `master` for `reader`, a process that waits for keys on
// the terminal's other side (`slave`), and waits, appending what comes out
// to `output` meanwhile, until it has read them. The terminal hands typed
// bytes on to the reader's side a moment later, so an empty input queue
// right after typing tells nothing: the reader's own read count does.
inline bool TypeAndWaitUntilRead(int master, int slave, pid_t reader, const std::string& bytes, std::string& output,
                                 int timeoutMs) {
  const auto nowMs = [] {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  };
  const auto pendingInput = [slave] {
    int n = -1;
    ioctl(slave, FIONREAD, &n);
    return n;
  };
  const std::int64_t before = BytesReadBy(reader);
  if (before < 0) return false;
  if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
  const std::int64_t until = nowMs() + timeoutMs;
  while (BytesReadBy(reader) < before + static_cast<std::int64_t>(bytes.size()) || pendingInput() != 0) {
    if (nowMs() > until) return false;
    DrainPtyMaster(master, output, 2);
  }
  return true;
}

}  // namespace verla::testing
