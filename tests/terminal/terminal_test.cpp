// The terminal backend on a real pseudo-terminal: a child process takes the
// pty as its controlling terminal, runs the console, and ends one way or
// another; the terminal must be left as it was found every time.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/progress.h"
#include "analysis/progress_testing.h"
#include "console/colours.h"
#include "console/console.h"
#include "failure/runtime_error.h"
#include "file/file_ops.h"
#include "stop/stop.h"
#include "stop/stop_testing.h"
#include "support/pty_output.h"
#include "support/terminal_model.h"
#include "terminal/terminal_state.h"
#include "terminal/terminal_testing.h"

namespace verla::terminal {
namespace {

using namespace verla::console;

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A child on its own pseudo-terminal. The parent keeps the slave side open
// to read its settings and input queue.
class PtyChild {
 public:
  PtyChild(const std::function<void()>& body, int columns = 80, int rows = 25) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave_) != 0) _exit(120);
      body();
      _exit(121);  // the body must end the process itself
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyChild() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  // Reads the child's output until it holds `text` (true) or time runs out.
  bool WaitForOutput(const std::string& text, int timeoutMs = 30000) {
    const std::int64_t until = NowMs() + timeoutMs;
    for (;;) {
      Drain(20);
      if (output_.find(text, searchedFrom_) != std::string::npos) {
        searchedFrom_ = output_.find(text, searchedFrom_) + text.size();
        return true;
      }
      if (NowMs() > until) return false;
    }
  }

  // Waits for the child to end, reading its output meanwhile.
  bool WaitForExit(int timeoutMs = 30000) {
    const std::int64_t until = NowMs() + timeoutMs;
    while (NowMs() < until) {
      if (master_ < 0)
        usleep(10000);
      else
        Drain(10);
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        exited_ = true;
        Drain(0);
        return true;
      }
    }
    return false;
  }

  // Waits for the child to end without reading its output: a terminal
  // nobody reads stays stalled meanwhile.
  bool WaitForExitUnread(int timeoutMs) {
    const std::int64_t until = NowMs() + timeoutMs;
    while (NowMs() < until) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        exited_ = true;
        return true;
      }
      usleep(5000);
    }
    return false;
  }
  // Reads what the child wrote so far (waiting up to waitMs for the first
  // byte).
  void ReadOutput(int waitMs) { Drain(waitMs); }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Signal(int sig) { kill(pid_, sig); }
  // The terminal goes away: its reads in the child end in EIO.
  void Hangup() {
    close(master_);
    master_ = -1;
  }
  void Resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  termios Settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& Before() const { return before_; }
  int PendingInput() const {
    int n = -1;
    ioctl(slave_, FIONREAD, &n);
    return n;
  }
  // Types bytes and waits (reading its output meanwhile) until the child
  // has read them.
  bool TypeAndWaitUntilRead(const std::string& bytes, int timeoutMs = 30000) {
    return verla::testing::TypeAndWaitUntilRead(master_, slave_, pid_, bytes, output_, timeoutMs);
  }
  int Status() const { return status_; }
  const std::string& Output() const { return output_; }

 private:
  void Drain(int waitMs) { verla::testing::DrainPtyMaster(master_, output_, waitMs); }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string output_;
  std::size_t searchedFrom_ = 0;
  int status_ = 0;
  bool exited_ = false;
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// In the child: bring up the terminal, show a marker, and wait for a key.
void StartAndShowReady() {
  if (!StartTerminal()) _exit(122);
  ClrScr();
  Write("ready");
  Flush();
}

// The program's changes to the terminal's meta key setting (mode 1036), in
// order: s for a save, h for on, l for off, r for the saved one back.
std::string MetaKeyChanges(const std::string& out) {
  std::string changes;
  const std::string mode = "\x1b[?1036";
  for (std::size_t at = out.find(mode); at != std::string::npos; at = out.find(mode, at + 1))
    if (at + mode.size() < out.size()) changes += out[at + mode.size()];
  return changes;
}

enum class Ending { kExit, kSignal };

struct WayOut {
  const char* name;
  std::function<void()> child;             // runs after StartAndShowReady
  std::function<void(PtyChild&)> trigger;  // what the parent does once ready
  Ending ending;
  int code;           // exit code or signal
  const char* shown;  // text the screen must show, or nullptr
};

void TypeKeyAfterReady(PtyChild& c) { c.Type("k"); }

// A failure nobody catches, as in the program (whose main catches nothing;
// in the test, gtest would catch it).
[[noreturn]] void Throw() { throw std::runtime_error("unexpected"); }
[[noreturn]] void FailUncaught() noexcept { Throw(); }

