// The terminal backend. The grid is drawn on the controlling terminal in raw
// mode; keys are read from it and decoded into the PC keyboard's codes.
// Ctrl-C arrives as a byte (signals from the keyboard are off) and is the
// program's Ctrl-Break; SIGINT from elsewhere is the same. Every way out puts
// the terminal back as it was found.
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

#include "common/printable.h"
#include "console/console.h"
#include "console/typed_input.h"
#include "stop/stop.h"
#include "terminal/charset.h"
#include "terminal/colour_mode.h"
#include "terminal/escapes.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "terminal/sent_bytes.h"
#include "terminal/terminal.h"
#include "terminal/terminal_signals.h"
#include "terminal/terminal_state.h"
#include "terminal/terminal_testing.h"

namespace verla::terminal {

namespace {

// Between two renders while the program runs (it renders at once whenever
// it waits for a key).
constexpr std::int64_t kRenderIntervalMs = 33;
// How often a key wait looks whether a program continued in the background
// has become the foreground job again.
constexpr int kBackgroundLookMs = 200;

using console::Backend;
using console::BreakRequested;
using console::Cell;
using console::kColumns;
using console::kRows;
using console::Screen;

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      CountSent(static_cast<std::size_t>(n));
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
  stop::RunCleanups();
  stop::RunExitTasks(false);
  UseDefaultHangUp();
  raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

std::int64_t NowMs() { return gTerminal.clock != nullptr ? gTerminal.clock() : MonotonicMs(); }

}  // namespace

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(int fd, const Output& output, const GlyphSet& glyphs, const KeyCharset& keys, int suspendByte)
      : fd_(fd), output_(output), glyphs_(glyphs), decoder_(keys), suspendByte_(suspendByte) {
    output_.glyphs = &glyphs_;
    decoder_.SetSuspendByte(suspendByte_);
    ReadSize();
  }

  // Whether the terminal's suspend character suspends the program (it does
  // but while a log is typed, where Ctrl-Z ends the log) or is a key.
  void SuspendOnItsKey(bool suspend) { decoder_.SetSuspendByte(suspend ? suspendByte_ : -1); }

  void ScreenChanged(const Screen& screen) override {
    const std::int64_t now = NowMs();
    if (now - lastRender_ < renderIntervalMs_) return;
    TakeInput();  // so a Ctrl-C typed while the program works is noticed
    // A screen just cleared, with nothing on it yet, is not drawn on its
    // own: it goes out with what comes onto it, and the clear at the end of
    // a run is the exit's own. A slow link is spared a blank screen that
    // nobody would see for long. Over a screen the terminal shows, the clear
    // keeps the pace as if it had been drawn, so what comes onto it shows a
    // render interval later, whole, and not half-written at once.
    if (AllBlankCells(screen)) {
      if (shown_) lastRender_ = now;
      return;
    }
    lastRender_ = now;
    Render(screen);
  }

