// A board shared by a group: its directory group-writable and set-group-id
// (2775, owner bbs, group sysop). Every member of the group may run there,
// the lock file is the group's (0660); anyone else is told who may run.
// Real users and a group made for the test, runs as each of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A batch run on the board as `user`, with that user's groups and the
// umask of a group that shares its files (002): what one member's run makes,
// the next member's may replace.
Outcome BatchAs(const TmuxSession& s, const ScratchUser& user, const std::vector<std::string>& more = {}) {
  Launch launch;
  launch.args = {"--batch"};
  launch.args.insert(launch.args.end(), more.begin(), more.end());
  launch.directory = s.Board();
  launch.prefix = {"setpriv",
                   "--reuid=" + user.name(),
                   "--regid=" + std::to_string(user.gid()),
                   "--init-groups",
                   "--",
                   "sh",
                   "-c",
                   "umask 002 && exec \"$@\"",
                   "sh"};
  return RunProgram(launch, Outputs(s));
}

// The demo board, every folder of it of mode `directoryMode`, its files
// 0664, all of it owner's with the group `group`.
void BoardOf(TmuxSession& s, const ScratchUser& owner, const ScratchGroup& group, mode_t directoryMode) {
  s.CopyDemoBoard();
  s.WriteFile("VERLA.SYS", acceptance::DefaultConfigBytes());
  ASSERT_EQ(chmod(s.Root().c_str(), 0755), 0);
  ASSERT_TRUE(GiveTree(s.Board(), owner.uid(), group.gid()));
  for (const auto& e : fs::recursive_directory_iterator(s.Board())) {
    if (e.is_symlink()) continue;
    ASSERT_EQ(chmod(e.path().c_str(), e.is_directory() ? directoryMode : 0664), 0) << e.path();
  }
  ASSERT_EQ(chmod(s.Board().c_str(), directoryMode), 0);
}

struct Lock {
  bool present = false;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
};
Lock LockOf(const TmuxSession& s) {
  struct stat st {};
  Lock lock;
  if (lstat((s.Board() / ".verla.lock").c_str(), &st) != 0) return lock;
  return {true, st.st_uid, st.st_gid, st.st_mode & 07777};
}

class SharedBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "real users and groups are made with useradd: needs root";
    ASSERT_TRUE(sysop.ok() && bbs.ok() && member.ok() && outsider.ok()) << "groupadd or useradd failed";
  }
  ScratchGroup sysop;
  ScratchUser bbs{{sysop.name()}};
  ScratchUser member{{sysop.name()}};
  ScratchUser outsider;
};

