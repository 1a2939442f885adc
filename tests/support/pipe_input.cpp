/*
 * Swaps standard input for the read end of a pipe while a thread writes into the other end, then
 * swaps it back once that thread is joined.
 */
#include "support/pipe_input.h"

#include <unistd.h>

#include <cstdlib>

namespace verla::testing {

StdinFromPipe::StdinFromPipe(std::string_view bytes, std::size_t repeat) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  savedStdin_ = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  writer_ = std::thread([bytes, repeat, fd = fds[1]] {
    for (std::size_t r = 0; r < repeat; ++r)
      for (std::size_t off = 0; off < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + off, bytes.size() - off);
        if (n <= 0) {
          close(fd);
          return;
        }
        off += static_cast<std::size_t>(n);
      }
    close(fd);
  });
}

StdinFromPipe::~StdinFromPipe() {
  char drain[4096];
  // Must come before the join: a writer blocked on a full pipe would otherwise never finish.
  while (read(STDIN_FILENO, drain, sizeof drain) > 0) {
  }
  writer_.join();
  dup2(savedStdin_, STDIN_FILENO);
  close(savedStdin_);
}

}  // namespace verla::testing
