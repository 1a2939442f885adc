// Unattended runs on boards that work against the program: output that goes
// nowhere, a board on a read-only mount, a settings file named as the
// bulletin. Real processes on a board of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/form_driver.h"
#include "e2e/process_runner.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

// The demo board with VERLA.SYS as an interactive run saves it, the colour
// bulletin at `bulletin` (empty: standard output).
void PrepareBoard(TmuxSession& s, const std::string& bulletin = "C:\\WC30\\BULL1.BBS") {
  s.CopyDemoBoard();
  std::string settings = acceptance::DefaultConfigBytes();
  acceptance::PutFormField(settings, 101, bulletin, 30);
  s.WriteFile("VERLA.SYS", settings);
}

Outcome BatchUnder(const TmuxSession& s, std::vector<std::string> prefix) {
  Launch launch;
  launch.args = {"--batch"};
  launch.directory = s.Board();
  launch.prefix = std::move(prefix);
  return RunProgram(launch, s.Board().parent_path());
}

// A batch run whose standard output is a pipe nobody reads any more.
Outcome BatchIntoAPipeWithoutReader(const TmuxSession& s) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  close(pipeFds[0]);
  const fs::path err = s.Board().parent_path() / "pipe-err";
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (chdir(s.Board().c_str()) != 0) _exit(126);
    dup2(pipeFds[1], STDOUT_FILENO);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errFd, STDERR_FILENO);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    unsetenv("TERM");
    execl(VERLA_BINARY, VERLA_BINARY, "--batch", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  int status = 0;
  Outcome o;
  if (waitpid(child, &status, 0) == child) o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.err = ReadWhole(err);
  return o;
}

const char* const kUnderFullDisk[] = {"sh", "-c", "exec \"$@\" >/dev/full", "sh"};
const char* const kStdoutClosed[] = {"sh", "-c", "exec \"$@\" >&-", "sh"};

std::vector<std::string> Prefix(const char* const (&words)[4]) { return {words, words + 4}; }

// Report lines that could not be written end the run with 74 once its work
// is done: the bulletin is written all the same.
TEST(HostileBoard, LinesThatWentNowhereEndTheRunWith74) {
  struct Case {
    const char* what;
    int how;  // 0: /dev/full, 1: closed, 2: a pipe without reader
  } cases[] = {{"standard output on a full disk", 0}, {"standard output closed", 1}, {"a pipe nobody reads", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession s;
    PrepareBoard(s);
    s.WriteFile("WC30/BULL1.BBS", "last night's\r\n");
    const Outcome o = c.how == 2   ? BatchIntoAPipeWithoutReader(s)
                      : c.how == 1 ? BatchUnder(s, Prefix(kStdoutClosed))
                                   : BatchUnder(s, Prefix(kUnderFullDisk));
    EXPECT_EQ(o.code, 74) << o.err;
    EXPECT_TRUE(acceptance::IsWholeBulletin(s.ReadFile("WC30/BULL1.BBS")));
  }
  // The same board with its output read: 0.
  TmuxSession s;
  PrepareBoard(s);
  const Outcome o = BatchUnder(s, {});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("Wrote the colour bulletin C:\\WC30\\BULL1.BBS"), std::string::npos) << o.out;
}

// A bulletin sent to a standard output that takes nothing is error 101, and
// no line says it was written.
TEST(HostileBoard, ABulletinThatWentNowhereIsError101) {
  for (const auto* prefix : {&kStdoutClosed, &kUnderFullDisk}) {
    SCOPED_TRACE((*prefix)[2]);
    TmuxSession s;
    PrepareBoard(s, "");
    const Outcome o = BatchUnder(s, Prefix(*prefix));
    EXPECT_EQ(o.code, 101) << o.err;
    EXPECT_EQ(o.err.find("Wrote"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Runtime error 101 at "), std::string::npos) << o.err;
  }
}

// A board on a read-only mount runs: VERLA.SYS is only read, the bulletin
// goes to a writable directory beside the board.
TEST(HostileBoard, ABoardOnAReadOnlyMountRuns) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TmuxSession s;
  PrepareBoard(s, "..\\BULL1.BBS");
  const std::string board = s.Board().string();
  const Outcome o = BatchUnder(s, {"unshare", "-m", "sh", "-c",
                                   "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && cd \"$1\" && "
                                   "shift && exec \"$@\"",
                                   "sh", board});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("Wrote the colour bulletin ..\\BULL1.BBS"), std::string::npos) << o.out;
  EXPECT_TRUE(acceptance::IsWholeBulletin(ReadWhole(s.Board().parent_path() / "BULL1.BBS")));
}