void CheckWayOut(const WayOut& w) {
  PtyChild child([&] {
    // The default disposition a program started from a shell finds; a
    // sanitizer's runtime puts its own crash report there, which the program
    // keeps and puts back like any other handler it finds.
    signal(SIGSEGV, SIG_DFL);
    StartAndShowReady();
    w.child();
  });
  ASSERT_TRUE(child.WaitForOutput("ready")) << child.Output();
  EXPECT_EQ(child.Settings().c_lflag & (ICANON | ECHO), 0u) << "the program runs the terminal raw";
  w.trigger(child);
  ASSERT_TRUE(child.WaitForExit());
  if (w.ending == Ending::kExit) {
    ASSERT_TRUE(WIFEXITED(child.Status())) << "status " << child.Status();
    EXPECT_EQ(WEXITSTATUS(child.Status()), w.code);
  } else {
    ASSERT_TRUE(WIFSIGNALED(child.Status())) << "status " << child.Status();
    EXPECT_EQ(WTERMSIG(child.Status()), w.code);
  }
  EXPECT_TRUE(SameSettings(child.Settings(), child.Before()));
  // Colours and cursor put back after the last thing drawn.
  const std::string& out = child.Output();
  const auto reset = out.rfind("\x1b[0m\x1b[?25h");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_EQ(out.find("\x1b[?25l", reset), std::string::npos);
  EXPECT_EQ(out.find("\x1b[0;", reset), std::string::npos);
  // Alt with a key as Esc and the key while the program runs, the terminal's
  // own setting saved first and given back on the way out.
  EXPECT_EQ(MetaKeyChanges(out), "shr");
  EXPECT_LT(out.find("\x1b[?1036h"), out.find("ready"));
  if (w.shown != nullptr) {
    EXPECT_NE(out.find(w.shown), std::string::npos) << out;
  }
}

TEST(Terminal, EveryWayOutLeavesTheTerminalAsItWasFound) {
  const WayOut cases[] = {
      {"normal end on the cleared screen",
       [] {
         ReadKey();
         ClrScr();
         Flush();
         stop::RunExitTasks(true);
         std::exit(0);
       },
       TypeKeyAfterReady, Ending::kExit, 0, nullptr},
      {"runtime error",
       [] {
         ReadKey();
         RuntimeError(2, Location{0x0006, 0x0001});
       },
       TypeKeyAfterReady, Ending::kExit, 2, "Runtime error 002 at 0006:0001."},
      {"Ctrl-C typed", [] { ReadKey(); }, [](PtyChild& c) { c.Type("\x03"); }, Ending::kExit, 255, "^C"},
      {"SIGINT sent", [] { ReadKey(); }, [](PtyChild& c) { c.Signal(SIGINT); }, Ending::kExit, 255, "^C"},
      {"SIGTERM", [] { ReadKey(); }, [](PtyChild& c) { c.Signal(SIGTERM); }, Ending::kSignal, SIGTERM, nullptr},
      {"SIGHUP", [] { ReadKey(); }, [](PtyChild& c) { c.Signal(SIGHUP); }, Ending::kSignal, SIGHUP, nullptr},
      {"SIGQUIT", [] { ReadKey(); }, [](PtyChild& c) { c.Signal(SIGQUIT); }, Ending::kSignal, SIGQUIT, nullptr},
      {"SIGSEGV",
       [] {
         ReadKey();
         raise(SIGSEGV);
       },
       TypeKeyAfterReady, Ending::kSignal, SIGSEGV, nullptr},
      {"uncaught failure",
       [] {
         ReadKey();
         FailUncaught();
       },
       TypeKeyAfterReady, Ending::kSignal, SIGABRT, nullptr},
  };
  for (const WayOut& w : cases) {
    SCOPED_TRACE(w.name);
    CheckWayOut(w);
  }
}

// A render cut short by a signal may leave the terminal's line-drawing set
// switched in (outside UTF-8 the frames are drawn with it): an ending signal
// and a suspend switch it out before they give the terminal back, as the
// terminal's description says. Under UTF-8 nothing more is sent.
TEST(Terminal, AWayOutInTheMiddleOfLineDrawingGivesTheShellItsCharactersBack) {
  const struct {
    const char* locale;
    const char* term;
    int signal;
    const char* restore;  // sent before the reset
  } cases[] = {
      {"C", "xterm-256color", SIGTERM, "\x1b(B"},
      {"C", "linux", SIGTERM, "\x0f"},
      {"C", "xterm-256color", SIGTSTP, "\x1b(B"},
      {"C.UTF-8", "xterm-256color", SIGTERM, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.term + " " + strsignal(c.signal));
    PtyChild child([&] {
      setenv("LC_ALL", c.locale, 1);
      setenv("TERM", c.term, 1);
      StartAndShowReady();
      // What a render cut short leaves: the set switched in (either way a
      // terminal may switch it), lines drawn.
      const char cut[] = "\x1b(0\x0eqqqq";
      if (write(STDOUT_FILENO, cut, sizeof cut - 1) < 0) _exit(123);
      raise(c.signal);
      ReadKey();
      _exit(124);
    });
    ASSERT_TRUE(child.WaitForOutput("qqqq")) << child.Output();
    const std::string way = c.signal == SIGTSTP ? "\x1b[0m\x1b[?25h\x1b[999;1H" : "\x1b[0m\x1b[?25h";
    ASSERT_TRUE(child.WaitForOutput(way)) << child.Output();
    const std::string& out = child.Output();
    const std::size_t cut = out.find("qqqq") + 4;
    EXPECT_EQ(out.substr(cut, out.find(way, cut) - cut), c.restore);
    if (c.signal != SIGTSTP) {
      ASSERT_TRUE(child.WaitForExit());
      EXPECT_TRUE(WIFSIGNALED(child.Status()) && WTERMSIG(child.Status()) == c.signal);
    }
  }
}