  // Long work looks as often as it likes; the terminal is read and drawn
  // at most once a render interval.
  void Poll(const Screen& screen) override { ScreenChanged(screen); }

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
      if (const auto deadline = decoder_.Deadline())
        timeout = static_cast<int>(std::max<std::int64_t>(0, *deadline - NowMs()) + 1);
      NoteSent();  // everything is drawn: a test may take the screen as done
      WaitForInput(timeout);
    }
  }

  // Ctrl-Break was taken: the run ends with "^C" (the console calls this
  // just before it writes that).
  void DiscardKeys() override {
    breakTaken_ = true;
    if (TerminalReady()) tcflush(fd_, TCIFLUSH);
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
      if (ResizePending()) Render(screen);
    }
  }

  void Shutdown(const Screen& screen, bool clearedScreen) override {
    if (!TerminalReady()) return;  // continued in the background: the shell has the terminal
    NoticeResize();
    const Frame frame = FrameOf(screen);
    std::string out;
    if (tooSmall_ && breakTaken_) {
      // Ctrl-C on the note: the run ends from the note as from anywhere
      // else, "^C" on the row below it, and nothing of the grid, which the
      // sysop has not seen at this size.
      LeaveFromTheNote();
      return;
    }
    if (tooSmall_) {
      // Take the note away and leave as much of the grid as fits.
      out = RenderFrame(nullptr, frame, Sized()).bytes;
    } else if (clearedScreen && AllBlank(frame)) {
      // The run ended on its clear screen: leave the terminal cleared in its
      // own colours.
      out = kClearInOwnColours;
    } else {
      out = Pending(frame);
    }
    out += kResetSequence;
    if (clearedScreen) {
      AppendCursorMove(out, std::min(frame.cursorColumn, std::max(columns_, 1)),
                       std::min(frame.cursorRow, std::max(rows_, 1)));
    } else {
      // What the run left stays on the screen; the shell's prompt comes on
      // the first row below it (the terminal scrolls when that row is past
      // its last one).
      const int below = std::max(frame.cursorRow, LastUsedRow(frame) + 1);
      AppendCursorMove(out, 1, std::min(below, std::max(rows_, 1)));
      if (below > rows_) out += "\r\n";
    }
    WriteAll(fd_, out);
  }

 private:
  // The last row holding a character or a background colour; 0 for none.
  static int LastUsedRow(const Frame& frame) {
    for (int row = kRows; row >= 1; --row)
      for (int col = 1; col <= kColumns; ++col) {
        const Cell& c = frame.cells[Screen::IndexOf(col, row)];
        if ((c.ch != ' ' && c.ch != 0) || (c.attr & 0x70) != 0) return row;
      }
    return 0;
  }

  static bool AllBlankCells(const Screen& screen) {
    for (const Cell& c : screen.cells)
      if (c.ch != ' ' && c.ch != 0) return false;
    return true;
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
    const bool redraw = TakeRedraw();  // continued after a stop: the terminal shows something else
    if (!TakeResize() && !redraw) return;
    ReadSize();
    shown_.reset();
    noteShown_ = false;
  }

  void LeaveFromTheNote() {
    DrawNote();
    std::string out = kResetSequence;
    AppendCursorMove(out, 1, std::max(noteRows_, 1));
    out += "\r\n^C\r\n";  // the terminal scrolls when the note filled it
    WriteAll(fd_, out);
  }

  void DrawNote() {
    if (noteShown_) return;
    noteShown_ = true;
    char size[64];
    std::snprintf(size, sizeof size, "(now %d x %d).", columns_, rows_);
    const std::string lines[] = {"Please make this terminal at least", "80 x 25 columns and rows", size};
    std::string out = kClearInOwnColours;
    int row = 1;
    for (const std::string& line : lines) {
      if (row > rows_) break;
      AppendCursorMove(out, 1, row++);
      out += line.substr(0, static_cast<std::size_t>(columns_));
    }
    noteRows_ = row - 1;
    WriteAll(fd_, out);
  }

  // How to draw on the terminal at its present size.
  Output Sized() const {
    Output o = output_;
    o.columns = columns_;
    o.rows = rows_;
    return o;
  }

  // The bytes that bring the terminal from what it shows to the frame.
  std::string Pending(const Frame& frame) {
    Rendered r = RenderFrame(shown_ ? &*shown_ : nullptr, frame, Sized());
    shown_ = r.shown;
    return std::move(r.bytes);
  }

  void Render(const Screen& screen) {
    if (!TerminalReady()) return;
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
    while (TerminalReady()) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno == EIO)) TerminalGone();
      if (n < 0) break;
      decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), NowMs());
    }
    decoder_.Tick(NowMs());
    if (decoder_.TakeBreak()) console::RequestBreak();
    // The suspend character does what it does in any program: the whole
    // job stops, as the terminal itself would stop it (the suspend handler
    // gives the terminal back first, and a continue draws everything anew).
    // Started with no job-control shell above it (the program runs in the
    // session leader's own process group, as under tmux or sh -c), nothing
    // could continue it, and the system drops that stop: so does the key.
    if (decoder_.TakeSuspend() && getpgrp() != getsid(0)) kill(0, SIGTSTP);
    // Keys typed at the note are not for the form it hides.
    if (tooSmall_) decoder_.Clear();
  }

  // Sleep until the terminal has input, a signal arrives or the time is up.
  // While the program is not the terminal's foreground job only a signal
  // (SIGCONT) or a look every so often ends the wait.
  void WaitForInput(int timeoutMs) {
    const bool ready = TerminalReady();
    pollfd p[2] = {{ready ? fd_ : -1, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    if (!ready && (timeoutMs < 0 || timeoutMs > kBackgroundLookMs)) timeoutMs = kBackgroundLookMs;
    const int r = poll(p, 2, timeoutMs);
    if (r > 0 && (p[1].revents & POLLIN) != 0) DrainWake();
    if (r > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p[0].revents & POLLIN) == 0) TerminalGone();
  }

  int fd_;
  Output output_;
  GlyphSet glyphs_;
  KeyDecoder decoder_;
  std::optional<Frame> shown_;  // what the terminal shows; none: unknown
  std::uint64_t shownGeneration_ = 0;
  const std::int64_t renderIntervalMs_ = RenderIntervalMs(kRenderIntervalMs);
  std::int64_t lastRender_ = -kRenderIntervalMs;
  int pendingScan_ = -1;
  int columns_ = kColumns;
  int rows_ = kRows;
  int suspendByte_;
  int noteRows_ = 0;  // the rows the note takes
  bool tooSmall_ = false;
  bool noteShown_ = false;
  bool breakTaken_ = false;
};

