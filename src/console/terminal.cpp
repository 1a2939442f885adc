// The terminal backend. The grid is drawn on the controlling terminal in raw
// mode; keys are read from it and decoded into the PC keyboard's codes.
// Ctrl-C arrives as a byte (signals from the keyboard are off) and is the
// program's Ctrl-Break; SIGINT from elsewhere is the same. Every way out puts
// the terminal back as it was found.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "file/file_ops.h"
#include "run/failure.h"

namespace verla::console {

namespace {

// Between two renders while the program runs (it renders at once whenever
// it waits for a key).
constexpr std::int64_t kRenderIntervalMs = 33;

// What every way out sends: colours back to the terminal's own, cursor shown.
constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h";

// State the signal handlers reach; set up before they are installed.
int g_tty = -1;
termios g_saved{};
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_resized = 0;
int g_wake[2] = {-1, -1};  // self-pipe: a signal wakes the key wait

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Wake() {
  if (g_wake[1] >= 0) {
    const char c = 0;
    [[maybe_unused]] ssize_t n = write(g_wake[1], &c, 1);
  }
}

// Async-signal-safe: put the terminal back (settings, colours, cursor) and
// throw away input typed meanwhile.
void RestoreTerminalNow() {
  if (g_active == 0) return;
  g_active = 0;
  [[maybe_unused]] ssize_t n = write(g_tty, kResetSequence, sizeof kResetSequence - 1);
  tcsetattr(g_tty, TCSAFLUSH, &g_saved);
}

extern "C" void OnEndingSignal(int sig) {
  const int savedErrno = errno;
  RestoreTerminalNow();
  file::RemovePendingTemporaries();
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
  RequestBreak();
  Wake();
  errno = savedErrno;
}

extern "C" void OnResize(int) {
  const int savedErrno = errno;
  g_resized = 1;
  Wake();
  errno = savedErrno;
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone
    }
  }
}

// The terminal hung up: nobody can press a key any more. The run ends as a
// hang-up ends it, after its exit work.
[[noreturn]] void TerminalGone() {
  file::RemovePendingTemporaries();
  run::RunExitTasks(false);
  Install(SIGHUP, SIG_DFL, 0);
  raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(int fd, ColorMode mode) : fd_(fd), mode_(mode) { ReadSize(); }

  void ScreenChanged(const Screen& screen) override {
    const std::int64_t now = NowMs();
    if (now - lastRender_ < kRenderIntervalMs) return;
    lastRender_ = now;
    TakeInput();  // so a Ctrl-C typed while the program works is noticed
    Render(screen);
  }

  void Flush(const Screen& screen) override { Render(screen); }

  int ReadByte(const Screen& screen) override {
    if (pendingScan_ >= 0) {
      const int scan = pendingScan_;
      pendingScan_ = -1;
      return scan;
    }
    for (;;) {
      Render(screen);
      TakeInput();
      if (BreakRequested()) return -1;
      if (!tooSmall_ && decoder_.HasKey()) {
        const PcKey key = decoder_.PopKey();
        if (key.ch != 0) return key.ch;
        pendingScan_ = key.scan;
        return 0;
      }
      int timeout = -1;
      if (const auto deadline = decoder_.Deadline()) timeout = static_cast<int>(std::max<std::int64_t>(0, *deadline - NowMs()) + 1);
      WaitForInput(timeout);
    }
  }

  void DiscardKeys() override {
    tcflush(fd_, TCIFLUSH);
    TakeInput();
    decoder_.Clear();
    pendingScan_ = -1;
  }

  void Pause(const Screen& screen, int milliseconds) override {
    Render(screen);
    const std::int64_t until = NowMs() + milliseconds;
    for (;;) {
      const std::int64_t left = until - NowMs();
      if (left <= 0 || BreakRequested()) return;
      WaitForInput(static_cast<int>(left));
      TakeInput();  // keys typed meanwhile stay queued
      if (g_resized != 0) Render(screen);
    }
  }

  void Shutdown(const Screen& screen, bool clearedScreen) override {
    NoticeResize();
    const Frame frame = FrameOf(screen);
    std::string out;
    if (tooSmall_) {
      // Take the note away and leave as much of the grid as fits.
      out = "\x1b[0m\x1b[H\x1b[2J";
      out += RenderFrame(nullptr, frame, mode_, columns_, rows_);
    } else if (clearedScreen && AllBlank(frame)) {
      // The run ended on its clear screen: leave the terminal cleared in its
      // own colours.
      out = "\x1b[0m\x1b[H\x1b[2J";
    } else {
      out = Pending(frame);
    }
    out += kResetSequence;
    char pos[32];
    if (clearedScreen) {
      std::snprintf(pos, sizeof pos, "\x1b[%d;%dH", std::min(frame.cursorRow, std::max(rows_, 1)),
                    std::min(frame.cursorColumn, std::max(columns_, 1)));
      out += pos;
    } else {
      // What the run left stays on the screen; the shell's prompt comes on
      // the first row below it (the terminal scrolls when that row is past
      // its last one).
      const int below = std::max(frame.cursorRow, LastUsedRow(frame) + 1);
      std::snprintf(pos, sizeof pos, "\x1b[%d;1H", std::min(below, std::max(rows_, 1)));
      out += pos;
      if (below > rows_) out += "\r\n";
    }
    WriteAll(fd_, out);
  }

 private:
  // The last row holding a character or a background colour; 0 for none.
  static int LastUsedRow(const Frame& frame) {
    for (int row = kRows; row >= 1; --row)
      for (int col = 1; col <= kColumns; ++col) {
        const Cell& c = frame.cells[(row - 1) * kColumns + (col - 1)];
        if ((c.ch != ' ' && c.ch != 0) || (c.attr & 0x70) != 0) return row;
      }
    return 0;
  }

  static bool AllBlank(const Frame& frame) {
    for (const Cell& c : frame.cells)
      if ((c.ch != ' ' && c.ch != 0) || (c.attr & 0x70) != 0) return false;
    return true;
  }

  void ReadSize() {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      columns_ = ws.ws_col;
      rows_ = ws.ws_row;
    } else {
      columns_ = kColumns;  // size unknown: assume it fits
      rows_ = kRows;
    }
    tooSmall_ = columns_ < kColumns || rows_ < kRows;
  }

  // After a resize: the note while the terminal is too small, a full redraw
  // once it fits.
  void NoticeResize() {
    if (g_resized == 0) return;
    g_resized = 0;
    ReadSize();
    shown_.reset();
    noteShown_ = false;
  }

  void DrawNote() {
    if (noteShown_) return;
    noteShown_ = true;
    char size[64];
    std::snprintf(size, sizeof size, "(now %d x %d).", columns_, rows_);
    const std::string lines[] = {"Please make this terminal at least", "80 x 25 columns and rows", size};
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    int row = 1;
    for (const std::string& line : lines) {
      if (row > rows_) break;
      char pos[32];
      std::snprintf(pos, sizeof pos, "\x1b[%d;1H", row++);
      out += pos;
      out += line.substr(0, static_cast<std::size_t>(columns_));
    }
    WriteAll(fd_, out);
  }

  // The bytes that bring the terminal from what it shows to the frame.
  std::string Pending(const Frame& frame) {
    std::string out;
    if (!shown_) out = "\x1b[0m\x1b[H\x1b[2J";
    out += RenderFrame(shown_ ? &*shown_ : nullptr, frame, mode_);
    shown_ = frame;
    return out;
  }

  void Render(const Screen& screen) {
    NoticeResize();
    if (tooSmall_) {
      DrawNote();
      return;
    }
    if (shown_ && screen.generation == shownGeneration_) return;
    shownGeneration_ = screen.generation;
    lastRender_ = NowMs();
    const std::string out = Pending(FrameOf(screen));
    if (!out.empty()) WriteAll(fd_, out);
  }

  // Everything the terminal has sent so far goes into the decoder.
  void TakeInput() {
    char buf[256];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno == EIO)) TerminalGone();
      if (n < 0) break;
      decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), NowMs());
    }
    decoder_.Tick(NowMs());
    if (decoder_.TakeBreak()) RequestBreak();
  }

  // Sleep until the terminal has input, a signal arrives or the time is up.
  void WaitForInput(int timeoutMs) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const int r = poll(p, 2, timeoutMs);
    if (r > 0 && (p[1].revents & POLLIN) != 0) {
      char drain[64];
      while (read(g_wake[0], drain, sizeof drain) > 0) {
      }
    }
    if (r > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p[0].revents & POLLIN) == 0)
      TerminalGone();
  }

  int fd_;
  ColorMode mode_;
  KeyDecoder decoder_;
  std::optional<Frame> shown_;  // what the terminal shows; none: unknown
  std::uint64_t shownGeneration_ = 0;
  std::int64_t lastRender_ = -kRenderIntervalMs;
  int pendingScan_ = -1;
  int columns_ = kColumns;
  int rows_ = kRows;
  bool tooSmall_ = false;
  bool noteShown_ = false;
};

