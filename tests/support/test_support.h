#pragma once
// Helpers shared by the unit tests: a scripted console backend, the run's
// stop turned into an exception, and scratch directories.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "failure/runtime_error.h"
#include "records/activity_tallies.h"
#include "stop/console_link.h"
#include "stop/stop.h"
#include "stop/stop_testing.h"
#include "support/create_in_place.h"
#include "support/seams/fault_injection.h"
#include "support/seams/fixed_today.h"
#include "support/seams/moments.h"

namespace verla {

// Puts every process-wide object of run/process_state.h (but the terminal's,
// its clock apart, and the history's) back as a fresh process has it: zeroed
// records, a blank screen with no backend and no window, no Ctrl-Break, no
// injected faults or overrides, no stop hook (process_state_reset.cpp).
void ResetProcessState();

}  // namespace verla

namespace verla::testing {

// Keys come from a script; reading past its end stops the run with code 99
// so a test that waits for a key it never gets fails instead of hanging.
class ScriptedBackend : public console::Backend {
 public:
  std::deque<int> keys;
  int pauses = 0;
  int flushes = 0;

  void Type(std::string_view text) {
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  }
  void Scan(int code) {
    keys.push_back(0);
    keys.push_back(code);
  }
  int ReadByte(const console::Screen&) override;
  void DiscardKeys() override { keys.clear(); }
  void Pause(const console::Screen&, int) override { ++pauses; }
  void Flush(const console::Screen&) override { ++flushes; }
};

inline constexpr int kOutOfKeys = 99;

// A console link whose every answer a test gives; what it is not given it
// leaves alone (no look for Ctrl-Break, no terminal, text not drawn, input
// not read as typed).
struct FakeConsoleLink final : stop::ConsoleLink {
  std::function<void()> poll;
  std::function<bool(int fd)> isConsole;
  std::function<void(std::string_view text)> show;
  std::function<std::size_t(char* buffer, std::size_t capacity)> typed;

  void PollForBreak() override {
    if (poll) poll();
  }
  bool IsTheConsole(int fd) override { return isConsole && isConsole(fd); }
  bool DrawsText() override { return static_cast<bool>(show); }
  void ShowText(std::string_view text) override { show(text); }
  bool ReadsTyped() override { return static_cast<bool>(typed); }
  std::size_t ReadTyped(char* buffer, std::size_t capacity) override { return typed(buffer, capacity); }
};

// Fresh process-wide state for each test: blank screen, scripted backend,
// the stop turned into a thrown stop::RunStopped, no injected faults, zeroed
// records, and a scratch directory as the current directory.
class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Process-wide state as a fresh process has it (ResetProcessState), with
  // this fixture's backend and the stop turned into an exception.
  void FreshProcess();

  // Write a file (relative to the scratch directory), creating directories.
  void WriteFile(const std::string& path, std::string_view bytes);
  std::string ReadFile(const std::string& path);
  bool Exists(const std::string& path);

  ScriptedBackend backend;
  std::filesystem::path scratch;
  std::filesystem::path previousDir;
};

// The nine-line sample log, one line per entry (no line ends).
std::vector<std::string> NineLineSampleLog();
// The counts of the nine-line sample log (a 14400 bps call and a local one
// on a Sunday, three transfers, a 12-line message, door 4, 37 minutes).
ActivityTallies NineLineSampleTallies();

// VERLA.SYS as the setup form writes it when every answer is left at its
// default: 2706 bytes, laid out field by field.
std::string DefaultAnswersRecord();

// Runs body in a child process and gives its exit code (the body's result,
// or the code a stop of the run gave), or 1000 + the signal that ended it.
// The child may first get a limit on the size of the files it writes (the
// limit signal ignored, so a write past it fails as on a full disk), when
// the tests run as root, become an ordinary user (uid and gid 65534), and be
// refused every new thread (a limit of one process for its user; the child
// ends with 92 where the limit does not hold, as for root).
struct ChildSetup {
  long fileSizeLimit = -1;  // bytes; -1: none
  bool ordinaryUser = false;
  bool noNewThreads = false;
};
int RunInChild(const ChildSetup& setup, const std::function<int()>& body);
inline constexpr int kNobody = 65534;

// A pipe standing for one output stream of the program (its write end is
// given to what writes); Take reads what was written so far.
struct PipeStream {
  int fds[2] = {-1, -1};
  PipeStream();
  ~PipeStream();
  PipeStream(const PipeStream&) = delete;
  PipeStream& operator=(const PipeStream&) = delete;
  std::string Take();
};

// The kinds of the file operations that body makes, in order, for a test
// that then makes each of them fail in turn.
std::vector<file::Op> TracedOperations(const std::function<void()>& body);

// The exit code with which the statement stops the run; -1 when it returns.
#define VERLA_STOP_CODE(statement)                    \
  ([&]() -> int {                                     \
    try {                                             \
      statement;                                      \
    } catch (const ::verla::stop::RunStopped& stop) { \
      return stop.exitCode;                           \
    }                                                 \
    return -1;                                        \
  }())

}  // namespace verla::testing