namespace {

// Colours, erasing and character set as the environment and the terminal's
// terminfo entry say.
Output ChooseOutput() {
  const char* term = std::getenv("TERM");
  const TerminalCaps caps = ReadTerminalCaps(term);
  ColourSettings settings;
  settings.term = term;
  settings.colorterm = std::getenv("COLORTERM");
  settings.verlaColors = std::getenv("VERLA_COLORS");
  settings.noColor = std::getenv("NO_COLOR");
  settings.sty = std::getenv("STY");
  settings.tmux = std::getenv("TMUX");
  Output output;
  output.mode = ChooseColorMode(settings, caps);
  output.scheme = ColourSchemeNamed(std::getenv("VERLA_CONTRAST"));
  // tmux erases in the background colour and has ECH, though its own
  // terminfo entries leave both out.
  const bool tmux = term != nullptr && std::string_view(term).substr(0, 4) == "tmux";
  output.backgroundErase = caps.backgroundErase || tmux;
  output.eraseCharacters = caps.eraseCharacters || tmux;
  return output;
}

// The character that suspends a program on this terminal as it was set up
// (stty susp); -1 when it has none or makes no signals from keys (-isig).
int SuspendByte(const termios& settings) {
  const cc_t c = settings.c_cc[VSUSP];
  if ((settings.c_lflag & ISIG) == 0 || c == _POSIX_VDISABLE) return -1;
  return c;
}

void ShutdownTerminal(bool clearedScreen) {
  if (gTerminal.backend == nullptr) return;
  gTerminal.backend->Shutdown(console::TheScreen(), clearedScreen);
  RestoreTerminalNow();
  RemoveSignalHandlers();
  console::SetBackend(nullptr);
  delete gTerminal.backend;
  gTerminal.backend = nullptr;
  close(gTerminal.fd);
  gTerminal.fd = -1;
}

}  // namespace

// The program's terminal is the controlling terminal it opened as /dev/tty;
// tcgetsid answers only for a descriptor of that one.
bool IsTheTerminal(int fd) { return gTerminal.fd >= 0 && isatty(fd) && tcgetsid(fd) != -1; }

std::size_t ReadTypedLogLine(char* buffer, std::size_t capacity) {
  if (gTerminal.backend != nullptr) gTerminal.backend->SuspendOnItsKey(false);
  const std::size_t length = console::ReadTypedLine(buffer, capacity);
  if (gTerminal.backend != nullptr) gTerminal.backend->SuspendOnItsKey(true);
  return length;
}

bool TerminalCanShowTheForm() {
  const char* term = std::getenv("TERM");
  const TerminalCaps caps = ReadTerminalCaps(term);
  const bool dumb = term != nullptr && std::string_view(term) == "dumb";
  if (!dumb && (!caps.known || caps.cursorAddressing)) return true;
  const std::string line = "verla: this terminal (TERM=" + Printable(term) +
                           ") cannot show the setup form, having no cursor addressing; "
                           "verla --batch runs the board from its VERLA.SYS without it\n";
  std::fputs(line.c_str(), stderr);
  return false;
}

bool StartTerminal() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || !isatty(fd)) {
    if (fd >= 0) close(fd);
    std::fputs("verla: a terminal is needed (80 x 25 or larger)\n", stderr);
    return false;
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    close(fd);
    std::fputs("verla: a terminal is needed (80 x 25 or larger)\n", stderr);
    return false;
  }
  gTerminal.fd = fd;
  OpenSentNotes();
  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  InstallSignalHandlers(fd, saved, raw);
  tcsetattr(fd, TCSANOW, &raw);      // keys typed ahead are kept, as in the PC's buffer
  WriteAll(fd, kMetaSendsEscapeOn);  // Alt with a key as Esc and the key (see escapes.h)

  const GlyphSet glyphs = GlyphsFor(EnvironmentCodeset(), ReadTerminalCaps(std::getenv("TERM")));
  SetCharsetRestore(glyphs.lineDrawingOff.c_str());
  gTerminal.backend =
      new TerminalBackend(fd, ChooseOutput(), glyphs, KeyCharsetFor(EnvironmentCodeset()), SuspendByte(saved));
  console::SetBackend(gTerminal.backend);
  stop::AddExitTask(&ShutdownTerminal);
  return true;
}

}  // namespace verla::terminal
