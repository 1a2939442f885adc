#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console/console.h"
#include "stop/stop.h"
#include "terminal/escapes.h"
#include "terminal/sent_bytes.h"
#include "terminal/terminal_state.h"

namespace verla::terminal {

namespace {

// The signals whose default action ends the process and that can be caught,
// besides SIGINT (Ctrl-Break) and the two that are ignored. The real-time
// signals, which also end the process by default, are added at run time.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS,
};

// A write to a closed pipe or past the file-size limit fails with an error
// the file layer reports (101) instead of killing the process. These stay
// ignored up to the exit, so the last flush of standard output cannot die.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

extern "C" void OnEndingSignal(int sig);
extern "C" void OnInterrupt(int);
extern "C" void OnResize(int);
extern "C" void OnSuspend(int);
extern "C" void OnContinue(int);

}  // namespace

namespace {

void Wake() {
  if (gTerminal.wakePipe[1] >= 0) {
    const char c = 0;
    [[maybe_unused]] ssize_t n = write(gTerminal.wakePipe[1], &c, 1);
  }
}

// One write attempt that gives up rather than wait: a terminal whose output
// nobody reads must not keep a signal from ending the program.
void WriteWithoutBlocking(const char* bytes, std::size_t count) {
  const int flags = fcntl(gTerminal.tty, F_GETFL);
  const bool wasBlocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
  if (wasBlocking) fcntl(gTerminal.tty, F_SETFL, flags | O_NONBLOCK);
  const ssize_t n = write(gTerminal.tty, bytes, count);
  if (n > 0) CountSent(static_cast<std::size_t>(n));
  if (wasBlocking) fcntl(gTerminal.tty, F_SETFL, flags);
}

template <std::size_t N>
void WriteWithoutBlocking(const char (&text)[N]) {
  WriteWithoutBlocking(text, N - 1);
}

// The normal character set back, then `text` (the reset or the suspend
// sequence), then the terminal's own meta key setting, in one write.
template <std::size_t N>
void WriteWithCharsetRestore(const char (&text)[N]) {
  char bytes[sizeof gTerminal.charsetRestore + N + sizeof kMetaSendsEscapeBack];
  std::size_t n = 0;
  for (const char* c = gTerminal.charsetRestore; *c != '\0'; ++c) bytes[n++] = *c;
  for (std::size_t i = 0; i + 1 < N; ++i) bytes[n++] = text[i];
  for (const char* c = kMetaSendsEscapeBack; *c != '\0'; ++c) bytes[n++] = *c;
  WriteWithoutBlocking(bytes, n);
}

// Async-signal-safe: the program's settings again, when it is the
// terminal's foreground job (a job continued in the background must not
// touch the terminal; it would only be stopped again).
bool TakeTerminalIfForeground() {
  if (gTerminal.owned == 0) return false;
  const pid_t foreground = tcgetpgrp(gTerminal.tty);
  // A terminal that hung up has no foreground job: left as it is, so the
  // next read meets the hang-up and ends the run.
  if (foreground < 0) return gTerminal.active != 0;
  if (foreground != getpgrp()) {
    gTerminal.active = 0;
    return false;
  }
  tcsetattr(gTerminal.tty, TCSANOW, &gTerminal.rawTermios);
  // Taken back after a suspend, which gave the terminal its own meta key
  // setting back: that is saved anew and the program's turned on again.
  if (gTerminal.active == 0) WriteWithoutBlocking(kMetaSendsEscapeOn);
  gTerminal.active = 1;
  return true;
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// Takes a signal over, remembering what it found, in one call; a signal
// that whoever started the program ignored is given back to being ignored.
// Called only while every signal is blocked (SignalsHeld), so that one
// ignored meanwhile never reaches the handler: a signal still pending when
// it is ignored again is dropped.
void Take(int sig, void (*handler)(int), int flags) {
  if (sig <= 0 || sig >= NSIG || gTerminal.signalTaken[sig]) return;
  struct sigaction sa {
  }, found{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  if (sigaction(sig, &sa, &found) != 0) return;
  if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) {
    sigaction(sig, &found, nullptr);
    return;
  }
  gTerminal.foundDisposition[sig] = found;
  gTerminal.signalTaken[sig] = true;
}

// Every signal blocked while it lives; the mask it found comes back.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    held_ = pthread_sigmask(SIG_BLOCK, &all, &before_) == 0;
  }
  ~SignalsHeld() {
    if (held_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_{};
  bool held_ = false;
};

void GiveBack(int sig) {
  if (!gTerminal.signalTaken[sig]) return;
  sigaction(sig, &gTerminal.foundDisposition[sig], nullptr);
  gTerminal.signalTaken[sig] = false;
}

extern "C" void OnEndingSignal(int sig) {
  const int savedErrno = errno;
  RestoreTerminalNow();
  stop::RunCleanups();
  // The signal takes its course as it would have without the program's
  // handler: the disposition found at start-up, delivered once this handler
  // returns (the signal is blocked while the handler runs).
  if (gTerminal.signalTaken[sig]) {
    sigaction(sig, &gTerminal.foundDisposition[sig], nullptr);
  } else {
    Install(sig, SIG_DFL, 0);
  }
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
  gTerminal.resized = 1;
  Wake();
  errno = savedErrno;
}

// Suspend: the terminal goes back to the shell as it was found, with the
// cursor on its last row below what the program showed; then the process
// stops as SIGTSTP's default would stop it.
extern "C" void OnSuspend(int sig) {
  const int savedErrno = errno;
  if (gTerminal.active != 0) {
    gTerminal.active = 0;
    WriteWithCharsetRestore(kSuspendSequence);
    tcsetattr(gTerminal.tty, TCSANOW, &gTerminal.savedTermios);
    tcflush(gTerminal.tty, TCIFLUSH);  // keys typed and not read stay with the program
  }
  Install(sig, SIG_DFL, 0);
  raise(sig);
  sigset_t stopSignal;
  sigemptyset(&stopSignal);
  sigaddset(&stopSignal, sig);
  sigprocmask(SIG_UNBLOCK, &stopSignal, nullptr);  // stopped here until SIGCONT
  sigprocmask(SIG_BLOCK, &stopSignal, nullptr);
  Install(sig, OnSuspend, SA_RESTART);
  errno = savedErrno;
}

// Continued (after SIGTSTP, or SIGSTOP that cannot be caught): the shell has
// had the terminal meanwhile. Raw mode again, and the whole screen is drawn
// anew from the grid at the next render.
extern "C" void OnContinue(int) {
  const int savedErrno = errno;
  if (gTerminal.owned != 0) {
    TakeTerminalIfForeground();
    gTerminal.redraw = 1;
    Wake();
  }
  errno = savedErrno;
}

// A way out that bypassed the exit tasks still leaves the terminal usable.
void RestoreAtExit() { RestoreTerminalNow(); }

}  // namespace

void RestoreTerminalNow() {
  if (gTerminal.active == 0) return;
  gTerminal.active = 0;
  WriteWithCharsetRestore(kResetSequence);
  NoteSent();
  // TCSANOW: a terminal that does not drain its output must not hold us.
  tcsetattr(gTerminal.tty, TCSANOW, &gTerminal.savedTermios);
  tcflush(gTerminal.tty, TCIFLUSH);  // keys typed and not read do not reach the shell
}

void SetCharsetRestore(const char* bytes) {
  std::size_t n = 0;
  for (; bytes[n] != '\0' && n + 1 < sizeof gTerminal.charsetRestore; ++n) gTerminal.charsetRestore[n] = bytes[n];
  gTerminal.charsetRestore[n] = '\0';
}

bool TerminalReady() {
  if (gTerminal.active != 0) return true;
  if (!TakeTerminalIfForeground()) return false;
  gTerminal.redraw = 1;
  return true;
}

void InstallSignalHandlers(int tty, const termios& saved, const termios& raw) {
  gTerminal.tty = tty;
  gTerminal.savedTermios = saved;
  gTerminal.rawTermios = raw;
  if (gTerminal.wakePipe[0] < 0 && pipe2(gTerminal.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    gTerminal.wakePipe[0] = gTerminal.wakePipe[1] = -1;

  // A fatal signal on an exhausted stack still restores the terminal.
  stack_t ss{};
  ss.ss_sp = gTerminal.signalStack;
  ss.ss_size = sizeof gTerminal.signalStack;
  sigaltstack(&ss, nullptr);
  {
    const SignalsHeld held;
    for (int sig : kEndingSignals) Take(sig, OnEndingSignal, SA_ONSTACK);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Take(sig, OnEndingSignal, SA_ONSTACK);
    Take(SIGINT, OnInterrupt, 0);  // no restart: a wait ends at once and looks at the flag
    Take(SIGWINCH, OnResize, SA_RESTART);
    Take(SIGTSTP, OnSuspend, SA_RESTART);
    Take(SIGCONT, OnContinue, SA_RESTART);
  }
  for (int sig : kIgnoredSignals) signal(sig, SIG_IGN);

  gTerminal.owned = 1;
  gTerminal.active = 1;
  if (!gTerminal.restoreAtExitRegistered) {
    std::atexit(RestoreAtExit);
    gTerminal.restoreAtExitRegistered = true;
  }
}

void InstallHeadlessSignalHandlers() {
  {
    const SignalsHeld held;
    for (int sig : kEndingSignals) Take(sig, OnEndingSignal, 0);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Take(sig, OnEndingSignal, 0);
    Take(SIGINT, OnInterrupt, 0);
  }
  for (int sig : kIgnoredSignals) signal(sig, SIG_IGN);
}

void RemoveSignalHandlers() {
  gTerminal.owned = 0;
  for (int sig = 1; sig < NSIG; ++sig) GiveBack(sig);
}

void UseDefaultHangUp() {
  gTerminal.signalTaken[SIGHUP] = false;
  Install(SIGHUP, SIG_DFL, 0);
}

bool ResizePending() { return gTerminal.resized != 0; }

bool TakeResize() {
  if (gTerminal.resized == 0) return false;
  gTerminal.resized = 0;
  return true;
}

bool TakeRedraw() {
  if (gTerminal.redraw == 0) return false;
  gTerminal.redraw = 0;
  return true;
}

int WakeFd() { return gTerminal.wakePipe[0]; }

void DrainWake() {
  if (gTerminal.wakePipe[0] < 0) return;
  char drain[64];
  while (read(gTerminal.wakePipe[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace verla::terminal
