#pragma once
// What a pseudo-terminal's master holds for its reader, for the tests that
// run the program on a terminal of their own.
#include <poll.h>
#include <unistd.h>

#include <cstddef>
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

}  // namespace verla::testing
