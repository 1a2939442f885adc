#pragma once
// Runs the real program as a child process, the way cron or a shell starts
// it: arguments, a working directory, standard output and standard error
// each into a file, standard input from /dev/null or closed, optionally with
// no controlling terminal (a new session) and no TERM, or with a
// pseudo-terminal of the test's as its controlling terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace verla::e2e {

struct Launch {
  std::vector<std::string> args;    // after the program's name
  std::filesystem::path directory;  // where it starts
  bool newSession = true;           // setsid: no controlling terminal
  bool withoutTerm = true;          // TERM unset
  bool stdinClosed = false;         // otherwise /dev/null
  int controllingTerminal = -1;     // a pty slave to make the controlling terminal
  std::vector<std::string> prefix;  // a program to run it under (e.g. unshare ...)
};

struct Outcome {
  int code = -1;  // exit code; 128 + n after signal n
  std::string out, err;
};

inline std::string ReadWhole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Child {
 public:
  Child(const Launch& launch, const std::filesystem::path& outputs) {
    static int serial = 0;
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++serial);
    out_ = outputs / ("out-" + tag);
    err_ = outputs / ("err-" + tag);
    pid_ = fork();
    if (pid_ == 0) Exec(launch);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t Pid() const { return pid_; }

  // Polls until the program (not the child before it starts the program)
  // holds `target` open, or it ended.
  bool WaitForOpen(const std::filesystem::path& target, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid_);
    const std::filesystem::path fds = proc / "fd";
    const std::filesystem::path program = std::filesystem::canonical(VERLA_BINARY);
    while (std::chrono::steady_clock::now() < until && Running()) {
      std::error_code ec;
      if (std::filesystem::read_symlink(proc / "exe", ec) != program) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(fd.path(), linkError) == target) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // What the program wrote on standard error so far.
  std::string ErrSoFar() const { return ReadWhole(err_); }
  std::string OutSoFar() const { return ReadWhole(out_); }

  // Polls until the program wrote text on standard error (or it ended).
  bool WaitForErr(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (ErrSoFar().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      finished_ = Code(status);
      return false;
    }
    return true;
  }

  // Waits for the program to end (killed after the timeout: code -1).
  Outcome Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    Outcome o;
    while (Running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      finished_ = -1;
    }
    o.code = finished_;
    o.out = ReadWhole(out_);
    o.err = ReadWhole(err_);
    return o;
  }

 private:
  static int Code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }

  [[noreturn]] void Exec(const Launch& launch) const {
    if (launch.newSession || launch.controllingTerminal >= 0) setsid();
    if (launch.controllingTerminal >= 0) ioctl(launch.controllingTerminal, TIOCSCTTY, 0);
    if (chdir(launch.directory.c_str()) != 0) _exit(126);
    const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (launch.stdinClosed) {
      close(STDIN_FILENO);
    } else {
      const int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, STDIN_FILENO);
    }
    if (launch.controllingTerminal >= 0) close(launch.controllingTerminal);
    if (launch.withoutTerm) unsetenv("TERM");
    unsetenv("TMUX");
    std::vector<std::string> all = launch.prefix;
    // A cross build's binary runs under its emulator (VERLA_EMULATOR is
    // empty in a native build).
    std::istringstream emulator(VERLA_EMULATOR);
    all.insert(all.end(), std::istream_iterator<std::string>(emulator), std::istream_iterator<std::string>());
    all.push_back(VERLA_BINARY);
    all.insert(all.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }

  pid_t pid_ = -1;
  int finished_ = -1;
  std::filesystem::path out_, err_;
};

// Runs the program to its end.
inline Outcome RunProgram(const Launch& launch, const std::filesystem::path& outputs) {
  Child child(launch, outputs);
  return child.Wait();
}

}  // namespace verla::e2e
