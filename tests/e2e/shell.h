#pragma once
// Shell commands for the tests of the shipped files (the nightly run's
// command lines, the manual page, the package): a command line run with
// standard input from /dev/null and its two outputs kept, and a scratch
// directory that goes with the test.
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/process_runner.h"

namespace verla::e2e {

// A text as one word for the shell.
inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Shell {
  int code = -1;
  std::string out, err;
};

// Runs a command with sh; its outputs pass through files in `scratch`.
inline Shell RunShell(const std::string& command, const std::filesystem::path& scratch) {
  const std::filesystem::path out = scratch / "shell.out", err = scratch / "shell.err";
  const std::string line = "(" + command + ") </dev/null >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int status = std::system(line.c_str());
  Shell r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
  r.out = ReadWhole(out);
  r.err = ReadWhole(err);
  return r;
}

inline bool Have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A new directory under `parent` (the system's temporary directory unless
// given), removed with everything in it at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::string templ = (parent / "verla-scratch-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace verla::e2e