// Names in a directory.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A local user who may write in the board directory replaces one of its
// directories with a link to a directory only root may enter. A run as root
// follows a directory link for writing or deleting only when it belongs to
// root, the running user or the directory's owner: otherwise error 5, and
// the root-only directory is as it was (no bulletin over its file, no backup
// in it, its ACTIVITY.001 not deleted).
TEST(HostileBoard, DirectoryLinksOfAnotherUserAreNotFollowedForWriting) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
  struct Case {
    const char* what;
    const char* link;  // the board entry replaced by a link to the vault
    uid_t linkOwner;
    const char* logPath;
    const char* bulletinPath;
    int backupDrive;  // -1: no backup today
    int code;
  } cases[] = {
      {"WC30 planted, the bulletin written there", "WC30", 65534, "C:\\WC30\\ACTIVITY.001", "C:\\WC30\\BULL1.BBS", -1,
       5},
      {"A: planted, the backup written there", "A:", 65534, "C:\\WC30\\ACTIVITY.001", "C:\\WC30\\BULL1.BBS", 1, 5},
      {"WC30 planted, its log deleted after the backup", "WC30", 65534, "C:\\WC30\\ACTIVITY.001", "C:\\BULL1.BBS", 0,
       5},
      {"WC30 a link of root's own", "WC30", 0, "C:\\WC30\\ACTIVITY.001", "C:\\WC30\\BULL1.BBS", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession s;
    PrepareBoard(s, c.bulletinPath);
    std::string settings = s.ReadFile("VERLA.SYS");
    acceptance::PutFormField(settings, 39, c.logPath, 30);
    if (c.backupDrive >= 0) {
      settings[36] = static_cast<char>(acceptance::TodayWeekday());
      settings[37] = 0;  // delete the log after its backup
      settings[38] = static_cast<char>(c.backupDrive);
    }
    s.WriteFile("VERLA.SYS", settings);
    const fs::path outside = s.Board().parent_path();
    ASSERT_EQ(chmod(outside.c_str(), 0755), 0);
    ASSERT_EQ(chmod(s.Board().c_str(), 0777), 0);
    const fs::path vault = outside / "vault";
    fs::create_directory(vault);
    ASSERT_EQ(chmod(vault.c_str(), 0700), 0);
    fs::copy_file(s.Board() / "WC30/ACTIVITY.001", vault / "ACTIVITY.001");
    { std::ofstream(vault / "BULL1.BBS") << "root's own\r\n"; }
    fs::remove_all(s.Board() / c.link);
    fs::create_directory_symlink(vault, s.Board() / c.link);
    ASSERT_EQ(lchown((s.Board() / c.link).c_str(), c.linkOwner, c.linkOwner), 0);

    const Outcome o = BatchUnder(s, {});
    EXPECT_EQ(o.code, c.code) << o.out << o.err;
    if (c.code != 0) {
      EXPECT_EQ(Entries(vault), (std::vector<std::string>{"ACTIVITY.001", "BULL1.BBS"}));
      EXPECT_EQ(ReadWhole(vault / "BULL1.BBS"), "root's own\r\n");
      EXPECT_NE(o.err.find("Runtime error 005 at "), std::string::npos) << o.err;
    } else {
      EXPECT_TRUE(acceptance::IsWholeBulletin(ReadWhole(vault / "BULL1.BBS")));
    }
  }
}

}  // namespace
}  // namespace verla::e2e
