// The program's answer to each kind of command line: exit code, and the
// first words of what it prints on the one stream it prints on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/process_runner.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

TEST(CommandLineRun, ArgumentVectorsAndTheirOutcomes) {
  TmuxSession scratch;  // only for its scratch directories; no program in tmux
  const fs::path dir = scratch.Board();
  scratch.WriteFile("plain-file", "not a directory");
  fs::create_directory(dir / "empty-board");
  const std::string usage = "Usage: verla ";
  const std::string version = "verla 3.";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;  // what standard output begins with; empty: nothing on it
    std::string err;  // likewise for standard error
  } cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      {{"-b", "-C", "empty-board", "--help"}, 0, usage, ""},
      {{"--frob"}, 64, "", "verla: unknown option '--frob'; try 'verla --help'\n"},
      {{"-x"}, 64, "", "verla: unknown option '-x'; try 'verla --help'\n"},
      {{"-q"}, 64, "", "verla: option '--quiet' needs --batch; try 'verla --help'\n"},
      {{"--no-backup", "-C", "empty-board"}, 64, "", "verla: option '--no-backup' needs --batch; try"},
      {{"board"}, 64, "", "verla: unexpected argument 'board'; try 'verla --help'\n"},
      {{"-b", "board"}, 64, "", "verla: unexpected argument 'board'"},
      {{"--help", "--frob"}, 64, "", "verla: unknown option '--frob'"},
      {{"-C"}, 64, "", "verla: option '-C' needs a directory; try 'verla --help'\n"},
      {{"-b", "--directory"}, 64, "", "verla: option '--directory' needs a directory"},
      {{"-b", "--wait", "soon"}, 64, "", "verla: option '--wait' needs a number of seconds, not 'soon'"},
      {{"\x1b]0;owned\x07"}, 64, "", "verla: unexpected argument '\\x1B]0;owned\\x07'"},
      {{"-C", "plain-file"}, 3, "", "verla: cannot change to the board directory plain-file: path not found\n"},
      {{"-b", "-C", "no-such-dir"}, 3, "", "verla: cannot change to the board directory no-such-dir: path not found\n"},
      {{"-C", "empty-board", "-b"},
       2,
       "",
       "verla: the board in " + fs::canonical(dir).string() + "/empty-board has no VERLA.SYS"},
      {{"-bC", "empty-board"}, 2, "", "verla: the board in"},
      {{"-C", ".", "--directory=empty-board", "--batch"},
       2,
       "",
       "verla: the board in " + fs::canonical(dir).string() + "/empty-board "},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    Launch launch;
    launch.args = c.args;
    launch.directory = dir;
    const Outcome o = RunProgram(launch, dir.parent_path());
    EXPECT_EQ(o.code, c.code) << o.err;
    if (c.out.empty())
      EXPECT_EQ(o.out, "");
    else
      EXPECT_TRUE(o.out.starts_with(c.out)) << o.out;
    if (c.err.empty())
      EXPECT_EQ(o.err, "");
    else
      EXPECT_TRUE(o.err.starts_with(c.err)) << o.err;
    for (const char ch : o.out + o.err) EXPECT_NE(ch, '\x1b') << "no control sequence reaches the terminal";
  }
}

// A directory the run may not enter is "access denied", as an ordinary user
// meets it (root may enter every directory).
TEST(CommandLineRun, ABoardDirectoryThatMayNotBeEntered) {
  TmuxSession scratch;
  const fs::path dir = scratch.Board();
  fs::create_directory(dir / "closed");
  chmod((dir / "closed").c_str(), 0);
  chmod(dir.parent_path().c_str(), 0755);
  chmod(dir.c_str(), 0755);
  Launch launch;
  launch.args = {"-b", "-C", "closed"};
  launch.directory = dir;
  if (geteuid() == 0) launch.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  // The two outputs go beside the board, where the user the run works as
  // may write them, and go with the scratch folder.
  const fs::path outputs = dir.parent_path() / "outputs";
  fs::create_directory(outputs);
  chmod(outputs.c_str(), 0777);
  const Outcome o = RunProgram(launch, outputs);
  EXPECT_EQ(o.code, 5) << o.err;
  EXPECT_EQ(o.err, "verla: cannot change to the board directory closed: access denied\n");
  chmod((dir / "closed").c_str(), 0700);
}

}  // namespace
}  // namespace verla::e2e
