// A directory walked to once for the stages that work on one log: the way
// to it is taken once, what stands at a name in it is looked at every time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "file/dos_error.h"
#include "file/file_ops.h"
#include "file/ownership.h"
#include "support/test_support.h"

namespace verla::file {
namespace {

namespace fs = std::filesystem;
using verla::testing::kNobody;
using verla::testing::RunFixture;

constexpr const char kLog[] = "C:\\WC30\\ACTIVITY.001";

class WalkedDirectoryTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    fs::create_symlink(".", scratch / "C:");
    WriteFile("WC30/ACTIVITY.001", "the log\r\n");
    WriteFile("elsewhere/WC30/ACTIVITY.001", "another log\r\n");
  }

  // What reading the log gives: its first line, or the error.
  std::string Read() {
    File f;
    if (const int e = OpenRead(f, kLog)) return "error " + std::to_string(e);
    std::string line;
    const int e = ReadLine(f, line);
    (void)Close(f);  // a read file's close changes nothing of what was read
    return e == kOk ? line : "error " + std::to_string(e);
  }
  std::string Look() {
    FileStamp stamp;
    const int e = StatName(kLog, stamp);
    return e == kOk ? "size " + std::to_string(stamp.size) : "error " + std::to_string(e);
  }
};

// Whatever is put at the log's name after the first walk, a read and a look
// give what they give with no directory walked once.
TEST_F(WalkedDirectoryTest, TheNameIsLookedAtAnewEveryTime) {
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"left as it was", [] {}},
      {"removed", [&] { fs::remove(scratch / "WC30/ACTIVITY.001"); }},
      {"another file", [&] { WriteFile("WC30/ACTIVITY.001", "a new log, longer\r\n"); }},
      {"the running user's link elsewhere",
       [&] {
         fs::remove(scratch / "WC30/ACTIVITY.001");
         fs::create_symlink(scratch / "elsewhere/WC30/ACTIVITY.001", scratch / "WC30/ACTIVITY.001");
       }},
      {"another user's link elsewhere",
       [&] {
         fs::remove(scratch / "WC30/ACTIVITY.001");
         fs::create_symlink(scratch / "elsewhere/WC30/ACTIVITY.001", scratch / "WC30/ACTIVITY.001");
         if (geteuid() == 0) {
           ASSERT_EQ(lchown((scratch / "WC30/ACTIVITY.001").c_str(), kNobody, kNobody), 0);
         }
       }},
      {"a directory",
       [&] {
         fs::remove(scratch / "WC30/ACTIVITY.001");
         fs::create_directory(scratch / "WC30/ACTIVITY.001");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(scratch / "WC30/ACTIVITY.001");
    WriteFile("WC30/ACTIVITY.001", "the log\r\n");
    std::string read, look;
    {
      const DirectoryWalkedOnce walked(kLog);
      EXPECT_EQ(Look(), "size 9");  // the first walk
      c.change();
      read = Read();
      look = Look();
    }
    EXPECT_EQ(read, Read());
    EXPECT_EQ(look, Look());
  }
}

// The way is the first walk's while the directory is walked once, on the
// thread that walked it: a drive entry pointed elsewhere meanwhile is
// followed by another thread, and by every walk after.
TEST_F(WalkedDirectoryTest, TheWayIsTheFirstWalksOnItsThreadUntilItEnds) {
  {
    const DirectoryWalkedOnce walked(kLog);
    EXPECT_EQ(Read(), "the log");
    fs::remove(scratch / "C:");
    fs::create_symlink("elsewhere", scratch / "C:");
    EXPECT_EQ(Read(), "the log");
    EXPECT_EQ(Look(), "size 9");
    std::string onAnotherThread;
    std::thread([&] { onAnotherThread = Read(); }).join();
    EXPECT_EQ(onAnotherThread, "another log");
  }
  EXPECT_EQ(Read(), "another log");
}

// A stage that needs every file it may open lets the directory go: from
// then on each walk goes all the way, and nothing is held.
TEST_F(WalkedDirectoryTest, LetGoItIsWalkedToAllTheWay) {
  const DirectoryWalkedOnce walked(kLog);
  EXPECT_EQ(Read(), "the log");
  fs::remove(scratch / "C:");
  fs::create_symlink("elsewhere", scratch / "C:");
  LetGoOfWalkedDirectory();
  EXPECT_EQ(Read(), "another log");
  fs::remove(scratch / "C:");
  fs::create_symlink(".", scratch / "C:");
  EXPECT_EQ(Read(), "the log");
  EXPECT_EQ(Look(), "size 9");
}

// Nothing is held before the first walk or after the end; a name outside
// the directory is walked to as ever.
TEST_F(WalkedDirectoryTest, HoldsItsDirectoryOnlyFromTheFirstWalkToItsEnd) {
  const auto open = [] {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const int before = open();
  {
    const DirectoryWalkedOnce walked(kLog);
    EXPECT_EQ(open(), before);
    EXPECT_EQ(Read(), "the log");
    EXPECT_EQ(open(), before + 1);
    WriteFile("elsewhere/OTHER.LOG", "other\r\n");
    File f;
    ASSERT_EQ(OpenRead(f, "elsewhere\\OTHER.LOG"), kOk);
    EXPECT_EQ(Close(f), kOk);
    EXPECT_EQ(open(), before + 1);
  }
  EXPECT_EQ(open(), before);
}

}  // namespace
}  // namespace verla::file
