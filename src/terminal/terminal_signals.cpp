#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console/console.h"
#include "stop/stop.h"
#include "terminal/escapes.h"
#include "terminal/test_hooks.h"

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

// Process-wide state the handlers reach (see run/process_state.h); set up
// before the handlers are installed.
int gTty = -1;
termios gSavedTermios{};
termios gRawTermios{};
// The program's settings are in force (a restore is due on the way out).
volatile std::sig_atomic_t gTerminalActive = 0;
// The program runs on the terminal: between the install and the removal.
volatile std::sig_atomic_t gTerminalOwned = 0;
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gRedraw = 0;
int gWakePipe[2] = {-1, -1};
char gCharsetRestore[16] = {};  // see SetCharsetRestore
char gSignalStack[64 * 1024];   // a fatal signal on an exhausted stack still restores
bool gRestoreAtExitRegistered = false;
// The disposition each signal had when the program took it over.
struct sigaction gFoundDisposition[NSIG];
bool gSignalTaken[NSIG];

namespace {

void Wake() {
  if (gWakePipe[1] >= 0) {
    const char c = 0;
    [[maybe_unused]] ssize_t n = write(gWakePipe[1], &c, 1);
  }
}

// One write attempt that gives up rather than wait: a terminal whose output
// nobody reads must not keep a signal from ending the program.
void WriteWithoutBlocking(const char* bytes, std::size_t count) {
  const int flags = fcntl(gTty, F_GETFL);
  const bool wasBlocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
  if (wasBlocking) fcntl(gTty, F_SETFL, flags | O_NONBLOCK);
  const ssize_t n = write(gTty, bytes, count);
  if (n > 0) CountSent(static_cast<std::size_t>(n));
  if (wasBlocking) fcntl(gTty, F_SETFL, flags);
}

template <std::size_t N>
void WriteWithoutBlocking(const char (&text)[N]) {
  WriteWithoutBlocking(text, N - 1);
}

// The normal character set back, then `text` (the reset or the suspend
// sequence), then the terminal's own meta key setting, in one write.
template <std::size_t N>
void WriteWithCharsetRestore(const char (&text)[N]) {
  char bytes[sizeof gCharsetRestore + N + sizeof kMetaSendsEscapeBack];
  std::size_t n = 0;
  for (const char* c = gCharsetRestore; *c != '\0'; ++c) bytes[n++] = *c;
  for (std::size_t i = 0; i + 1 < N; ++i) bytes[n++] = text[i];
  for (const char* c = kMetaSendsEscapeBack; *c != '\0'; ++c) bytes[n++] = *c;
  WriteWithoutBlocking(bytes, n);
}

// Async-signal-safe: the program's settings again, when it is the
// terminal's foreground job (a job continued in the background must not
// touch the terminal; it would only be stopped again).
bool TakeTerminalIfForeground() {
  if (gTerminalOwned == 0) return false;
  const pid_t foreground = tcgetpgrp(gTty);
  // A terminal that hung up has no foreground job: left as it is, so the
  // next read meets the hang-up and ends the run.
  if (foreground < 0) return gTerminalActive != 0;
  if (foreground != getpgrp()) {
    gTerminalActive = 0;
    return false;
  }
  tcsetattr(gTty, TCSANOW, &gRawTermios);
  // Taken back after a suspend, which gave the terminal its own meta key
  // setting back: that is saved anew and the program's turned on again.
  if (gTerminalActive == 0) WriteWithoutBlocking(kMetaSendsEscapeOn);
  gTerminalActive = 1;
  return true;
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// Takes a signal over, remembering what it found. A signal that whoever
// started the program ignored stays ignored.
void Take(int sig, void (*handler)(int), int flags) {
  if (sig <= 0 || sig >= NSIG || gSignalTaken[sig]) return;
  struct sigaction found {};
  if (sigaction(sig, nullptr, &found) != 0) return;
  if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) return;
  gFoundDisposition[sig] = found;
  gSignalTaken[sig] = true;
  Install(sig, handler, flags);
}

void GiveBack(int sig) {
  if (!gSignalTaken[sig]) return;
  sigaction(sig, &gFoundDisposition[sig], nullptr);
  gSignalTaken[sig] = false;
}

extern "C" void OnEndingSignal(int sig) {
  const int savedErrno = errno;
  RestoreTerminalNow();
  stop::RunCleanups();
  // The signal takes its course as it would have without the program's
  // handler: the disposition found at start-up, delivered once this handler
  // returns (the signal is blocked while the handler runs).
  if (gSignalTaken[sig]) {
    sigaction(sig, &gFoundDisposition[sig], nullptr);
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
  gResized = 1;
  Wake();
  errno = savedErrno;
}

// Suspend: the terminal goes back to the shell as it was found, with the
// cursor on its last row below what the program showed; then the process
// stops as SIGTSTP's default would stop it.
extern "C" void OnSuspend(int sig) {
  const int savedErrno = errno;
  if (gTerminalActive != 0) {
    gTerminalActive = 0;
    WriteWithCharsetRestore(kSuspendSequence);
    tcsetattr(gTty, TCSANOW, &gSavedTermios);
    tcflush(gTty, TCIFLUSH);  // keys typed and not read stay with the program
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
  if (gTerminalOwned != 0) {
    TakeTerminalIfForeground();
    gRedraw = 1;
    Wake();
  }
  errno = savedErrno;
}

// A way out that bypassed the exit tasks still leaves the terminal usable.
void RestoreAtExit() { RestoreTerminalNow(); }

}  // namespace

void RestoreTerminalNow() {
  if (gTerminalActive == 0) return;
  gTerminalActive = 0;
  WriteWithCharsetRestore(kResetSequence);
  NoteSent();
  // TCSANOW: a terminal that does not drain its output must not hold us.
  tcsetattr(gTty, TCSANOW, &gSavedTermios);
  tcflush(gTty, TCIFLUSH);  // keys typed and not read do not reach the shell
}

void SetCharsetRestore(const char* bytes) {
  std::size_t n = 0;
  for (; bytes[n] != '\0' && n + 1 < sizeof gCharsetRestore; ++n) gCharsetRestore[n] = bytes[n];
  gCharsetRestore[n] = '\0';
}

bool TerminalReady() {
  if (gTerminalActive != 0) return true;
  if (!TakeTerminalIfForeground()) return false;
  gRedraw = 1;
  return true;
}

void InstallSignalHandlers(int tty, const termios& saved, const termios& raw) {
  gTty = tty;
  gSavedTermios = saved;
  gRawTermios = raw;
  if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) gWakePipe[0] = gWakePipe[1] = -1;

  // A fatal signal on an exhausted stack still restores the terminal.
  stack_t ss{};
  ss.ss_sp = gSignalStack;
  ss.ss_size = sizeof gSignalStack;
  sigaltstack(&ss, nullptr);
  for (int sig : kEndingSignals) Take(sig, OnEndingSignal, SA_ONSTACK);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Take(sig, OnEndingSignal, SA_ONSTACK);
  Take(SIGINT, OnInterrupt, 0);  // no restart: a wait ends at once and looks at the flag
  Take(SIGWINCH, OnResize, SA_RESTART);
  Take(SIGTSTP, OnSuspend, SA_RESTART);
  Take(SIGCONT, OnContinue, SA_RESTART);
  for (int sig : kIgnoredSignals) signal(sig, SIG_IGN);

  gTerminalOwned = 1;
  gTerminalActive = 1;
  if (!gRestoreAtExitRegistered) {
    std::atexit(RestoreAtExit);
    gRestoreAtExitRegistered = true;
  }
}

void InstallHeadlessSignalHandlers() {
  for (int sig : kEndingSignals) Take(sig, OnEndingSignal, 0);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Take(sig, OnEndingSignal, 0);
  Take(SIGINT, OnInterrupt, 0);
  for (int sig : kIgnoredSignals) signal(sig, SIG_IGN);
}

void RemoveSignalHandlers() {
  gTerminalOwned = 0;
  for (int sig = 1; sig < NSIG; ++sig) GiveBack(sig);
}

void UseDefaultHangUp() {
  gSignalTaken[SIGHUP] = false;
  Install(SIGHUP, SIG_DFL, 0);
}

bool ResizePending() { return gResized != 0; }

bool TakeResize() {
  if (gResized == 0) return false;
  gResized = 0;
  return true;
}

bool TakeRedraw() {
  if (gRedraw == 0) return false;
  gRedraw = 0;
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