// A run ended from outside while a bulletin or backup is being written
// leaves no half-written temporary file beside it.
TEST(Terminal, EndingBySignalOrHangupLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    std::function<void(PtyChild&)> trigger;
    bool ignoreHangupSignal;  // so the terminal's end is met by a read
  };
  const Case cases[] = {
      {"SIGTERM", [](PtyChild& c) { c.Signal(SIGTERM); }, false},
      {"SIGHUP", [](PtyChild& c) { c.Signal(SIGHUP); }, false},
      {"terminal gone", [](PtyChild& c) { c.Hangup(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char dirTemplate[] = "/tmp/verla-temps-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const bool ignore = c.ignoreHangupSignal;
    PtyChild child([&] {
      if (chdir(dir.c_str()) != 0) _exit(123);
      static file::File bulletin;
      if (file::CreateReplacement(bulletin, "BULL1.BBS") != 0) _exit(124);
      if (file::WriteLine(bulletin, "half a bulletin") != 0) _exit(125);
      StartAndShowReady();
      if (ignore) signal(SIGHUP, SIG_IGN);
      ReadKey();
      _exit(126);
    });
    ASSERT_TRUE(child.WaitForOutput("ready")) << child.Output();
    c.trigger(child);
    ASSERT_TRUE(child.WaitForExit());
    EXPECT_TRUE(WIFSIGNALED(child.Status())) << "status " << child.Status();
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
  }
}

TEST(Terminal, InputTypedBeforeTheEndDoesNotReachTheShell) {
  PtyChild child([] {
    StartAndShowReady();
    // Leave typed bytes unread in the terminal, then end normally.
    for (int i = 0; i < 500; ++i) {
      int n = 0;
      ioctl(STDIN_FILENO, FIONREAD, &n);
      if (n >= 3) break;
      usleep(10000);
    }
    stop::RunExitTasks(true);
    std::exit(0);
  });
  ASSERT_TRUE(child.WaitForOutput("ready"));
  child.Type("ls\r");
  ASSERT_TRUE(child.WaitForExit());
  EXPECT_TRUE(WIFEXITED(child.Status()) && WEXITSTATUS(child.Status()) == 0);
  EXPECT_EQ(child.PendingInput(), 0);
  EXPECT_TRUE(SameSettings(child.Settings(), child.Before()));
}

TEST(Terminal, KeysComeAsThePcGivesThem) {
  // The child ends with an exit code made of the two bytes it read.
  PtyChild child([] {
    StartAndShowReady();
    const int a = ReadKey();
    const int b = ReadKey();
    stop::RunExitTasks(false);
    std::_Exit(a == 0 ? b : 200 + a % 50);
  });
  ASSERT_TRUE(child.WaitForOutput("ready"));
  child.Type("\x1bOP");  // F1
  ASSERT_TRUE(child.WaitForExit());
  ASSERT_TRUE(WIFEXITED(child.Status()));
  EXPECT_EQ(WEXITSTATUS(child.Status()), 59);
}

// F1 whose bytes straggle in, each read on its own, is still F1 where the
// program reads it: its own terminal, its own reads and decoder. The child's
// clock stands still, so no wait for a lone Esc can end between the bytes
// however slowly they come (the waits themselves are the decoder's, tested
// with their times in key_decoder_test.cpp); each byte is sent only once the
// one before it has been read, so the reads are separate ones.
std::int64_t StandingClock() { return 0; }

TEST(Terminal, AnF1WhoseBytesComeInSeparateReadsIsStillF1) {
  for (const std::vector<std::string>& pieces :
       {std::vector<std::string>{"\x1b", "O", "P"}, std::vector<std::string>{"\x1b", "[", "1", "1", "~"}}) {
    SCOPED_TRACE(pieces.size() == 3 ? "xterm F1" : "rxvt F1");
    PtyChild child([] {
      terminal::gTerminal.clock = StandingClock;
      StartAndShowReady();
      const int a = ReadKey();
      const int b = a == 0 ? ReadKey() : 0;
      const int c = ReadKey();  // the key after it: nothing of F1 was left over
      stop::RunExitTasks(false);
      std::_Exit(a == 0 && b == 59 && c == 'z' ? 0 : 100 + a % 50);
    });
    ASSERT_TRUE(child.WaitForOutput("ready"));
    for (const std::string& piece : pieces) ASSERT_TRUE(child.TypeAndWaitUntilRead(piece)) << "read on its own";
    child.Type("z");
    ASSERT_TRUE(child.WaitForExit());
    ASSERT_TRUE(WIFEXITED(child.Status()));
    EXPECT_EQ(WEXITSTATUS(child.Status()), 0) << "first key " << WEXITSTATUS(child.Status()) - 100;
  }
}

// The child's clock: the test moves it, so how often the terminal is drawn
// depends on the writes alone, never on how busy the machine is.
std::int64_t gFakeNowMs = 0;
std::int64_t FakeNow() { return gFakeNowMs; }

// Every change of the grid is a chance to draw, but the terminal is drawn at
// most once per render interval (33 ms) while the program works, and at once
// when it waits for a key.
TEST(Terminal, RendersWhenWaitingForAKeyAndOtherwiseSeldom) {
  const struct {
    int writes;
    int msPerWrite;
    std::size_t atLeast, atMost;  // renders
  } cases[] = {
      {20000, 0, 2, 2},        // no time passes: the first change and the key wait
      {20000, 1, 600, 610},    // 20 s of writes: one render per 33 ms
      {1000, 40, 1000, 1002},  // each write after more than 33 ms: each one drawn
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.writes) + " writes " + std::to_string(c.msPerWrite) + " ms apart");
    PtyChild child([&] {
      terminal::gTerminal.clock = FakeNow;
      if (!StartTerminal()) _exit(122);
      // Writes into one cell, each a change of the grid; then a key wait
      // with no explicit flush.
      for (int i = 0; i < c.writes; ++i) {
        GotoXY(1, 2);
        WriteChar(static_cast<std::uint8_t>('a' + i % 26));
        gFakeNowMs += c.msPerWrite;
      }
      GotoXY(1, 1);
      Write("waiting for a key");
      ReadKey();
      stop::RunExitTasks(false);
      std::_Exit(0);
    });
    ASSERT_TRUE(child.WaitForOutput("waiting for a key")) << "the key wait brings the terminal up to date";
    child.Type("x");
    ASSERT_TRUE(child.WaitForExit());
    // Each render goes to that cell (the cursor waits after it) to draw it.
    std::size_t renders = 0;
    for (std::size_t at = 0; (at = child.Output().find("\x1b[2;1H", at)) != std::string::npos; ++at) ++renders;
    EXPECT_GE(renders, c.atLeast);
    EXPECT_LE(renders, c.atMost);
    testing::TerminalModel shown;
    shown.Feed(child.Output());
    EXPECT_EQ(shown.Text(1, 1, 17), "waiting for a key");
  }
}

