#pragma once
// End-to-end harness: the real program inside tmux, on a pane of exactly
// 80 x 25, typed at with send-keys and read back with capture-pane.
//
//   TEST(EndToEnd, Something) {
//     VERLA_REQUIRE_TMUX();                    // skips when tmux is missing
//     verla::e2e::TmuxSession s;               // scratch board directory
//     s.WriteFile("WC30/ACTIVITY.001", "..."); // files the run should find
//     s.Start();                               // verla in a fresh tmux server
//     ASSERT_TRUE(s.WaitForTextAt(4, 1, "Ostra v3.00")) << s.Dump();
//     s.Type("C:\\LOG");                       // literal text
//     s.Press("Enter");                        // tmux key names: F1, Escape,
//                                              // BSpace, Left, Right, C-c ...
//     auto code = s.WaitForExit();             // nullopt on timeout
//     auto pane = s.Capture();                 // characters and colours
//     EXPECT_EQ(pane.At(4, 1).fg, 15);         // bright white (ANSI 97)
//   }                                          // server killed, files removed
//
// Every wait polls the pane until what it expects is there or the timeout
// passes; nothing waits a fixed time. Rows and columns are 1-based as on the
// PC screen. Each session has its own tmux server on its own socket (-S, in
// the session's scratch directory), so tests never meet each other or a
// user's tmux, and nothing is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace verla::e2e {

inline constexpr int kPaneColumns = 80;
inline constexpr int kPaneRows = 25;

// A colour as tmux reports it: kDefault, a palette index 0..255 (the ANSI
// colours 0..7, their bright forms 8..15), or kRgb | 0xRRGGBB.
inline constexpr int kDefault = -1;
inline constexpr int kRgb = 1 << 24;
inline constexpr int Rgb(int r, int g, int b) { return kRgb | (r << 16) | (g << 8) | b; }

struct PaneCell {
  std::string glyph = " ";  // the character, UTF-8
  int fg = kDefault;
  int bg = kDefault;
  bool bold = false;
};

// Two cells look the same: the same glyph in the same colours, where a blank
// shows only its background (its text colour and boldness cannot be seen,
// and the program may erase blanks rather than write spaces). capture-pane
// leaves out erased cells at a row's end, which then read as the terminal's
// own background: black, as any of the black backgrounds the modes send.
inline bool IsBlack(int colour) { return colour == kDefault || colour == 0 || colour == 16 || colour == Rgb(0, 0, 0); }
inline bool operator==(const PaneCell& a, const PaneCell& b) {
  if (a.glyph != b.glyph) return false;
  if (a.glyph == " ") return a.bg == b.bg || (IsBlack(a.bg) && IsBlack(b.bg));
  return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold;
}

struct PaneCapture {
  std::vector<std::vector<PaneCell>> rows;  // kPaneRows rows of kPaneColumns cells

  const PaneCell& At(int column, int row) const { return rows.at(row - 1).at(column - 1); }
  // The characters of `length` cells from (column, row), UTF-8.
  std::string Text(int column, int row, int length) const {
    std::string s;
    for (int c = column; c < column + length && c <= kPaneColumns; ++c) s += At(c, row).glyph;
    return s;
  }
  std::string Row(int row) const { return Text(1, row, kPaneColumns); }
  // The whole pane, one line per row, for failure messages.
  std::string Dump() const {
    std::string s;
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
      char label[16];
      std::snprintf(label, sizeof label, "%2d|", r);
      s += label + Row(r) + "|\n";
    }
    return s;
  }
};

inline bool operator==(const PaneCapture& a, const PaneCapture& b) { return a.rows == b.rows; }

// Where two panes first look different, for failure messages.
inline std::string FirstDifference(const PaneCapture& a, const PaneCapture& b) {
  for (int row = 1; row <= kPaneRows; ++row)
    for (int col = 1; col <= kPaneColumns; ++col) {
      const PaneCell& x = a.At(col, row);
      const PaneCell& y = b.At(col, row);
      if (!(x == y))
        return "cell (" + std::to_string(col) + ", " + std::to_string(row) + "): '" + x.glyph + "' fg " +
               std::to_string(x.fg) + " bg " + std::to_string(x.bg) + " became '" + y.glyph + "' fg " +
               std::to_string(y.fg) + " bg " + std::to_string(y.bg);
    }
  return "none";
}

