#pragma once
// The real program on a pseudo-terminal of the test's own, started as an
// interactive shell starts a command: the pty's session leader is a small
// job-control shell that runs the program as a job, in a process group of
// its own that is the terminal's foreground. When the job stops (Ctrl-Z,
// SIGTSTP) the shell takes the terminal back, as bash does, and says so;
// Foreground() is the shell's `fg`: the terminal to the job, then SIGCONT.
//
//   PtyJob job({{"TERM", "xterm"}});       // scratch board directory
//   job.CopyDemoBoard();
//   job.Start();
//   ASSERT_TRUE(job.WaitForOutput("F1 Help"));
//   job.Type("\x1a");                      // Ctrl-Z
//   ASSERT_TRUE(job.WaitForStop());
//   job.Foreground();
//   auto code = job.WaitForExit();         // nullopt on timeout
//
// Everything the program sends stays in Output(), in order, for a terminal
// model to replay. The parent keeps the slave side open to read the
// terminal's settings and its unread input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_output.h"

namespace verla::e2e {

using Environment = std::vector<std::pair<std::string, std::string>>;

class PtyJob {
 public:
  // `environment` is set for the program (TERM among it; TMUX, COLORTERM,
  // VERLA_COLORS and NO_COLOR are unset unless given).
  explicit PtyJob(Environment environment, int columns = 80, int rows = 25)
      : environment_(std::move(environment)), columns_(columns), rows_(rows) {
    char dir[] = "/tmp/verla-pty-XXXXXX";
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = dir;
    board_ = root_ / "board";
    std::filesystem::create_directories(board_);
  }
  PtyJob(const PtyJob&) = delete;
  PtyJob& operator=(const PtyJob&) = delete;
  ~PtyJob() {
    if (job_ > 0) kill(-job_, SIGKILL);
    if (shell_ > 0 && !exited_) {
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    for (int fd : {master_, slave_, command_, report_})
      if (fd >= 0) close(fd);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& Board() const { return board_; }
  const std::filesystem::path& Root() const { return root_; }

  void CopyDemoBoard() const {
    std::filesystem::copy(std::filesystem::path(VERLA_SOURCE_DIR) / "demo", board_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks |
                              std::filesystem::copy_options::overwrite_existing);
  }

  std::string ReadFile(const std::string& path) const {
    std::ifstream in(board_ / path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // The terminal's suspend character, as `stty susp` sets it
  // (_POSIX_VDISABLE: none); Ctrl-Z unless set before Start.
  void SetSuspendCharacter(cc_t c) { suspend_ = c; }

  void Start(const std::vector<std::string>& args = {}) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns_);
    ws.ws_row = static_cast<unsigned short>(rows_);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    if (suspend_) {
      termios t{};
      tcgetattr(slave_, &t);
      t.c_cc[VSUSP] = *suspend_;
      tcsetattr(slave_, TCSANOW, &t);
    }
    tcgetattr(slave_, &before_);
    int commands[2], reports[2];
    if (pipe(commands) != 0 || pipe(reports) != 0) throw std::runtime_error("pipe");
    shell_ = fork();
    if (shell_ == 0) {
      close(master_);
      close(commands[1]);
      close(reports[0]);
      if (login_tty(slave_) != 0) _exit(120);
      Shell(args, commands[0], reports[1]);
    }
    close(commands[0]);
    close(reports[1]);
    command_ = commands[1];
    report_ = reports[0];
    fcntl(master_, F_SETFL, O_NONBLOCK);
    if (read(report_, &job_, sizeof job_) != static_cast<ssize_t>(sizeof job_)) job_ = -1;
    fcntl(report_, F_SETFL, O_NONBLOCK);
  }

  pid_t Job() const { return job_; }

  // Reads the program's output until what came since the last wait holds
  // `text`.
  bool WaitForOutput(const std::string& text, int timeoutMs = 30000) {
    const std::int64_t until = NowMs() + timeoutMs;
    for (;;) {
      Drain(20);
      const auto at = output_.find(text, searchedFrom_);
      if (at != std::string::npos) {
        searchedFrom_ = at + text.size();
        return true;
      }
      if (NowMs() > until) return false;
    }
  }

  // Reads until no byte has come for quietMs.
  void WaitForQuiet(int quietMs = 300, int timeoutMs = 10000) {
    const std::int64_t until = NowMs() + timeoutMs;
    std::size_t seen = output_.size();
    std::int64_t quietSince = NowMs();
    while (NowMs() < until) {
      Drain(20);
      if (output_.size() != seen) {
        seen = output_.size();
        quietSince = NowMs();
      } else if (NowMs() - quietSince >= quietMs) {
        return;
      }
    }
  }

  // Types bytes while the program waits for keys, and waits (reading its
  // output meanwhile) until it has read them.
  bool TypeAndWaitUntilRead(const std::string& bytes, int timeoutMs = 30000) {
    return verla::testing::TypeAndWaitUntilRead(master_, slave_, job_, bytes, output_, timeoutMs);
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void Resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends the job SIGWINCH
  }

  // Whether the job stopped, as the shell saw it (the shell has taken the
  // terminal back by then).
  bool WaitForStop(int timeoutMs = 30000) {
    const std::int64_t until = NowMs() + timeoutMs;
    while (NowMs() < until) {
      Drain(10);
      char c = 0;
      if (read(report_, &c, 1) == 1 && c == 'T') return true;
    }
    return false;
  }

  // The shell's fg: the terminal to the job, and the job continued.
  void Foreground() {
    const char c = 'f';
    ASSERT_EQ(write(command_, &c, 1), 1);
  }

  // The job's exit code (128 + n after signal n), once the shell has ended
  // with it; nullopt when it does not end in time.
  std::optional<int> WaitForExit(int timeoutMs = 60000) {
    const std::int64_t until = NowMs() + timeoutMs;
    while (NowMs() < until) {
      Drain(10);
      int status = 0;
      if (waitpid(shell_, &status, WNOHANG) == shell_) {
        exited_ = true;
        job_ = -1;
        Drain(0);
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return -1;
      }
    }
    return std::nullopt;
  }

  const std::string& Output() const { return output_; }
  // The output since a given length of it.
  std::string OutputSince(std::size_t length) const { return output_.substr(std::min(length, output_.size())); }

  termios Settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  bool SettingsAsBefore() const {
    const termios now = Settings();
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_cflag == before_.c_cflag &&
           now.c_lflag == before_.c_lflag && std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
  }

  static std::int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }

 private:
  // The session leader: runs the program as a job and reports its stops;
  // ends with the job's exit code (128 + n after signal n).
  [[noreturn]] void Shell(const std::vector<std::string>& args, int commands, int reports) {
    signal(SIGTTOU, SIG_IGN);  // a shell hands the terminal to and fro
    for (const char* name : {"TMUX", "COLORTERM", "VERLA_COLORS", "NO_COLOR", "STY", "VERLA_CONTRAST"}) unsetenv(name);
    for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
    const pid_t job = fork();
    if (job == 0) {
      close(commands);
      close(reports);
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpgrp());
      signal(SIGTTOU, SIG_DFL);
      if (chdir(board_.c_str()) != 0) _exit(126);
      std::vector<std::string> all{VERLA_BINARY};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    [[maybe_unused]] ssize_t n = write(reports, &job, sizeof job);
    for (;;) {
      int st = 0;
      if (waitpid(job, &st, WUNTRACED) < 0) {
        if (errno == EINTR) continue;
        _exit(125);
      }
      if (WIFSTOPPED(st)) {
        tcsetpgrp(STDIN_FILENO, getpgrp());
        const char stopped = 'T';
        n = write(reports, &stopped, 1);
        char c = 0;
        if (read(commands, &c, 1) != 1) _exit(124);
        tcsetpgrp(STDIN_FILENO, job);
        kill(-job, SIGCONT);
        continue;
      }
      _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
    }
  }

  void Drain(int waitMs) { verla::testing::DrainPtyMaster(master_, output_, waitMs); }

  Environment environment_;
  int columns_, rows_;
  std::filesystem::path root_, board_;
  int master_ = -1, slave_ = -1, command_ = -1, report_ = -1;
  pid_t shell_ = -1, job_ = -1;
  bool exited_ = false;
  std::optional<cc_t> suspend_;
  termios before_{};
  std::string output_;
  std::size_t searchedFrom_ = 0;
};

}  // namespace verla::e2e