// A screen cleared while the program works is not sent on its own, long
// after the last render or not: a run that ends there leaves the clear to
// the exit (one clear, in the terminal's own colours), and text written onto
// the cleared screen goes out with the clear. On a terminal that does not
// erase in colour a cleared black screen would cost a space per cell.
TEST(Terminal, AClearedScreenGoesOutWithWhatFollowsIt) {
  const struct {
    const char* term;
    bool writeAfterTheClear;  // else the run ends on the cleared screen
  } cases[] = {
      {"xterm-256color", false},
      {"vt100", false},
      {"xterm-256color", true},
      {"vt100", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.writeAfterTheClear ? ", text after the clear" : ", the end"));
    PtyChild child([&] {
      setenv("TERM", c.term, 1);
      setenv("VERLA_COLORS", "16", 1);
      terminal::gTerminal.clock = FakeNow;
      if (!StartTerminal()) _exit(122);
      TextBackground(kLightGrey);
      TextColor(kWhite);
      ClrScr();
      for (int row = 3; row <= 20; ++row) {
        GotoXY(4, row);
        Write("a form of many rows");
      }
      ReadKey();
      gFakeNowMs += 1000;
      TextBackground(kBlack);
      TextColor(kWhite);
      ClrScr();
      gFakeNowMs += 1000;
      if (c.writeAfterTheClear) {
        GotoXY(4, 1);
        Write("next");
        ReadKey();
        stop::RunExitTasks(false);
      } else {
        stop::RunExitTasks(true);
      }
      std::_Exit(0);
    });
    // Every row of the form, whether it came in one frame or (the child's
    // first write drawn at once) in two, then the end of that frame.
    for (int row = 3; row <= 20; ++row) ASSERT_TRUE(child.WaitForOutput("a form of many rows")) << child.Output();
    ASSERT_TRUE(child.WaitForOutput("\x1b[?25h")) << "the form drawn to its end";
    const std::size_t formDrawn = child.Output().size();
    child.Type("k");
    if (c.writeAfterTheClear) {
      ASSERT_TRUE(child.WaitForOutput("next")) << child.Output();
      child.Type("k");
    }
    ASSERT_TRUE(child.WaitForExit());
    const std::string& out = child.Output();
    const std::string tail = out.substr(formDrawn);
    testing::TerminalModel shown({.backgroundErase = std::string_view(c.term) != "vt100"});
    shown.Feed(out);
    ASSERT_TRUE(shown.Faults().empty()) << shown.Faults().front();
    for (int row = 1; row <= 25; ++row) {
      const std::string want =
          c.writeAfterTheClear && row == 1 ? "   next" + std::string(73, ' ') : std::string(80, ' ');
      EXPECT_EQ(shown.Text(1, row, 80), want) << "row " << row;
    }
    if (!c.writeAfterTheClear) {
      const std::size_t clear = tail.find("\x1b[2J");
      ASSERT_NE(clear, std::string::npos) << tail;
      EXPECT_EQ(tail.find("\x1b[2J", clear + 1), std::string::npos) << "one clear: " << tail;
      EXPECT_EQ(tail.rfind("\x1b[0m\x1b[H", clear), clear - 7) << "the clear in the terminal's own colours";
      EXPECT_EQ(tail.find(' '), std::string::npos) << "no blanks painted: " << tail;
      EXPECT_EQ(shown.At(40, 12).bg, testing::kOwnColour);
    }
  }
}