// Who runs first and next on a shared board: each member's run works, and
// the lock file stays the group's, whoever made it.
TEST_F(SharedBoard, EveryMemberOfTheGroupRuns) {
  const struct Case {
    const char* what;
    std::vector<const ScratchUser*> runs;
  } cases[] = {
      {"a member first, no lock file yet", {&member, &bbs, &member}},
      {"the owner first", {&bbs, &member}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession s;
    BoardOf(s, bbs, sysop, 02775);
    for (const ScratchUser* user : c.runs) {
      SCOPED_TRACE(user->name());
      const Outcome o = BatchAs(s, *user);
      EXPECT_EQ(o.code, 0) << o.err;
      EXPECT_TRUE(acceptance::IsWholeBulletin(s.ReadFile("WC30/BULL1.BBS")));
      const Lock lock = LockOf(s);
      ASSERT_TRUE(lock.present);
      EXPECT_EQ(lock.mode, 0660u);
      EXPECT_EQ(lock.gid, sysop.gid());
      EXPECT_EQ(lock.uid, c.runs.front()->uid());  // made once, by the first run
    }
  }
}

// Who may not run is told who may; a board that is not shared keeps its
// owner-only lock file.
TEST_F(SharedBoard, AnyoneElseIsToldWhoMayRun) {
  const std::string shared = "only " + bbs.name() + " (the owner of the board directory), members of its group " +
                             sysop.name() + " and root may run verla on this board";
  const std::string ownersOnly = "only " + bbs.name() +
                                 " (the owner of the board directory) and root may run verla on this board; a board "
                                 "directory that is group-writable and set-group-id (chmod 2775)";
  const struct Case {
    const char* what;
    mode_t directoryMode;
    const ScratchUser* user;
    const std::string& told;
  } cases[] = {
      {"no member, a shared board", 02775, &outsider, shared},
      {"a member, a board that is not set-group-id", 0775, &member, ownersOnly},
      {"a member, a board that is not group-writable", 02755, &member, ownersOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession s;
    BoardOf(s, bbs, sysop, c.directoryMode);
    const Outcome o = BatchAs(s, *c.user);
    EXPECT_EQ(o.code, 5) << o.err;
    EXPECT_NE(o.err.find("verla: cannot lock the board directory"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("access denied; " + c.told), std::string::npos) << o.err;
    EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), "");
    // The owner's own run: the lock file is the owner's alone off a shared board.
    const Outcome own = BatchAs(s, bbs);
    EXPECT_EQ(own.code, 0) << own.err;
    EXPECT_EQ(LockOf(s).mode, (c.directoryMode & 02020) == 02020 ? 0660u : 0600u);
  }
}

// A lock file of the owner's from before the board was shared (0600) may be
// held by the owner's run: a member is told and waits for the owner's next
// run, which opens that very file to the group.
TEST_F(SharedBoard, AnOwnersLockFromBeforeTheSharingIsOpenedByTheOwnersNextRun) {
  TmuxSession s;
  BoardOf(s, bbs, sysop, 0755);
  ASSERT_EQ(BatchAs(s, bbs).code, 0);
  ASSERT_EQ(LockOf(s).mode, 0600u);
  struct stat before {};
  ASSERT_EQ(lstat((s.Board() / ".verla.lock").c_str(), &before), 0);
  // The sysop shares the board: chgrp -R, chmod 2775 on its folders.
  ASSERT_TRUE(GiveTree(s.Board(), bbs.uid(), sysop.gid()));
  ASSERT_EQ(chmod(s.Board().c_str(), 02775), 0);
  for (const char* dir : {"WC30", "A:"}) ASSERT_EQ(chmod((s.Board() / dir).c_str(), 02775), 0);

  const Outcome refused = BatchAs(s, member);
  EXPECT_EQ(refused.code, 5) << refused.err;
  EXPECT_NE(refused.err.find("its lock file .verla.lock is not open to the group yet"), std::string::npos)
      << refused.err;
  EXPECT_EQ(BatchAs(s, bbs).code, 0);
  const Lock lock = LockOf(s);
  EXPECT_EQ(lock.mode, 0660u);
  EXPECT_EQ(lock.gid, sysop.gid());
  struct stat st {};
  ASSERT_EQ(lstat((s.Board() / ".verla.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, before.st_ino);  // the same file, opened to the group in place
  const Outcome after = BatchAs(s, member);
  EXPECT_EQ(after.code, 0) << after.err;
}

// The scan's checkpoint file is the group's too, as the lock is: the file a
// member's run made is taken up by the owner's next run, and one of a user
// outside the group is not. What is taken up shows in the bulletin: a call's
// speed changed in place in the middle of the log, where a run that reads on
// from the checkpoint does not look again.
TEST_F(SharedBoard, EveryMemberReadsOnFromTheGroupsCheckpoint) {
  const struct Case {
    const char* what;
    const ScratchUser* keptBy;  // the checkpoint file is given to this user
    bool takenUp;
  } cases[] = {
      {"made by a member", &member, true},
      {"given to a user outside the group", &outsider, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession s;
    BoardOf(s, bbs, sysop, 02775);
    ASSERT_EQ(BatchAs(s, member).code, 0);
    const std::string before = s.ReadFile("WC30/BULL1.BBS");
    const fs::path kept = s.Board() / ".verla.scan";
    struct stat st {};
    ASSERT_EQ(lstat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, sysop.gid());
    ASSERT_EQ(chown(kept.c_str(), c.keptBy->uid(), sysop.gid()), 0);

    std::string log = s.ReadFile("WC30/ACTIVITY.001");
    const std::size_t at = log.find("at 1200 bps", 5000);
    ASSERT_NE(at, std::string::npos);
    {
      std::fstream inPlace(s.Board() / "WC30/ACTIVITY.001", std::ios::in | std::ios::out | std::ios::binary);
      inPlace.seekp(static_cast<std::streamoff>(at));
      inPlace << "at 2400 bps";
    }
    const Outcome own = BatchAs(s, bbs);
    ASSERT_EQ(own.code, 0) << own.err;
    if (c.takenUp) {
      EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), before);
    } else {
      EXPECT_NE(s.ReadFile("WC30/BULL1.BBS"), before);
    }
  }
}

// The history's records are the group's in the same way: the file a
// member's run made is read by the owner's next run, which finds nothing
// changed and leaves it as it is; one of a user outside the group is not
// read, and the run makes the file anew.
TEST_F(SharedBoard, TheHistorysRecordsAreTheGroupsToo) {
  const struct Case {
    const char* what;
    const ScratchUser* keptBy;
    bool read;
  } cases[] = {
      {"made by a member", &member, true},
      {"given to a user outside the group", &outsider, false},
  };
  const std::vector<std::string> history = {"--json", "stats.json", "--history"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession s;
    BoardOf(s, bbs, sysop, 02775);
    ASSERT_EQ(BatchAs(s, member, history).code, 0);
    const fs::path kept = s.Board() / ".verla.history";
    struct stat before {};
    ASSERT_EQ(lstat(kept.c_str(), &before), 0);
    EXPECT_EQ(before.st_mode & 07777, 0660u);
    EXPECT_EQ(before.st_gid, sysop.gid());
    ASSERT_EQ(chown(kept.c_str(), c.keptBy->uid(), sysop.gid()), 0);
    const Outcome own = BatchAs(s, bbs, history);
    ASSERT_EQ(own.code, 0) << own.err;
    struct stat after {};
    ASSERT_EQ(lstat(kept.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.read);
  }
}

}  // namespace
}  // namespace verla::e2e
