// How a run ends: what it leaves for standard error once the exit tasks
// have run, the line of a failure and the notes its final clear screen
// wiped, in a process of its own (the stop ends it).
#include "stop/stop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "e2e/shell.h"
#include "stop/stop_testing.h"

namespace verla::stop {
namespace {

struct Ending {
  int code = -1;
  std::string err;
};

// A child that sets the stop layer up, then stops with exit code 3.
template <typename Setup>
Ending StopInAChild(bool clearedScreen, Setup setup) {
  e2e::ScratchDir scratch;
  const std::string errFile = (scratch.path() / "err").string();
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(100);
    ResetStopState();
    AddExitTask([](bool) { std::fputs("[terminal restored]\n", stderr); });
    setup();
    StopRun(3, clearedScreen);
  }
  int status = 0;
  waitpid(child, &status, 0);
  Ending e;
  e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  e.err = e2e::ReadWhole(errFile);
  return e;
}

TEST(Stop, TheFailureAndTheWipedNotesComeAfterTheTerminalIsRestored) {
  const struct {
    const char* name;
    bool notesShown;
    bool clearedScreen;
    std::string err;
  } cases[] = {
      {"an interactive run that ended on its clear screen", true, true,
       "[terminal restored]\nverla: cannot do it\nverla: kept one\nverla: kept two\n"},
      {"an interactive run that stopped with its screen standing", true, false,
       "[terminal restored]\nverla: cannot do it\n"},
      {"an unattended run, which printed its notes as it went", false, true,
       "[terminal restored]\nverla: cannot do it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool shown = c.notesShown;
    const Ending e = StopInAChild(c.clearedScreen, [shown] {
      SetWipedNotesShown(shown);
      NoteBehindTheClearScreen("verla: kept one");
      NoteBehindTheClearScreen("verla: kept two");
      SetClosingLine("verla: cannot do it");
    });
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.err, c.err);
  }
  const Ending quiet = StopInAChild(true, [] { SetWipedNotesShown(true); });
  EXPECT_EQ(quiet.err, "[terminal restored]\n") << "nothing noted, nothing told";
}

}  // namespace
}  // namespace verla::stop