// However fast the spinner turns, the terminal gets at most about 30
// updates a second: the child turns it for half a second on its own clock.
TEST(Terminal, SpinnerReachesTheTerminalAtMostAboutThirtyTimesASecond) {
  constexpr int kTurningMs = 500;
  PtyChild child([] {
    StartAndShowReady();
    analysis::ResetSpinner();
    const std::int64_t start = NowMs();
    while (NowMs() - start < kTurningMs) analysis::TickProgress();
    stop::RunExitTasks(false);
    std::_Exit(0);
  });
  ASSERT_TRUE(child.WaitForOutput("ready")) << child.Output();
  ASSERT_TRUE(child.WaitForExit());
  ASSERT_TRUE(WIFEXITED(child.Status()) && WEXITSTATUS(child.Status()) == 0);
  // Each update that shows a new spinner glyph puts it at column 80 of row 1.
  const std::string& out = child.Output();
  std::size_t updates = 0;
  for (std::size_t at = 0; (at = out.find("\x1b[1;80H", at)) != std::string::npos; ++at) ++updates;
  EXPECT_GE(updates, 3u) << "the spinner is shown while it turns";
  EXPECT_LE(updates, static_cast<std::size_t>(kTurningMs / 33 + 3)) << "updates in " << kTurningMs << " ms";
}

// Keys typed while the program pauses (the opening effect of a window) wait
// for the next key read.
TEST(Terminal, KeysTypedDuringAPauseAreKeptForAfterwards) {
  PtyChild child([] {
    StartAndShowReady();
    Pause(600);
    const int key = ReadKey();
    stop::RunExitTasks(false);
    std::_Exit(key);
  });
  ASSERT_TRUE(child.WaitForOutput("ready")) << child.Output();
  child.Type("k");
  ASSERT_TRUE(child.WaitForExit()) << "the key typed during the pause was lost";
  ASSERT_TRUE(WIFEXITED(child.Status()));
  EXPECT_EQ(WEXITSTATUS(child.Status()), 'k');
}

// The "Runtime error" line stands on the screen grid at the cursor; when
// standard output is not the terminal it is written there as well, and on
// the terminal it is not written twice.
TEST(Terminal, FailureLineOnTheScreenAndOnAStandardOutputThatIsNotTheTerminal) {
  const std::string line = "Runtime error 002 at 0006:0002.";
  for (const bool toFile : {true, false}) {
    SCOPED_TRACE(toFile ? "standard output to a file" : "standard output on the terminal");
    char name[] = "/tmp/verla-stdout-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    std::fflush(stdout);  // nothing of this process's own output goes to the child's
    PtyChild child([&] {
      if (toFile) {
        const int out = open(name, O_WRONLY | O_TRUNC);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(123);
        close(out);
      }
      StartAndShowReady();
      GotoXY(5, 3);
      RuntimeError(2, Location{0x0006, 0x0002});
    });
    ASSERT_TRUE(child.WaitForExit());
    ASSERT_TRUE(WIFEXITED(child.Status()));
    EXPECT_EQ(WEXITSTATUS(child.Status()), 2);
    const std::string& out = child.Output();
    const auto drawn = out.find("\x1b[3;5H");
    ASSERT_NE(drawn, std::string::npos) << "drawn at the cursor: " << out;
    EXPECT_NE(out.find(line, drawn), std::string::npos) << out;
    EXPECT_EQ(out.find(line), out.rfind(line)) << "the line reaches the terminal once";
    std::ifstream in(name, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, toFile ? line + "\r\n" : "");
    unlink(name);
  }
}

