// How many bytes the program sends to its terminal, as a slow link (a 9600
// baud line moves 960 bytes a second) would carry them: the real program on
// a pseudo-terminal of 80 x 25, in a scratch copy of the demo board, with
// every byte it writes recorded and fed to a terminal model that tells when
// a screen stands. For each colour mode:
//   - the first screen (the form, from the program's start);
//   - one keystroke in a field (a letter typed over the first name);
//   - F1 opened and closed again (the help window of the first field);
//   - a whole default run (Enter at every question, to the program's exit).
// Each figure is the least and the most of several runs (how the renders
// fall between the program's steps can vary a little).
//
// Usage: terminal_bytes [runs [program]]   (default: 5 runs of the verla
// built beside it; another build, an older one say, can be measured alike)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/terminal_model.h"

namespace {

using Clock = std::chrono::steady_clock;
using verla::testing::TerminalModel;

constexpr int kFieldColumn = 32;
constexpr int kFirstFieldRow = 5;
constexpr int kQuietMs = 150;  // no byte for this long: the program waits

struct Mode {
  const char* name;
  std::vector<std::pair<const char*, const char*>> environment;
};

// The program on its own pseudo-terminal, every byte it sends kept.
class Recorded {
 public:
  Recorded(const std::filesystem::path& board, const Mode& mode, const char* program) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
      std::perror("forkpty");
      std::exit(1);
    }
    if (pid_ == 0) {
      if (chdir(board.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("COLORTERM");
      unsetenv("VERLA_COLORS");
      unsetenv("NO_COLOR");
      for (const auto& [name, value] : mode.environment) setenv(name, value, 1);
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Recorded() {
    if (!ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  // Reads until the terminal shows what `done` looks for and the program has
  // sent nothing for a moment; false when it never comes or the program ends.
  bool WaitFor(const std::function<bool(const TerminalModel&)>& done) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      const bool quiet = !Read(kQuietMs);
      if (ended_) return false;
      if (quiet && done(model_)) return true;
    }
    return false;
  }
  // Reads until the program ends.
  bool WaitForEnd() {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!ended_ && Clock::now() < until) Read(100);
    return ended_;
  }
  void Type(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("write");
  }
  std::size_t Sent() const { return sent_; }
  const TerminalModel& Model() const { return model_; }

 private:
  // One wait for output; true when some came.
  bool Read(int waitMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    char buf[8192];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {  // the program has ended and the terminal closed
      ended_ = waitpid(pid_, nullptr, 0) == pid_;
      return false;
    }
    sent_ += static_cast<std::size_t>(n);
    model_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::size_t sent_ = 0;
  bool ended_ = false;
  TerminalModel model_;
};

bool Shows(const TerminalModel& t, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (t.Text(1, row, 80).find(text) != std::string::npos) return true;
  return false;
}
bool CursorAt(const TerminalModel& t, int column, int row) {
  return t.CursorVisible() && t.CursorColumn() == column && t.CursorRow() == row;
}
bool FormAlone(const TerminalModel& t) {
  return Shows(t, "[ F1 Help ] [ F2 About ]") && !Shows(t, "Help v1.00") && CursorAt(t, kFieldColumn, kFirstFieldRow);
}

struct Figures {
  std::size_t firstScreen = 0, keystroke = 0, helpOpenClose = 0, wholeRun = 0;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "terminal_bytes: %s\n", what);
  std::exit(1);
}

std::filesystem::path FreshBoard(const std::filesystem::path& scratch) {
  const std::filesystem::path board = scratch / "board";
  std::filesystem::remove_all(board);
  std::filesystem::copy(std::filesystem::path(VERLA_SOURCE_DIR) / "demo", board,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  return board;
}

Figures Measure(const std::filesystem::path& scratch, const Mode& mode, const char* program) {
  Figures f;
  {
    Recorded r(FreshBoard(scratch), mode, program);
    if (!r.WaitFor(FormAlone)) Fail("the form never came");
    f.firstScreen = r.Sent();
    std::size_t before = r.Sent();
    r.Type("\x1bOP");
    if (!r.WaitFor([](const TerminalModel& t) { return Shows(t, "Help v1.00"); })) Fail("F1 opened nothing");
    r.Type("q");
    if (!r.WaitFor(FormAlone)) Fail("the help window never closed");
    f.helpOpenClose = r.Sent() - before;
    before = r.Sent();
    r.Type("x");
    if (!r.WaitFor([](const TerminalModel& t) { return CursorAt(t, kFieldColumn + 1, kFirstFieldRow); }))
      Fail("the keystroke never showed");
    f.keystroke = r.Sent() - before;
    r.Type("\x03");
    r.WaitForEnd();
  }
  {
    Recorded r(FreshBoard(scratch), mode, program);
    // The questions asked with the default answers: the RIP path and the
    // backup drive are skipped.
    for (int row : {5, 6, 7, 8, 9, 10, 12, 14}) {
      if (!r.WaitFor([row](const TerminalModel& t) { return CursorAt(t, kFieldColumn, row); }))
        Fail("a question never came");
      r.Type("\r");
    }
    if (!r.WaitForEnd()) Fail("the run never ended");
    f.wholeRun = r.Sent();
  }
  return f;
}

std::string Range(const std::vector<std::size_t>& v) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return *lo == *hi ? std::to_string(*lo) : std::to_string(*lo) + "–" + std::to_string(*hi);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* program = argc > 2 ? argv[2] : VERLA_BINARY;
  char scratchTemplate[] = "/tmp/verla-terminal-bytes-XXXXXX";
  if (mkdtemp(scratchTemplate) == nullptr) Fail("no scratch directory");
  const std::filesystem::path scratch = scratchTemplate;
  const Mode modes[] = {
      {"16 colours", {{"VERLA_COLORS", "16"}}},
      {"256 colours", {}},
      {"24-bit", {{"COLORTERM", "truecolor"}}},
  };
  std::vector<std::vector<Figures>> all;
  for (const Mode& m : modes) {
    std::vector<Figures> figures;
    for (int i = 0; i < runs; ++i) figures.push_back(Measure(scratch, m, program));
    all.push_back(figures);
  }
  std::filesystem::remove_all(scratch);

  std::printf("| bytes sent (%d runs each) |", runs);
  for (const Mode& m : modes) std::printf(" %s |", m.name);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < std::size(modes); ++i) std::printf("---|");
  std::printf("\n");
  const struct {
    const char* name;
    std::size_t Figures::*field;
  } rows[] = {
      {"first screen", &Figures::firstScreen},
      {"one keystroke in a field", &Figures::keystroke},
      {"F1 open and close", &Figures::helpOpenClose},
      {"whole default run", &Figures::wholeRun},
  };
  for (const auto& row : rows) {
    std::printf("| %s |", row.name);
    for (const auto& figures : all) {
      std::vector<std::size_t> v;
      for (const Figures& f : figures) v.push_back(f.*row.field);
      std::printf(" %s |", Range(v).c_str());
    }
    std::printf("\n");
  }
  return 0;
}
