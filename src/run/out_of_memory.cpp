#include "run/out_of_memory.h"

#include <unistd.h>

#include <atomic>
#include <new>

#include "stop/stop.h"
#include "terminal/terminal_signals.h"

namespace verla::run {

// Set by the first thread that ends the run for want of memory (see the
// process-state inventory).
std::atomic_flag gOutOfMemoryEnding = ATOMIC_FLAG_INIT;

namespace {

// Nothing here allocates: the memory is gone.
void OnAllocationFailure() { RunOutOfMemory(); }

}  // namespace

void EndTheRunWhenMemoryRunsOut() { std::set_new_handler(OnAllocationFailure); }

void RunOutOfMemory() {
  if (gOutOfMemoryEnding.test_and_set()) {
    for (;;) pause();  // the first thread ends the process
  }
  stop::RunCleanups();             // temporary replacements go; the old files stay
  terminal::RestoreTerminalNow();  // does nothing without a terminal
  const ssize_t written = write(STDERR_FILENO, kOutOfMemoryLine, sizeof kOutOfMemoryLine - 1);
  (void)written;  // the exit code tells it all the same
  _exit(kOutOfMemoryExit);
}

}  // namespace verla::run