TEST(Terminal, ATooSmallTerminalGetsANoteUntilItFits) {
  PtyChild child(
      [] {
        if (!StartTerminal()) _exit(122);
        ClrScr();
        Write("Hello");
        const int key = ReadKey();
        stop::RunExitTasks(false);
        std::_Exit(key);
      },
      60, 20);
  ASSERT_TRUE(child.WaitForOutput("at least")) << child.Output();
  EXPECT_EQ(child.Output().find("Hello"), std::string::npos) << "the grid is not drawn on a small terminal";
  // Typed at the note: not for the grid it hides.
  ASSERT_TRUE(child.TypeAndWaitUntilRead("b")) << "the program read the key";
  child.Resize(70, 24);
  ASSERT_TRUE(child.WaitForOutput("at least")) << "the note is redrawn for the new size";
  child.Resize(80, 25);
  ASSERT_TRUE(child.WaitForOutput("Hello"));
  child.Type("c");
  ASSERT_TRUE(child.WaitForExit());
  ASSERT_TRUE(WIFEXITED(child.Status()));
  EXPECT_EQ(WEXITSTATUS(child.Status()), 'c') << "the key typed at the note was dropped";
  EXPECT_TRUE(SameSettings(child.Settings(), child.Before()));
}

TEST(Terminal, WithoutATerminalTheProgramSaysSoAndTouchesNothing) {
  char dirTemplate[] = "/tmp/verla-notty-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  // The binary itself, or the binary under the emulator of a cross build.
  std::istringstream emulator(VERLA_EMULATOR);
  std::vector<std::string> words{std::istream_iterator<std::string>(emulator), {}};
  words.push_back(VERLA_BINARY);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal any more
    if (chdir(dir.c_str()) != 0) _exit(123);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(err[1], 2);
    close(err[0]);
    execvp(argv[0], argv.data());
    _exit(124);
  }
  close(err[1]);
  std::string message;
  char buf[256];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(message.find("terminal"), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

// A scratch directory for one child's files, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/verla-signals-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name;
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// In the child: no core files from the signals that would dump one.
void NoCoreFiles() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// Every signal whose default action ends the process ends it as SIGTERM
// does: the terminal is put back, the bulletin being written leaves no
// temporary file, and the process dies by that very signal.
TEST(Terminal, EverySignalThatEndsTheProcessPutsTheTerminalBackAndLeavesNoTemporaryFile) {
  std::vector<std::pair<std::string, int>> signals = {
      {"SIGXCPU", SIGXCPU},         {"SIGUSR1", SIGUSR1},   {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},
      {"SIGVTALRM", SIGVTALRM},     {"SIGPROF", SIGPROF},   {"SIGSYS", SIGSYS},       {"SIGIO", SIGIO},
      {"SIGPWR", SIGPWR},           {"SIGTRAP", SIGTRAP},   {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", SIGRTMIN},
      {"SIGRTMIN+3", SIGRTMIN + 3}, {"SIGRTMAX", SIGRTMAX},
  };
  for (const auto& [name, sig] : signals) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    PtyChild child([&] {
      NoCoreFiles();
      if (chdir(dir.Path().c_str()) != 0) _exit(123);
      static file::File bulletin;
      if (file::CreateReplacement(bulletin, "BULL1.BBS") != 0) _exit(124);
      if (file::WriteLine(bulletin, "half a bulletin") != 0) _exit(125);
      StartAndShowReady();
      ReadKey();
      _exit(126);
    });
    ASSERT_TRUE(child.WaitForOutput("ready")) << child.Output();
    child.Signal(sig);
    ASSERT_TRUE(child.WaitForExit());
    ASSERT_TRUE(WIFSIGNALED(child.Status())) << "status " << child.Status();
    EXPECT_EQ(WTERMSIG(child.Status()), sig);
    EXPECT_TRUE(SameSettings(child.Settings(), child.Before()));
    EXPECT_TRUE(dir.Names().empty()) << dir.Names().front();
    const std::string& out = child.Output();
    const auto reset = out.rfind("\x1b[0m\x1b[?25h");
    ASSERT_NE(reset, std::string::npos) << "colours and cursor put back";
    EXPECT_EQ(out.find("\x1b[?25l", reset), std::string::npos);
    EXPECT_EQ(MetaKeyChanges(out), "shr");
  }
}

// Past the file-size limit a write fails instead of killing the program:
// the run stops with error 101 like any short write, the older bulletin is
// kept whole, no temporary file stays and the terminal is put back.
TEST(Terminal, AWritePastTheFileSizeLimitStopsTheRunWithError101) {
  ScratchDir dir;
  {
    std::ofstream old(dir.Path() + "/BULL1.BBS", std::ios::binary);
    old << "the older bulletin\r\n";
  }
  PtyChild child([&] {
    NoCoreFiles();
    if (chdir(dir.Path().c_str()) != 0) _exit(123);
    StartAndShowReady();
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    GotoXY(1, 3);
    static file::File bulletin;
    CheckIo(file::CreateReplacement(bulletin, "BULL1.BBS"), Location{0x0006, 0x0003});
    for (int i = 0; i < 400; ++i) CheckIo(file::WriteLine(bulletin, std::string(78, 'x')), Location{0x0006, 0x0004});
    CheckIo(file::Close(bulletin), Location{0x0006, 0x0005});
    _exit(0);
  });
  ASSERT_TRUE(child.WaitForExit());
  ASSERT_TRUE(WIFEXITED(child.Status())) << "status " << child.Status();
  EXPECT_EQ(WEXITSTATUS(child.Status()), 101);
  EXPECT_NE(child.Output().find("Runtime error 101 at 0006:000"), std::string::npos) << child.Output();
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"BULL1.BBS"});
  EXPECT_EQ(dir.Read("BULL1.BBS"), "the older bulletin\r\n");
  EXPECT_TRUE(SameSettings(child.Settings(), child.Before()));
}

