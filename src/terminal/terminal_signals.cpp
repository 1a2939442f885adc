#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console/console.h"
#include "stop/stop.h"
#include "terminal/escapes.h"

namespace verla::terminal {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void Wake();

extern "C" void OnEndingSignal(int sig);
extern "C" void OnInterrupt(int);
extern "C" void OnResize(int);

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// A way out that bypassed the exit tasks still leaves the terminal usable.
void RestoreAtExit() { RestoreTerminalNow(); }

}  // namespace

// Process-wide state the handlers reach (see run/process_state.h); set up
// before the handlers are installed.
int gTty = -1;
termios gSavedTermios{};
volatile std::sig_atomic_t gTerminalActive = 0;
volatile std::sig_atomic_t gResized = 0;
int gWakePipe[2] = {-1, -1};
char gSignalStack[64 * 1024];  // a fatal signal on an exhausted stack still restores
bool gRestoreAtExitRegistered = false;

namespace {

void Wake() {
  if (gWakePipe[1] >= 0) {
    const char c = 0;
    [[maybe_unused]] ssize_t n = write(gWakePipe[1], &c, 1);
  }
}

extern "C" void OnEndingSignal(int sig) {
  const int savedErrno = errno;
  RestoreTerminalNow();
  stop::RunCleanups();
  // End by the same signal: its default action, delivered once the handler
  // returns (the signal is blocked while the handler runs).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
  errno = savedErrno;
}

extern "C" void OnInterrupt(int) {
  const int savedErrno = errno;
  console::RequestBreak();
  Wake();
  errno = savedErrno;
}

extern "C" void OnResize(int) {
  const int savedErrno = errno;
  gResized = 1;
  Wake();
  errno = savedErrno;
}

}  // namespace

void RestoreTerminalNow() {
  if (gTerminalActive == 0) return;
  gTerminalActive = 0;
  [[maybe_unused]] ssize_t n = write(gTty, kResetSequence, sizeof kResetSequence - 1);
  tcsetattr(gTty, TCSAFLUSH, &gSavedTermios);
}

void InstallSignalHandlers(int tty, const termios& saved) {
  gTty = tty;
  gSavedTermios = saved;
  if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) gWakePipe[0] = gWakePipe[1] = -1;

  // A fatal signal on an exhausted stack still restores the terminal.
  stack_t ss{};
  ss.ss_sp = gSignalStack;
  ss.ss_size = sizeof gSignalStack;
  sigaltstack(&ss, nullptr);
  for (int sig : kEndingSignals) Install(sig, OnEndingSignal, SA_ONSTACK);
  Install(SIGINT, OnInterrupt, 0);
  Install(SIGWINCH, OnResize, 0);
  // A bulletin written to a closed pipe is a failed write (error 101), not
  // a reason to die.
  signal(SIGPIPE, SIG_IGN);

  gTerminalActive = 1;
  if (!gRestoreAtExitRegistered) {
    std::atexit(RestoreAtExit);
    gRestoreAtExitRegistered = true;
  }
}

void RemoveSignalHandlers() {
  for (int sig : kEndingSignals) Install(sig, SIG_DFL, 0);
  Install(SIGINT, SIG_DFL, 0);
  Install(SIGWINCH, SIG_DFL, 0);
}

void UseDefaultHangUp() { Install(SIGHUP, SIG_DFL, 0); }

bool ResizePending() { return gResized != 0; }

bool TakeResize() {
  if (gResized == 0) return false;
  gResized = 0;
  return true;
}

int WakeFd() { return gWakePipe[0]; }

void DrainWake() {
  if (gWakePipe[0] < 0) return;
  char drain[64];
  while (read(gWakePipe[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace verla::terminal