TerminalBackend* g_backend = nullptr;

void ShutdownTerminal(bool clearedScreen) {
  if (g_backend == nullptr) return;
  g_backend->Shutdown(TheScreen(), clearedScreen);
  RestoreTerminalNow();
  for (int sig : kEndingSignals) Install(sig, SIG_DFL, 0);
  Install(SIGINT, SIG_DFL, 0);
  Install(SIGWINCH, SIG_DFL, 0);
  SetBackend(nullptr);
  delete g_backend;
  g_backend = nullptr;
  close(g_tty);
  g_tty = -1;
}

// A way out that bypassed the exit tasks still leaves the terminal usable.
void RestoreAtExit() { RestoreTerminalNow(); }

}  // namespace

bool StartTerminal() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || !isatty(fd)) {
    if (fd >= 0) close(fd);
    std::fputs("verla: a terminal is needed (80 x 25 or larger)\n", stderr);
    return false;
  }
  if (tcgetattr(fd, &g_saved) != 0) {
    close(fd);
    std::fputs("verla: a terminal is needed (80 x 25 or larger)\n", stderr);
    return false;
  }
  g_tty = fd;
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;

  termios raw = g_saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  // A fatal signal on an exhausted stack still restores the terminal.
  static char altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);
  for (int sig : kEndingSignals) Install(sig, OnEndingSignal, SA_ONSTACK);
  Install(SIGINT, OnInterrupt, 0);
  Install(SIGWINCH, OnResize, 0);
  // A bulletin written to a closed pipe is a failed write (error 101), not
  // a reason to die.
  signal(SIGPIPE, SIG_IGN);

  g_active = 1;
  tcsetattr(fd, TCSANOW, &raw);  // keys typed ahead are kept, as in the PC's buffer
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(RestoreAtExit);
    atExitRegistered = true;
  }

  g_backend = new TerminalBackend(fd, ChooseColorMode(std::getenv("TERM"), std::getenv("COLORTERM")));
  SetBackend(g_backend);
  run::AddExitTask(&ShutdownTerminal);
  return true;
}

}  // namespace verla::console