// Whatever the program found is what it leaves: a signal ignored by whoever
// started it (nohup) stays ignored while it runs, and handlers it found are
// put back once the terminal is shut down. The child exits with one bit set
// for each disposition that is not as it found it.
TEST(Terminal, SignalHandlersFoundAtTheStartAreKeptAndPutBack) {
  PtyChild child([] {
    struct sigaction own {};
    own.sa_handler = [](int) {};
    sigemptyset(&own.sa_mask);
    sigaction(SIGUSR1, &own, nullptr);
    sigaction(SIGALRM, &own, nullptr);
    signal(SIGHUP, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    StartAndShowReady();
    const int key = ReadKey();  // the parent sends SIGHUP first
    stop::RunExitTasks(false);
    auto handlerOf = [](int sig) {
      struct sigaction now {};
      sigaction(sig, nullptr, &now);
      return now.sa_handler;
    };
    int wrong = 0;
    if (handlerOf(SIGUSR1) != own.sa_handler) wrong |= 1;
    if (handlerOf(SIGALRM) != own.sa_handler) wrong |= 2;
    if (handlerOf(SIGHUP) != SIG_IGN) wrong |= 4;
    if (handlerOf(SIGTERM) != SIG_DFL) wrong |= 8;
    if (handlerOf(SIGTSTP) != SIG_DFL) wrong |= 16;
    if (handlerOf(SIGCONT) != SIG_DFL) wrong |= 32;
    if (key != 'k') wrong |= 64;
    std::_Exit(wrong);
  });
  ASSERT_TRUE(child.WaitForOutput("ready")) << child.Output();
  child.Signal(SIGHUP);
  child.Type("k");
  ASSERT_TRUE(child.WaitForExit());
  ASSERT_TRUE(WIFEXITED(child.Status())) << "an ignored SIGHUP ended the run: status " << child.Status();
  EXPECT_EQ(WEXITSTATUS(child.Status()), 0) << "bits: 1 SIGUSR1, 2 SIGALRM, 4 SIGHUP, 8 SIGTERM, 16 SIGTSTP, "
                                               "32 SIGCONT not as found, 64 the key";
}

// A terminal that does not read what the program writes (a stalled ssh, a
// paused pane) must not keep an ending signal from ending the program. The
// child draws without end; once it stops getting anywhere, a signal comes.
TEST(Terminal, AnEndingSignalEndsTheProgramOnATerminalThatReadsNothing) {
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    int progress[2];
    ASSERT_EQ(pipe2(progress, O_CLOEXEC), 0);
    PtyChild child([&] {
      NoCoreFiles();
      close(progress[0]);
      fcntl(progress[1], F_SETFL, O_NONBLOCK);
      StartAndShowReady();
      for (int i = 0;; ++i) {
        GotoXY(1, 1 + i % 25);
        for (int c = 0; c < 80; ++c) WriteChar(static_cast<std::uint8_t>('A' + (i + c) % 26));
        Flush();
        [[maybe_unused]] ssize_t n = write(progress[1], "+", 1);
      }
    });
    close(progress[1]);
    fcntl(progress[0], F_SETFL, O_NONBLOCK);
    // Stalled: no frame for half a second (the output is not read).
    std::int64_t lastFrame = NowMs();
    const std::int64_t giveUp = lastFrame + 20000;
    while (NowMs() - lastFrame < 500 && NowMs() < giveUp) {
      char buf[4096];
      pollfd p{progress[0], POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && read(progress[0], buf, sizeof buf) > 0) lastFrame = NowMs();
    }
    close(progress[0]);
    ASSERT_LT(NowMs(), giveUp) << "the terminal never stalled";
    child.Signal(sig);
    ASSERT_TRUE(child.WaitForExitUnread(30000)) << "the program stays blocked on its terminal";
    ASSERT_TRUE(WIFSIGNALED(child.Status())) << "status " << child.Status();
    EXPECT_EQ(WTERMSIG(child.Status()), sig);
    EXPECT_TRUE(SameSettings(child.Settings(), child.Before()));
  }
}

