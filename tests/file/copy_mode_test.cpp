// A copy of a file (the log's backup) is never readable by more users than
// the file it copies: its permission bits are at most the source's, and
// they are so before its first byte is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file/dos_error.h"
#include "file/file_ops.h"
#include "support/test_support.h"

namespace verla::file {
namespace {

namespace fs = std::filesystem;
using verla::testing::RunInChild;

class CopyModeTest : public testing::RunFixture {
 protected:
  mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  // The modes of the files in dir whose names are not name: the copy's
  // temporary file while it is being written.
  std::vector<mode_t> OthersThan(const std::string& dir, const std::string& name) {
    std::vector<mode_t> modes;
    for (const auto& e : fs::directory_iterator(scratch / dir))
      if (e.path().filename() != name) modes.push_back(ModeOf(e.path()));
    return modes;
  }
};

TEST_F(CopyModeTest, TheCopyGetsNoMoreThanTheSource) {
  const struct Case {
    const char* what;
    mode_t source;
    int olderCopy;     // the mode of an older copy at the name, or -1
    bool lockedDrive;  // the drive takes no new file: written in place
    mode_t copy;
    bool otherGroup = false;  // the log is of a group the copy does not get (as root)
  } cases[] = {
      {"a log only its owner reads, no older copy", 0600, -1, false, 0600},
      {"a log its group reads, no older copy", 0640, -1, false, 0640},
      {"a log all may read, no older copy (umask 022)", 0666, -1, false, 0644},
      {"an older copy all may read, a log only its owner reads", 0600, 0644, false, 0600},
      {"an older copy only its owner reads, a log all may read", 0644, 0600, false, 0600},
      {"written in place, a log only its owner reads", 0600, 0644, true, 0600},
      {"written in place, a log all may read", 0644, 0640, true, 0640},
      {"a log its group reads, the copy of another group", 0640, -1, false, 0600, true},
      {"a log its group reads, an older copy of another group", 0640, 0640, false, 0600, true},
      {"a log all may read, the copy of another group", 0644, -1, false, 0604, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherGroup && geteuid() != 0) continue;  // giving a file a group of another needs root
    std::error_code ignored;
    fs::permissions(scratch / "A:", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(scratch / "A:", ignored);
    WriteFile("WC30/ACTIVITY.001", "a caller's line\r\n");
    ASSERT_EQ(chmod((scratch / "WC30/ACTIVITY.001").c_str(), c.source), 0);
    fs::create_directories(scratch / "A:");
    if (c.olderCopy >= 0) {
      WriteFile("A:/BACKUP.LOG", "older\r\n");
      ASSERT_EQ(chmod((scratch / "A:/BACKUP.LOG").c_str(), static_cast<mode_t>(c.olderCopy)), 0);
    }
    if (c.otherGroup) {
      ASSERT_EQ(chown((scratch / "WC30/ACTIVITY.001").c_str(), geteuid(), verla::testing::kNobody), 0);
    }
    if (c.lockedDrive) {
      // Run as an ordinary user (root would create the file anyway), who
      // owns the log and the older copy.
      ASSERT_EQ(chmod(scratch.c_str(), 0755), 0);
      if (geteuid() == 0) {
        for (const char* name : {"WC30/ACTIVITY.001", "A:/BACKUP.LOG"})
          ASSERT_EQ(chown((scratch / name).c_str(), verla::testing::kNobody, verla::testing::kNobody), 0);
      }
      ASSERT_EQ(chmod((scratch / "A:").c_str(), 0555), 0);
    }
    const mode_t mask = umask(022);
    std::vector<mode_t> whileWritten;
    const int code = RunInChild({.ordinaryUser = c.lockedDrive}, [&] {
      File log, copy;
      if (int e = OpenRead(log, "WC30\\ACTIVITY.001")) return e;
      if (int e = CreateCopyOf(copy, "A:\\BACKUP.LOG", log, 17)) return e;
      // Before a byte is written, the file that will hold them.
      const std::vector<mode_t> early =
          c.lockedDrive ? std::vector<mode_t>{ModeOf(scratch / "A:/BACKUP.LOG")} : OthersThan("A:", "BACKUP.LOG");
      if (early.size() != 1 || (early[0] & ~c.copy) != 0) return 80;  // wider than it may be
      std::size_t put = 0;
      if (int e = WriteBlock(copy, "a caller's line\r\n", 17, put)) return e;
      if (int e = Close(copy)) return e;
      return Close(log);
    });
    umask(mask);
    ASSERT_EQ(code, kOk);
    EXPECT_EQ(ReadFile("A:/BACKUP.LOG"), "a caller's line\r\n");
    EXPECT_EQ(ModeOf(scratch / "A:/BACKUP.LOG"), c.copy);
  }
}

// The source must be open: a copy of nothing is refused before any file is
// made.
TEST_F(CopyModeTest, ACopyOfAClosedFileMakesNothing) {
  fs::create_directories(scratch / "A:");
  File log, copy;
  EXPECT_EQ(CreateCopyOf(copy, "A:\\BACKUP.LOG", log, 0), kFileNotOpen);
  EXPECT_TRUE(fs::is_empty(scratch / "A:"));
}

}  // namespace
}  // namespace verla::file