namespace detail {

struct CommandResult {
  int status = -1;  // exit code, -1 when it could not run
  std::string out;
};

// Runs a program (no shell) and collects its standard output.
inline CommandResult RunCommand(const std::vector<std::string>& args) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    // Only standard output leads to the pipe (the tmux server that a client
    // starts must not hold it open).
    dup2(pipeFds[1], STDOUT_FILENO);
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDERR_FILENO);
    unsetenv("TMUX");  // never talk to a tmux the tests run inside
    if (getenv("TERM") == nullptr) setenv("TERM", "xterm", 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  CommandResult r;
  char buf[4096];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

inline int Sgr256(const std::vector<int>& p, std::size_t& i) {
  // 38;5;n or 38;2;r;g;b (i at the 38/48)
  if (i + 2 < p.size() && p[i + 1] == 5) {
    i += 2;
    return p[i];
  }
  if (i + 4 < p.size() && p[i + 1] == 2) {
    const int c = Rgb(p[i + 2], p[i + 3], p[i + 4]);
    i += 4;
    return c;
  }
  return kDefault;
}

inline void ApplySgr(const std::string& params, PaneCell& pen) {
  std::vector<int> p;
  std::stringstream ss(params);
  std::string field;
  while (std::getline(ss, field, ';')) p.push_back(field.empty() ? 0 : std::atoi(field.c_str()));
  if (p.empty()) p.push_back(0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0)
      pen = PaneCell{};
    else if (v == 1)
      pen.bold = true;
    else if (v == 22)
      pen.bold = false;
    else if (v >= 30 && v <= 37)
      pen.fg = v - 30;
    else if (v == 38)
      pen.fg = Sgr256(p, i);
    else if (v == 39)
      pen.fg = kDefault;
    else if (v >= 40 && v <= 47)
      pen.bg = v - 40;
    else if (v == 48)
      pen.bg = Sgr256(p, i);
    else if (v == 49)
      pen.bg = kDefault;
    else if (v >= 90 && v <= 97)
      pen.fg = v - 90 + 8;
    else if (v >= 100 && v <= 107)
      pen.bg = v - 100 + 8;
  }
}

// capture-pane -p -e -N output into cells. The pen carries over from line
// to line, as tmux writes only the changes.
inline PaneCapture ParseCapture(const std::string& text) {
  PaneCapture cap;
  cap.rows.assign(kPaneRows, std::vector<PaneCell>(kPaneColumns));
  PaneCell pen;
  int row = 0, column = 0;
  for (std::size_t i = 0; i < text.size() && row < kPaneRows;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++row;
      column = 0;
      ++i;
      continue;
    }
    if (b == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && (text[j] < 0x40 || text[j] > 0x7e)) ++j;
      if (j < text.size() && text[j] == 'm') ApplySgr(text.substr(i + 2, j - i - 2), pen);
      i = j + 1;
      continue;
    }
    if (b == 0x1b) {  // other escapes (e.g. ESC ( B): skip the escape and one byte
      i += 2;
      continue;
    }
    std::size_t len = 1;
    if (b >= 0xF0)
      len = 4;
    else if (b >= 0xE0)
      len = 3;
    else if (b >= 0xC0)
      len = 2;
    if (column < kPaneColumns) {
      PaneCell cell = pen;
      cell.glyph = text.substr(i, len);
      cap.rows[row][column] = cell;
    }
    ++column;
    i += len;
  }
  return cap;
}

}  // namespace detail

struct StartOptions {
  std::string term = "xterm-256color";  // TERM the program sees
  std::string colorterm;                // COLORTERM; empty: unset
  std::string redirections;             // shell redirections for the program, e.g. "<&-"
  std::string prelude;                  // shell commands run just before it, e.g. "ulimit -f 100"
  std::string locale = "C.UTF-8";       // LC_ALL the program sees
  // Further environment variables (name, value) for the program.
  std::vector<std::pair<std::string, std::string>> environment;
  // Keep every byte the program sends to the terminal (SentBytes).
  bool recordBytes = false;
};

class TmuxSession {
 public:
  using Millis = std::chrono::milliseconds;
  // Long enough for a small machine busy with other work: a wait ends as
  // soon as what it expects is there.
  static constexpr Millis kDefaultTimeout{30000};

  static bool Available() { return detail::RunCommand({"tmux", "-V"}).status == 0; }