// In the child: runs body as a shell runs a job, in a process group of its
// own that is the terminal's foreground (a stop signal to the group of the
// session leader itself would be discarded, the group being orphaned). The
// child waits for the job and ends as it ended; the job's pid goes to pidOut.
[[noreturn]] void RunAsJob(int pidOut, const std::function<void()>& body) {
  const pid_t job = fork();
  if (job == 0) {
    signal(SIGTTOU, SIG_IGN);
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    body();
    _exit(121);
  }
  setpgid(job, job);
  [[maybe_unused]] ssize_t n = write(pidOut, &job, sizeof job);
  int st = 0;
  while (waitpid(job, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(st)) _exit(WEXITSTATUS(st));
  signal(WTERMSIG(st), SIG_DFL);
  kill(getpid(), WTERMSIG(st));
  _exit(127);
}

// The state letter of a process (R, S, T for stopped, ...).
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

// Suspended (kill -TSTP, as the shell's suspend sends it), the program gives
// the terminal back as it found it and stops; continued, it takes the
// terminal again in its own mode and draws the whole screen anew from its
// grid, since the shell has written over it meanwhile.
TEST(Terminal, SuspendGivesTheTerminalBackAndResumeRedrawsTheWholeScreen) {
  int jobPipe[2];
  ASSERT_EQ(pipe2(jobPipe, O_CLOEXEC), 0);
  PtyChild child([&] {
    RunAsJob(jobPipe[1], [] {
      StartAndShowReady();
      GotoXY(3, 2);
      Write("second row");
      const int key = ReadKey();
      stop::RunExitTasks(false);
      std::_Exit(key);
    });
  });
  close(jobPipe[1]);
  pid_t job = -1;
  ASSERT_EQ(read(jobPipe[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
  close(jobPipe[0]);
  ASSERT_TRUE(child.WaitForOutput("second row")) << child.Output();

  kill(job, SIGTSTP);
  const std::int64_t until = NowMs() + 30000;
  while (ProcessState(job) != 'T' && NowMs() < until) child.ReadOutput(10);
  ASSERT_EQ(ProcessState(job), 'T') << "the program did not stop";
  child.ReadOutput(50);
  EXPECT_TRUE(SameSettings(child.Settings(), child.Before())) << "the shell gets its terminal back while stopped";
  const std::string atStop = child.Output();
  const auto reset = atStop.rfind("\x1b[0m\x1b[?25h");
  ASSERT_NE(reset, std::string::npos) << "colours and cursor put back";
  EXPECT_EQ(atStop.find("\x1b[?25l", reset), std::string::npos);
  EXPECT_EQ(MetaKeyChanges(atStop), "shr") << "the shell gets its meta key setting back";

  kill(job, SIGCONT);
  ASSERT_TRUE(child.WaitForOutput("second row"))
      << "the screen is drawn again: " << child.Output().substr(atStop.size());
  const std::string redraw = child.Output().substr(atStop.size());
  ASSERT_NE(redraw.find("\x1b[2J"), std::string::npos) << "the whole screen, not only what changed";
  EXPECT_LT(redraw.find("\x1b[2J"), redraw.find("ready"));
  EXPECT_EQ(child.Settings().c_lflag & (ICANON | ECHO), 0u) << "raw again";
  EXPECT_EQ(MetaKeyChanges(redraw), "sh") << "the shell's setting saved anew, the program's on again";

  // Keys work as before, and the end puts the terminal back once more.
  child.Type("k");
  ASSERT_TRUE(child.WaitForExit());
  ASSERT_TRUE(WIFEXITED(child.Status())) << "status " << child.Status();
  EXPECT_EQ(WEXITSTATUS(child.Status()), 'k');
  EXPECT_TRUE(SameSettings(child.Settings(), child.Before()));
  EXPECT_EQ(MetaKeyChanges(child.Output()), "shrshr");
}

}  // namespace
}  // namespace verla::terminal
