// A run started by root on a board that belongs to another user works as
// that user: what the board's VERLA.SYS names reaches only what the board's
// user could reach, and what the run creates is the board user's. Real
// users made for the test, real processes, the interactive form in tmux.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/board_runs.h"
#include "e2e/form_driver.h"
#include "e2e/process_runner.h"
#include "e2e/scratch_accounts.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

// A directory of root's own under a short absolute path (a VERLA.SYS path
// field holds 30 characters), open to look into but holding files only
// root may read or write.
class RootVault {
 public:
  RootVault() {
    char name[] = "/tmp/vr-XXXXXX";
    if (mkdtemp(name) != nullptr) dir_ = name;
    chmod(dir_.c_str(), 0755);
  }
  ~RootVault() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  RootVault(const RootVault&) = delete;
  RootVault& operator=(const RootVault&) = delete;
  // A root-only (0600) file of the vault with these bytes; its path.
  std::string Put(const std::string& name, const std::string& bytes) const {
    const fs::path p = dir_ / name;
    { std::ofstream(p, std::ios::binary) << bytes; }
    chmod(p.c_str(), 0600);
    return p.string();
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

uid_t OwnerOf(const fs::path& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The demo board given to `user`, reachable by that user, its VERLA.SYS
// from `settings`.
void BoardOf(TmuxSession& s, const ScratchUser& user, const std::string& settings) {
  s.CopyDemoBoard();
  s.WriteFile("VERLA.SYS", settings);
  ASSERT_EQ(chmod(s.Root().c_str(), 0755), 0);
  ASSERT_TRUE(GiveTree(s.Board(), user.uid(), user.gid()));
}

constexpr const char kSecret[] = "root's own secret\r\n";

// Paths in the board user's VERLA.SYS that lead to root's files: the run
// cannot reach them (error 5), and root's files stay as they were.
TEST(RootRun, WhatTheBoardNamesReachesOnlyWhatItsUserMay) {
  VERLA_REQUIRE_ROOT();
  ScratchUser user;
  ASSERT_TRUE(user.ok()) << "useradd failed";
  struct Case {
    const char* what;
    bool bulletinOverTheFile;  // otherwise: the file is the log, backed up and deleted
  } cases[] = {{"the colour bulletin over a root-only file", true},
               {"a root-only file as the log, backed up to A: and deleted", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RootVault vault;
    const std::string target = vault.Put("secret", kSecret);
    std::string settings = acceptance::DefaultConfigBytes();
    if (c.bulletinOverTheFile) {
      acceptance::PutFormField(settings, 101, target, 30);
    } else {
      acceptance::PutFormField(settings, 39, target, 30);
      settings[36] = static_cast<char>(acceptance::TodayWeekday());
      settings[37] = 0;  // delete the log after its backup
      settings[38] = 1;  // to A:
    }
    TmuxSession s;
    BoardOf(s, user, settings);
    const Outcome o = RunInBoard(s, {"--batch"});
    EXPECT_EQ(o.code, 5) << o.out << o.err;
    EXPECT_EQ(ReadWhole(target), kSecret);
    EXPECT_EQ(Entries(vault.dir()), std::vector<std::string>{"secret"});
    EXPECT_EQ(Entries(s.Board() / "A:"), std::vector<std::string>{".keep"});
  }
}

// What a root run creates on the board (bulletin, backup, lock file) is the
// board user's, so that user's own nightly run can replace it; a board of
// root's own is worked on as root.
TEST(RootRun, WhatARootRunCreatesIsTheBoardUsers) {
  VERLA_REQUIRE_ROOT();
  ScratchUser user;
  ASSERT_TRUE(user.ok()) << "useradd failed";
  std::string settings = acceptance::DefaultConfigBytes();
  settings[36] = static_cast<char>(acceptance::TodayWeekday());
  settings[38] = 1;  // a copy to A:, the log kept
  const std::string backup = "A:/" + acceptance::TodaysBackupName();
  for (const bool rootsOwn : {false, true}) {
    SCOPED_TRACE(rootsOwn ? "root's board" : "the user's board");
    TmuxSession s;
    if (rootsOwn) {
      s.CopyDemoBoard();
      s.WriteFile("VERLA.SYS", settings);
    } else {
      BoardOf(s, user, settings);
    }
    const uid_t expected = rootsOwn ? 0 : user.uid();
    const Outcome o = RunInBoard(s, {"--batch"});
    ASSERT_EQ(o.code, 0) << o.out << o.err;
    for (const std::string made : {"WC30/BULL1.BBS", backup.c_str(), ".verla.lock"}) {
      SCOPED_TRACE(made);
      EXPECT_EQ(OwnerOf(s.Board() / made), expected);
    }
    // The board user's own run replaces what the root run made.
    if (!rootsOwn) {
      const Outcome again = RunInBoard(s, {"--batch"});
      EXPECT_EQ(again.code, 0) << again.out << again.err;
    }
  }
}

// The setup form run by root on the board user's board: the form works as
// ever, and the VERLA.SYS it saves and the bulletin are the user's.
TEST(RootRun, TheInteractiveFormWorksAsTheBoardUser) {
  VERLA_REQUIRE_ROOT();
  VERLA_REQUIRE_TMUX();
  ScratchUser user;
  ASSERT_TRUE(user.ok()) << "useradd failed";
  TmuxSession s;
  s.CopyDemoBoard();
  ASSERT_EQ(chmod(s.Root().c_str(), 0755), 0);
  ASSERT_TRUE(GiveTree(s.Board(), user.uid(), user.gid()));
  InteractiveRun(s, {});
  EXPECT_EQ(OwnerOf(s.Board() / "VERLA.SYS"), user.uid());
  EXPECT_EQ(OwnerOf(s.Board() / "WC30/BULL1.BBS"), user.uid());
  EXPECT_TRUE(acceptance::IsWholeBulletin(s.ReadFile("WC30/BULL1.BBS")));
}

// A board directory of a user id with no entry in the user database: its
// groups are not known, so root does not run there at all.
TEST(RootRun, ABoardOfAnUnknownUserIdIsRefused) {
  VERLA_REQUIRE_ROOT();
  uid_t unknown = 3999999;
  while (getpwuid(unknown) != nullptr) ++unknown;
  TmuxSession s;
  s.CopyDemoBoard();
  s.WriteFile("VERLA.SYS", acceptance::DefaultConfigBytes());
  ASSERT_EQ(chmod(s.Root().c_str(), 0755), 0);
  ASSERT_TRUE(GiveTree(s.Board(), unknown, unknown));
  const Outcome o = RunInBoard(s, {"--batch"});
  EXPECT_EQ(o.code, 5) << o.out << o.err;
  EXPECT_NE(o.err.find("user id " + std::to_string(unknown) + ", who is not in the user database"), std::string::npos)
      << o.err;
  EXPECT_FALSE(s.Exists("WC30/BULL1.BBS"));
  EXPECT_FALSE(s.Exists(".verla.lock"));
}

// Root that may not change its groups or its user (capabilities taken away
// from its bounding set) does not run on another user's board as root: each
// step of the switch is checked, and the one that fails stops the run before
// anything of the board is read or written.
TEST(RootRun, ASwitchThatFailsStopsTheRunBeforeTheBoard) {
  VERLA_REQUIRE_ROOT();
  if (detail::RunCommand({"setpriv", "--bounding-set=-setuid", "true"}).status != 0)
    GTEST_SKIP() << "setpriv cannot take capabilities from the bounding set here (no CAP_SETPCAP)";
  ScratchUser user;
  ASSERT_TRUE(user.ok()) << "useradd failed";
  const struct Case {
    const char* taken;  // capabilities taken from the bounding set
    const char* told;
  } cases[] = {
      {"-setgid,-setuid", "cannot take the groups of the board's user "},
      {"-setgid", "cannot take the groups of the board's user "},
      {"-setuid", "cannot work as the board's user "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taken);
    TmuxSession s;
    BoardOf(s, user, acceptance::DefaultConfigBytes());
    Launch launch;
    launch.args = {"--batch"};
    launch.directory = s.Board();
    launch.prefix = {"setpriv", std::string("--bounding-set=") + c.taken, "--"};
    const Outcome o = RunProgram(launch, Outputs(s));
    EXPECT_EQ(o.code, 5) << o.err;
    EXPECT_NE(o.err.find(c.told + user.name() + ": "), std::string::npos) << o.err;
    EXPECT_FALSE(s.Exists("WC30/BULL1.BBS"));
    EXPECT_FALSE(s.Exists(".verla.lock"));
  }
}

}  // namespace
}  // namespace verla::e2e