  TmuxSession() {
    std::string templ = (std::filesystem::temp_directory_path() / "verla-e2e-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = buf.data();
    board_ = root_ / "board";
    socket_ = (root_ / "tmux.sock").string();
    std::filesystem::create_directory(board_);
  }
  ~TmuxSession() {
    if (started_) Tmux({"kill-server"});
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The board directory: the program's current directory.
  const std::filesystem::path& Board() const { return board_; }
  void WriteFile(const std::string& relative, std::string_view bytes) const {
    const auto p = board_ / relative;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(board_ / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(board_ / relative); }

  // Starts the program in the board directory on a fresh 80 x 25 pane.
  // The pane stays as the program left it after it ends, so its last screen
  // can be read.
  void Start(const StartOptions& options = {}) {
    {
      std::ofstream conf(root_ / "tmux.conf");
      conf << "set -g status off\nset -g default-size 80x25\nset -g history-limit 100\n";
    }
    {
      std::ofstream script(root_ / "run.sh");
      script << "cd " << detail::ShellQuote(board_.string()) << " || exit 1\n"
             << "TERM=" << detail::ShellQuote(options.term) << "; export TERM\n";
      if (options.colorterm.empty())
        script << "unset COLORTERM\n";
      else
        script << "COLORTERM=" << detail::ShellQuote(options.colorterm) << "; export COLORTERM\n";
      script << "LC_ALL=" << detail::ShellQuote(options.locale) << "; export LC_ALL\n";
      for (const auto& [name, value] : options.environment)
        script << name << "=" << detail::ShellQuote(value) << "; export " << name << "\n";
      // The program notes the bytes it has sent at every key wait (SentNotes).
      if (options.recordBytes)
        script << "VERLA_TEST_SENT_NOTES=" << detail::ShellQuote((root_ / "sent.notes").string())
               << "; export VERLA_TEST_SENT_NOTES\n";
      if (options.recordBytes) {
        // The recorder is attached once the pane is up; the program starts
        // only after that, so not a byte is missed.
        const std::string go = (root_ / "recording").string();
        script << "while [ ! -e " << detail::ShellQuote(go) << " ]; do sleep 0.01; done\n";
      }
      const std::string exitFile = (root_ / "exit").string();
      const std::string stty = (root_ / "stty").string();
      script << "stty -g > " << detail::ShellQuote(stty + ".before") << "\n"
             << options.prelude << "\n"
             << detail::ShellQuote(VERLA_BINARY) << " " << options.redirections << "\n"
             << "code=$?; stty -g > " << detail::ShellQuote(stty + ".after") << "\n"
             << "echo $code > " << detail::ShellQuote(exitFile + ".tmp") << " && mv "
             << detail::ShellQuote(exitFile + ".tmp") << " " << detail::ShellQuote(exitFile)
             << "\n"
             // Keep the pane, untouched, until the server is killed.
             << "exec sleep 100000\n";
    }
    const auto r =
        detail::RunCommand({"tmux", "-S", socket_, "-f", (root_ / "tmux.conf").string(), "new-session", "-d", "-s",
                            "verla", "-x", "80", "-y", "25", "sh " + detail::ShellQuote((root_ / "run.sh").string())});
    started_ = true;
    if (r.status != 0) ADD_FAILURE() << "tmux new-session failed";
    if (options.recordBytes) {
      const std::string bytes = (root_ / "sent.bytes").string();
      if (Tmux({"pipe-pane", "-t", "verla", "-O", "cat > " + detail::ShellQuote(bytes)}).status != 0)
        ADD_FAILURE() << "tmux pipe-pane failed";
      std::ofstream((root_ / "recording").string()).put('\n');
    }
  }

  // Every byte the program has sent to the terminal so far (Start with
  // recordBytes).
  std::string SentBytes() const {
    std::ifstream in(root_ / "sent.bytes", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The program's notes of the bytes it had sent each time it waited for a
  // key with everything drawn, and once more when it gave the terminal back
  // (Start with recordBytes; terminal/sent_bytes.h).
  std::vector<std::size_t> SentNotes() const {
    std::ifstream in(root_ / "sent.notes");
    std::vector<std::size_t> notes;
    for (std::size_t n = 0; in >> n;) notes.push_back(n);
    return notes;
  }
  // The first `count` bytes the program sent, once the recording holds them
  // (nullopt if it never does).
  std::optional<std::string> SentBytesUpTo(std::size_t count, Millis timeout = kDefaultTimeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const std::string bytes = SentBytes();
      if (bytes.size() >= count) return bytes.substr(0, count);
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(Millis(5));
    }
  }
  // The scratch directory of the session (outside the board).
  const std::filesystem::path& Root() const { return root_; }

  // After the program ended: the terminal settings are those it found, and
  // the cursor is visible.
  bool TerminalRestored() const {
    auto read = [&](const char* suffix) {
      std::ifstream in(root_ / (std::string("stty") + suffix));
      std::string line;
      std::getline(in, line);
      return line;
    };
    const std::string before = read(".before");
    return !before.empty() && before == read(".after");
  }
  bool CursorVisible() const {
    return Tmux({"display-message", "-p", "-t", "verla", "#{cursor_flag}"}).out.rfind("1", 0) == 0;
  }
  // The terminal cursor's row, 1-based (where a shell prompt would come).
  int CursorRow() const {
    const std::string out = Tmux({"display-message", "-p", "-t", "verla", "#{cursor_y}"}).out;
    return out.empty() ? -1 : std::atoi(out.c_str()) + 1;
  }
  // Changes the pane's size (the program sees SIGWINCH).
  void Resize(int columns, int rows) {
    Tmux({"resize-window", "-t", "verla", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }
  // Copies the bundled demo board (its log and its drive entries) into the board.
  // The demo board, without its board file (VERLA.CFG) unless asked: a
  // board as it is before the sysop writes one.
  void CopyDemoBoard(bool withBoardFile = false) const {
    std::filesystem::copy(std::filesystem::path(VERLA_SOURCE_DIR) / "demo", board_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks |
                              std::filesystem::copy_options::overwrite_existing);
    if (!withBoardFile) std::filesystem::remove(board_ / "VERLA.CFG");
  }

  // Ends the program's server and starts the program afresh in the same
  // board directory.
  void Restart(const StartOptions& options = {}) {
    if (started_) Tmux({"kill-server"});
    started_ = false;
    std::error_code ec;
    std::filesystem::remove(root_ / "exit", ec);
    // A fresh socket: the old server may still be going away.
    socket_ = (root_ / ("tmux-" + std::to_string(++restarts_) + ".sock")).string();
    Start(options);
  }

  // Sends raw bytes to the program, as a terminal of some family would send
  // them for a key (for example "\x1b[[A", F1 on the Linux console).
  void SendBytes(std::string_view bytes) {
    std::vector<std::string> args = {"send-keys", "-t", "verla", "-H"};
    for (unsigned char b : bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", b);
      args.emplace_back(hex);
    }
    Tmux(args);
  }
  // The cursor's position, 1-based (column, row); {0, 0} when unknown.
  std::pair<int, int> Cursor() const {
    const std::string out = Tmux({"display-message", "-p", "-t", "verla", "#{cursor_x} #{cursor_y}"}).out;
    int x = -1, y = -1;
    if (std::sscanf(out.c_str(), "%d %d", &x, &y) != 2) return {0, 0};
    return {x + 1, y + 1};
  }
  // Waits until the cursor stands at (column, row).
  bool WaitForCursorAt(int column, int row, Millis timeout = kDefaultTimeout) const {
    return PollUntil(timeout, [&] { return Cursor() == std::pair<int, int>(column, row); });
  }
  // Waits until the pane, as captured, satisfies the predicate.
  template <typename Pred>
  bool WaitForPane(Pred done, Millis timeout = kDefaultTimeout) const {
    return PollUntil(timeout, [&] { return done(Capture()); });
  }

  // Types text literally (no key names).
  void Type(std::string_view text) { Tmux({"send-keys", "-t", "verla", "-l", std::string(text)}); }
  // Presses named keys, as tmux names them: "Enter", "Escape", "F1", "BSpace",
  // "Left", "Right", "Up", "Home", "C-c", ...
  void Press(std::string_view key) { Tmux({"send-keys", "-t", "verla", std::string(key)}); }

  PaneCapture Capture() const {
    return detail::ParseCapture(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "verla"}).out);
  }
  std::string Dump() const { return Capture().Dump(); }

  // Waits until the text stands at (column, row).
  bool WaitForTextAt(int column, int row, std::string_view text, Millis timeout = kDefaultTimeout) const {
    const std::size_t cells = Utf8Length(text);
    return PollUntil(timeout, [&] { return Capture().Text(column, row, static_cast<int>(cells)) == text; });
  }
  // Waits until the text stands anywhere on the pane (within one row).
  bool WaitForText(std::string_view text, Millis timeout = kDefaultTimeout) const {
    return PollUntil(timeout, [&] {
      const PaneCapture cap = Capture();
      for (int r = 1; r <= kPaneRows; ++r)
        if (cap.Row(r).find(text) != std::string::npos) return true;
      return false;
    });
  }
  // Waits for the program to end; its exit code, or nullopt on timeout.
  std::optional<int> WaitForExit(Millis timeout = kDefaultTimeout) const {
    std::optional<int> code;
    PollUntil(timeout, [&] {
      std::ifstream in(root_ / "exit");
      int value = 0;
      if (in >> value) code = value;
      return code.has_value();
    });
    return code;
  }

 private:
  detail::CommandResult Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return detail::RunCommand(args);
  }
  static std::size_t Utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
  }
  template <typename Pred>
  static bool PollUntil(Millis timeout, Pred done) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(Millis(20));
    }
  }

  std::string socket_;
  std::filesystem::path root_;
  std::filesystem::path board_;
  int restarts_ = 0;
  bool started_ = false;
};

}  // namespace verla::e2e

#define VERLA_REQUIRE_TMUX()                                                              \
  do {                                                                                    \
    if (!::verla::e2e::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed"; \
  } while (false)
