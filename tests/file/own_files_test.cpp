// The files a run keeps for itself: which it reads, alone or on a board
// shared with its group, and what its replacement is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file/dos_error.h"
#include "file/file_ops.h"
#include "support/test_support.h"

namespace verla::file {
namespace {

using verla::testing::kNobody;

class OwnFilesTest : public testing::RunFixture {};

TEST_F(OwnFilesTest, AGroupsFileIsReadOnlyUnderItsShare) {
  const gid_t group = getegid();
  const uid_t me = geteuid();
  const struct Case {
    const char* what;
    mode_t mode;
    bool shared;
    bool ownerTrusted;
    bool othersFile;  // given to another user (as root)
    int error;
  } cases[] = {
      {"the run's own, 0600", 0600, false, true, false, kOk},
      {"the run's own, 0660, no share", 0660, false, true, false, kAccessDenied},
      {"the group's, 0660, shared", 0660, true, true, false, kOk},
      {"the group's, 0640, shared", 0640, true, true, false, kOk},
      {"others may read it, shared", 0664, true, true, false, kAccessDenied},
      {"an owner the share does not trust", 0660, true, false, false, kAccessDenied},
      {"another user's member file, shared", 0660, true, true, true, kOk},
      {"another user's file, no share", 0600, false, true, true, kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.othersFile && me != 0) continue;  // giving a file away needs root
    WriteFile(".kept", "kept bytes");
    ASSERT_EQ(chmod(".kept", c.mode), 0);
    const uid_t owner = c.othersFile ? static_cast<uid_t>(kNobody) : me;
    if (c.othersFile) {
      ASSERT_EQ(chown(".kept", owner, group), 0);
    }
    const GroupShare share{group, [&](uid_t uid) { return c.ownerTrusted && uid == owner; }};
    File f;
    EXPECT_EQ(OpenOwnRead(f, ".kept", c.shared ? &share : nullptr), c.error);
    if (c.error == kOk) {
      EXPECT_EQ(Close(f), kOk);
    }
  }
  // Of another group than the share's: not the group's file.
  WriteFile(".kept", "kept bytes");
  ASSERT_EQ(chmod(".kept", 0660), 0);
  const GroupShare other{group + 1, [](uid_t) { return true; }};
  File f;
  EXPECT_EQ(OpenOwnRead(f, ".kept", &other), kAccessDenied);
}

TEST_F(OwnFilesTest, TheReplacementIsTheGroupsUnderAShare) {
  const GroupShare share{getegid(), [](uid_t) { return true; }};
  for (const GroupShare* s : {static_cast<const GroupShare*>(nullptr), &share}) {
    SCOPED_TRACE(s != nullptr ? "shared" : "alone");
    File f;
    ASSERT_EQ(CreateOwnReplacement(f, ".kept", s), kOk);
    ASSERT_EQ(WriteText(f, "new"), kOk);
    ASSERT_EQ(Close(f), kOk);
    struct stat st {};
    ASSERT_EQ(lstat(".kept", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, s != nullptr ? 0660u : 0600u);
    EXPECT_EQ(st.st_gid, getegid());
    File back;
    EXPECT_EQ(OpenOwnRead(back, ".kept", s), kOk);
  }
}

// A FIFO at the name is refused at once (opened to write, it would wait
// for a reader), and stays as it was.
TEST_F(OwnFilesTest, AFifoAtTheNameIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(".kept", 0600), 0);
  File f;
  EXPECT_EQ(CreateOwnReplacement(f, ".kept"), kAccessDenied);
  EXPECT_FALSE(f.IsOpen());
  struct stat st {};
  ASSERT_EQ(lstat(".kept", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(OpenOwnRead(f, ".kept"), kAccessDenied);
}

}  // namespace
}  // namespace verla::file
