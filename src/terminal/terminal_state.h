#pragma once
// Everything the terminal adapter keeps for the process, in one place: what
// its signal handlers reach (set up before they are installed), the running
// backend and the clock it paces by. Listed in run/process_state.h.
#include <termios.h>

#include <csignal>
#include <cstdint>

namespace verla::terminal {

class TerminalBackend;
class HeadlessBackend;

struct TerminalState {
  // The terminal the program runs on, its settings as found and as the
  // program sets them.
  int tty = -1;
  termios savedTermios{};
  termios rawTermios{};
  // The program's settings are in force (a restore is due on the way out).
  volatile std::sig_atomic_t active = 0;
  // The program runs on the terminal: between the install and the removal.
  volatile std::sig_atomic_t owned = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t redraw = 0;
  // Written by a handler to wake a wait for a key.
  int wakePipe[2] = {-1, -1};
  char charsetRestore[16] = {};  // see SetCharsetRestore
  // A fatal signal on an exhausted stack still restores; aligned as a stack
  // must be (a stack at an odd address breaks the sanitizers and some ABIs).
  alignas(64) char signalStack[64 * 1024]{};
  bool restoreAtExitRegistered = false;
  // The disposition each signal had when the program took it over.
  struct sigaction foundDisposition[NSIG] {};
  bool signalTaken[NSIG]{};

  // The running backend and its terminal, or an unattended run's backend.
  TerminalBackend* backend = nullptr;
  int fd = -1;
  HeadlessBackend* headless = nullptr;
  // Milliseconds of a monotonic clock the backend paces its renders and key
  // waits by; nullptr: the real one (tests put one of their own in).
  std::int64_t (*clock)() = nullptr;
};

extern TerminalState gTerminal;

}  // namespace verla::terminal
