// Replacement files under hostile conditions: a directory that takes no new
// file on a full disk, the leftovers of killed runs, links planted by another
// user, files that must keep their owner, names that lead to one file, and a
// limit on open files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "file/dos_error.h"
#include "file/file_ops.h"
#include "support/test_support.h"

namespace verla::file {
namespace {

namespace fs = std::filesystem;
using verla::testing::ChildSetup;
using verla::testing::kNobody;
using verla::testing::RunInChild;

std::string StartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int n = 3; n <= 22 && fields >> field; ++n) {
  }
  return field;
}

// The id of a process that has ended.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

std::string Text(std::size_t n, char c) { return std::string(n, c); }

class ReplacementTest : public testing::RunFixture {
 protected:
  std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(scratch / dir)) names.insert(e.path().filename().string());
    return names;
  }

  // Writes text as a replacement of name; the error of the first failing
  // step, or 0.
  static int Replace(const std::string& name, const std::string& text, std::int64_t expected = -1) {
    File f;
    if (int e = CreateReplacement(f, name, expected)) return e;
    if (expected >= 0) {
      std::size_t put = 0;
      if (int e = WriteBlock(f, text.data(), text.size(), put)) return e;
      if (put != text.size()) return kDiskWriteError;
    } else if (int e = WriteText(f, text)) {
      return e;
    }
    return Close(f);
  }

  // A directory that takes no new file, holding a bulletin its writer may
  // write; as root the writing happens as an ordinary user in a child.
  void LockedDirectoryWith(const std::string& old) {
    WriteFile("WC30/BULL1.BBS", old);
    ASSERT_EQ(chmod(scratch.c_str(), 0755), 0);
    ASSERT_EQ(chmod((scratch / "WC30/BULL1.BBS").c_str(), 0666), 0);
    ASSERT_EQ(chmod((scratch / "WC30").c_str(), 0555), 0);
  }
};

// With no room for a temporary file, the bulletin is written into itself.
// The new bytes' space is reserved first, so a disk that cannot take them
// leaves the old bulletin whole (error 101), and a shorter new bulletin is
// cut to its length.
TEST_F(ReplacementTest, InPlaceWritingKeepsTheOldContentsWhenTheSpaceIsMissing) {
  struct Case {
    const char* what;
    std::size_t oldSize, newSize;
    long limit;  // bytes a file may reach
    bool known;  // the length is given when the file is created
    int error;
  } cases[] = {
      {"larger new bulletin, no room", 3000, 9000, 6000, false, kDiskWriteError},
      {"larger new copy, no room", 3000, 9000, 6000, true, kDiskWriteError},
      {"larger new bulletin, room", 3000, 9000, 20000, false, kOk},
      {"shorter new bulletin", 9000, 3000, 20000, false, kOk},
      {"shorter new copy", 9000, 3000, 20000, true, kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::permissions(scratch / "WC30", fs::perms::owner_all, fs::perm_options::add, ignored);
    const std::string old = Text(c.oldSize, 'o');
    const std::string fresh = Text(c.newSize, 'n');
    LockedDirectoryWith(old);
    const int code = RunInChild({.fileSizeLimit = c.limit, .ordinaryUser = true}, [&] {
      // The size as a signed number: size_t's -1 is 4294967295 on a 32-bit system.
      return Replace("WC30\\BULL1.BBS", fresh, c.known ? static_cast<std::int64_t>(c.newSize) : -1);
    });
    EXPECT_EQ(code, c.error);
    EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), c.error == kOk ? fresh : old);
    EXPECT_EQ(Entries("WC30"), std::set<std::string>{"BULL1.BBS"});
  }
}

// A replacement written in place that fails before its end (here its close)
// leaves the old bytes too.
TEST_F(ReplacementTest, InPlaceWritingThatFailsAtCloseKeepsTheOldContents) {
  LockedDirectoryWith("previous bulletin\r\n");
  const int code = RunInChild({.ordinaryUser = true}, [&] {
    InjectFault({Op::Close, 1, kDiskWriteError});
    return Replace("WC30\\BULL1.BBS", Text(100, 'n'));
  });
  EXPECT_EQ(code, kDiskWriteError);
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), "previous bulletin\r\n");
}

// A killed run leaves its temporary file; the next replacement in that
// directory, or the backup's look at its drive, removes it. Files of runs
// still going, and files that only look alike, stay.
TEST_F(ReplacementTest, LeftoversOfRunsThatEndedAreRemoved) {
  const pid_t gone = GonePid();
  const std::string mine = std::to_string(getpid()) + "." + StartTime(getpid());
  const std::string goneTag = std::to_string(gone) + "." + StartTime(getpid());
  const std::string reusedTag = std::to_string(getpid()) + ".1";  // our id, another start: a reused id
  struct Entry {
    std::string name;
    bool removed;
  } entries[] = {
      {".BULL1.BBS.verla-" + goneTag + "-a1B2c3", true},
      {".12222026.log.verla-" + goneTag + "-zzzzzz", true},
      {".BULL1.RIP.verla-" + reusedTag + "-Q9w8e7", true},
      {".BULL1.BBS.verla-" + mine + "-abcdef", false},            // this process, still running
      {".BULL1.BBS.verla-" + goneTag + "-abc", false},            // not a name the program makes
      {"BULL1.BBS.verla-" + goneTag + "-abcdef", false},          // not hidden
      {".ACTIVITY.001.verla-log-" + goneTag + "-abcdef", false},  // a log set aside: never removed
      {".BULL1.BBS.verla-XyZ123", false},                         // no process named
  };
  for (const char* dir : {"WC30", "A:"}) {
    SCOPED_TRACE(dir);
    for (const Entry& e : entries) WriteFile(std::string(dir) + "/" + e.name, "left behind");
    fs::create_directory(scratch / dir / (".OTHER.verla-" + goneTag + "-dirdir"));
    if (std::string(dir) == "WC30") {
      ASSERT_EQ(Replace("WC30\\BULL1.BBS", "new\r\n"), kOk);
    } else {
      RemoveStaleTemporaries(1);
    }
    for (const Entry& e : entries) EXPECT_EQ(Exists(std::string(dir) + "/" + e.name), !e.removed) << e.name;
    EXPECT_TRUE(fs::is_directory(scratch / dir / (".OTHER.verla-" + goneTag + "-dirdir")));
  }
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), "new\r\n");
}

// The temporary file of a replacement names the process that writes it,
// and ends in six letters or digits of its own: two replacements of one
// name under way at once have two temporaries.
TEST_F(ReplacementTest, TheTemporaryNameCarriesTheProcess) {
  File f, g;
  ASSERT_EQ(CreateReplacement(f, "BULL1.BBS"), kOk);
  ASSERT_EQ(CreateReplacement(g, "BULL1.BBS"), kOk);
  const std::string expected = ".BULL1.BBS.verla-" + std::to_string(getpid()) + "." + StartTime(getpid()) + "-";
  std::vector<std::string> temporaries;
  for (const std::string& name : Entries("."))
    if (name.find(".verla-") != std::string::npos) temporaries.push_back(name);
  ASSERT_EQ(temporaries.size(), 2u);
  for (const std::string& name : temporaries) {
    EXPECT_EQ(name.substr(0, expected.size()), expected);
    ASSERT_EQ(name.size(), expected.size() + 6);
    const std::string random = name.substr(expected.size());
    EXPECT_TRUE(std::all_of(random.begin(), random.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) != 0;
    })) << name;
  }
  EXPECT_NE(temporaries[0], temporaries[1]);
  Abandon(f);
  Abandon(g);
  const auto left = Entries(".");
  EXPECT_TRUE(std::none_of(left.begin(), left.end(),
                           [](const std::string& name) { return name.find(".verla-") != std::string::npos; }));
}

// Who made a link, and what writing through it gives.
struct LinkOwner {
  const char* what;
  uid_t owner;
  int error;
};
std::vector<LinkOwner> LinkOwners() {
  return {{"planted by another user", static_cast<uid_t>(kNobody), kAccessDenied},
          {"made by the running user", geteuid(), kOk}};
}

// A link another user planted in the board directory is not followed for
// writing: a run as root would otherwise overwrite the file it points to.
TEST_F(ReplacementTest, ALinkOfAnotherUserIsNotFollowedForWriting) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  WriteFile("victim", "precious\n");
  const std::vector<LinkOwner> cases = LinkOwners();
  for (const LinkOwner& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("victim", "precious\n");
    for (const char* name : {"VERLA.SYS", "BULL1.BBS"}) {
      fs::remove(scratch / name);
      fs::create_symlink(scratch / "victim", scratch / name);
      ASSERT_EQ(lchown((scratch / name).c_str(), c.owner, c.owner), 0);
    }
    File plain;
    EXPECT_EQ(Create(plain, "VERLA.SYS"), c.error);
    if (plain.IsOpen()) {
      EXPECT_EQ(Close(plain), kOk);
    }
    EXPECT_EQ(Replace("BULL1.BBS", "new\r\n"), c.error);
    EXPECT_EQ(ReadFile("victim"), c.error == kOk ? "new\r\n" : "precious\n");
    EXPECT_TRUE(fs::is_symlink(scratch / "BULL1.BBS"));
  }
  // A link in the middle of a chain counts as much as the first.
  WriteFile("victim", "precious\n");
  fs::create_symlink(scratch / "victim", scratch / "middle");
  ASSERT_EQ(lchown((scratch / "middle").c_str(), kNobody, kNobody), 0);
  fs::remove(scratch / "BULL1.BBS");
  fs::create_symlink("middle", scratch / "BULL1.BBS");
  EXPECT_EQ(Replace("BULL1.BBS", "new\r\n"), kAccessDenied);
  EXPECT_EQ(ReadFile("victim"), "precious\n");
}

// A read follows links by the same rule, at every component: a link
// another user planted would lend the run the right to read (and copy into
// a backup, or size in a report) a file only the run may read. A link of
// the directory's owner is theirs to make.
TEST_F(ReplacementTest, ALinkOfAnotherUserIsNotFollowedForReading) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  fs::create_directories(scratch / "vault");
  fs::create_directories(scratch / "theirs");
  ASSERT_EQ(chown((scratch / "theirs").c_str(), kNobody, kNobody), 0);
  fs::create_directories(scratch / "plain");
  WriteFile("vault/secret", "root only\r\n");
  ASSERT_EQ(chmod((scratch / "vault/secret").c_str(), 0600), 0);
  struct Case {
    const char* what;
    const char* link;    // made where, pointing at the secret (or its folder)
    const char* opened;  // the name the run reads
    uid_t owner;
    int error;
  } cases[] = {
      {"the file, another user's link", "ACTIVITY.001", "ACTIVITY.001", static_cast<uid_t>(kNobody), kAccessDenied},
      {"the file, the running user's link", "ACTIVITY.001", "ACTIVITY.001", geteuid(), kOk},
      {"the file, a link of the folder's owner", "theirs/ACTIVITY.001", "theirs\\ACTIVITY.001",
       static_cast<uid_t>(kNobody), kOk},
      {"a folder on the way, another user's link", "WC30", "WC30\\secret", static_cast<uid_t>(kNobody), kAccessDenied},
      {"a folder on the way, the running user's link", "WC30", "WC30\\secret", geteuid(), kOk},
      {"a folder after a plain one, another user's link", "plain/WC30", "plain\\WC30\\secret",
       static_cast<uid_t>(kNobody), kAccessDenied},
      {"a folder after a plain one, the running user's link", "plain/WC30", "plain\\WC30\\secret", geteuid(), kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(scratch / c.link);
    const bool folder = std::string_view(c.link).ends_with("WC30");
    fs::create_symlink(folder ? scratch / "vault" : scratch / "vault/secret", scratch / c.link);
    ASSERT_EQ(lchown((scratch / c.link).c_str(), c.owner, c.owner), 0);
    File f;
    EXPECT_EQ(OpenRead(f, c.opened), c.error);
    if (f.IsOpen()) {
      std::string line;
      EXPECT_EQ(ReadLine(f, line), kOk);
      EXPECT_EQ(line, "root only");
      EXPECT_EQ(Close(f), kOk);
    }
    FileStamp stamp;
    EXPECT_EQ(StatName(c.opened, stamp), c.error) << "the size tells nothing either";
    EXPECT_EQ(stamp.size, c.error == kOk ? 11 : 0);
    fs::remove(scratch / c.link);
  }
}

// The files of a drive opened in its directory, pinned once, answer as
// OpenRead answers for each: a link by the same rule, a directory, a name
// found only without regard to letter case, a missing one; a drive whose
// entry is another user's link is not pinned, and each name then gets
// OpenRead's answer too.
TEST_F(ReplacementTest, AFileOpenedInItsPinnedDirectoryAnswersAsOpenRead) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  fs::create_directories(scratch / "vault");
  WriteFile("vault/secret", "root only\r\n");
  ASSERT_EQ(chmod((scratch / "vault/secret").c_str(), 0600), 0);
  const struct {
    const char* what;
    std::function<void(const fs::path& drive)> make;  // makes A:/1112026.log
    uid_t driveOwner;                                 // of A:, a link to the folder "drive"
    int error;
    const char* line;  // read from it
  } cases[] = {
      {"a plain file", [](const fs::path& d) { std::ofstream(d / "1112026.log") << "plain\r\n"; }, geteuid(), kOk,
       "plain"},
      {"another user's link",
       [&](const fs::path& d) {
         fs::create_symlink(scratch / "vault/secret", d / "1112026.log");
         ASSERT_EQ(lchown((d / "1112026.log").c_str(), kNobody, kNobody), 0);
       },
       geteuid(), kAccessDenied, ""},
      {"the running user's link",
       [&](const fs::path& d) { fs::create_symlink(scratch / "vault/secret", d / "1112026.log"); }, geteuid(), kOk,
       "root only"},
      {"a directory", [](const fs::path& d) { fs::create_directory(d / "1112026.log"); }, geteuid(), kAccessDenied, ""},
      {"there only in capitals", [](const fs::path& d) { std::ofstream(d / "1112026.LOG") << "capitals\r\n"; },
       geteuid(), kOk, "capitals"},
      {"missing", [](const fs::path&) {}, geteuid(), kFileNotFound, ""},
      {"a plain file on a drive that is another user's link",
       [](const fs::path& d) { std::ofstream(d / "1112026.log") << "plain\r\n"; }, static_cast<uid_t>(kNobody),
       kAccessDenied, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(scratch / "drive");
    fs::remove(scratch / "A:");
    fs::create_directory(scratch / "drive");
    fs::create_directory_symlink("drive", scratch / "A:");
    ASSERT_EQ(lchown((scratch / "A:").c_str(), c.driveOwner, c.driveOwner), 0);
    c.make(scratch / "drive");
    PinnedDirectory drive;
    EXPECT_EQ(OpenDriveDirectory(drive, 1), c.driveOwner == geteuid() ? kOk : kAccessDenied);
    File byName, inDrive;
    FileStamp stamp, stated;
    EXPECT_EQ(OpenRead(byName, "A:1112026.log"), c.error);
    EXPECT_EQ(OpenReadIn(inDrive, drive, "A:1112026.log", stamp), c.error);
    if (!inDrive.IsOpen()) continue;
    EXPECT_EQ(Stat(byName, stated), kOk);
    EXPECT_EQ(stamp, stated);
    std::string line;
    EXPECT_EQ(ReadLine(inDrive, line), kOk);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(Close(inDrive), kOk);
    EXPECT_EQ(Close(byName), kOk);
  }
}

// The backup drive's directory is listed, killed runs' temporaries in it
// removed and its free space asked, only where its files may be opened: a
// drive whose entry is another user's link is refused, and nothing of what
// it points to is named, removed or measured; the running user's own link
// and a plain directory are listed, swept and measured. A drive that is not
// there has no names and no known space.
TEST_F(ReplacementTest, ADriveIsListedSweptAndMeasuredOnlyUnderTheRuleOfLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const std::string stale = ".3121994.log.verla-" + std::to_string(GonePid()) + "." + StartTime(getpid()) + "-a1B2c3";
  const struct {
    const char* what;
    const char* entry;  // "link", "directory" or "" (none)
    uid_t owner;        // of the link
    int error;
    std::vector<std::string> names;
  } cases[] = {
      {"another user's link", "link", static_cast<uid_t>(kNobody), kAccessDenied, {}},
      {"the running user's link", "link", geteuid(), kOk, {"3121994.log", "notes.txt"}},
      {"a plain directory", "directory", geteuid(), kOk, {"3121994.log", "notes.txt"}},
      {"no drive", "", geteuid(), kPathNotFound, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"A:", "theirs"}) fs::remove_all(scratch / name);
    fs::create_directory(scratch / "theirs");
    for (const std::string& name : {std::string("3121994.log"), std::string("notes.txt"), stale})
      WriteFile("theirs/" + name, "kept\r\n");
    if (std::string(c.entry) == "link") {
      fs::create_directory_symlink("theirs", scratch / "A:");
      ASSERT_EQ(lchown((scratch / "A:").c_str(), c.owner, c.owner), 0);
    } else if (std::string(c.entry) == "directory") {
      fs::rename(scratch / "theirs", scratch / "A:");
    }
    const std::string drive = std::string(c.entry) == "directory" ? "A:/" : "theirs/";
    std::vector<std::string> names = {"left from before"};
    EXPECT_EQ(ListDrive(1, names), c.error);
    RemoveStaleTemporaries(1);
    // The sweep comes after the listing here: a stale temporary listed is
    // one the sweep then removes.
    std::vector<std::string> expected = c.names;
    if (c.error == kOk) expected.insert(expected.begin(), stale);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Exists(drive + stale), c.error != kOk);
    EXPECT_EQ(ReadFile(drive + "3121994.log"), "kept\r\n");
    // The free space is asked of the drive so reached, or of none: no drive
    // is one of unknown space, another user's link is refused.
    std::int64_t free = 0;
    EXPECT_EQ(FreeSpace(1, free), c.error == kPathNotFound ? kOk : c.error);
    if (c.error == kOk) {
      EXPECT_GE(free, 0);
    } else if (c.error == kPathNotFound) {
      EXPECT_EQ(free, -1);
    }
  }
}

// The listing is one open of the drive: where it fails, its error is the
// answer and no name is given.
TEST_F(ReplacementTest, AFailedListingOfADriveGivesNoName) {
  fs::create_directory(scratch / "A:");
  WriteFile("A:/3121994.log", "kept\r\n");
  for (const int error : {kTooManyOpenFiles, kAccessDenied}) {
    SCOPED_TRACE(error);
    ClearFaults();
    InjectFaultAtOperation(1, error);
    std::vector<std::string> names = {"left from before"};
    EXPECT_EQ(ListDrive(1, names), error);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(OperationCount(Op::Open), 1);
    ClearFaults();
  }
  std::vector<std::string> names;
  EXPECT_EQ(ListDrive(1, names), kOk);
  EXPECT_EQ(names, std::vector<std::string>{"3121994.log"});
}

// The same holds for every directory on the way, for creating, replacing
// and erasing: a directory link another user planted is not followed, one
// of root's own (or of the directory's owner) is, and each step is taken in
// the directory the step before opened.
TEST_F(ReplacementTest, ADirectoryLinkOfAnotherUserIsNotFollowedForWriting) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const std::vector<LinkOwner> cases = LinkOwners();
  fs::create_directories(scratch / "vault");
  for (const LinkOwner& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("vault/VERLA.SYS", "precious\n");
    WriteFile("vault/BULL1.BBS", "precious\n");
    WriteFile("vault/ACTIVITY.001", "precious\n");
    for (const char* name : {"WC30", "DEEP"}) fs::remove(scratch / name);
    fs::create_directory_symlink(scratch / "vault", scratch / "WC30");
    ASSERT_EQ(lchown((scratch / "WC30").c_str(), c.owner, c.owner), 0);
    // A link to a directory whose own parent is reached through the link.
    fs::create_directory_symlink("WC30/../vault", scratch / "DEEP");
    File plain;
    EXPECT_EQ(Create(plain, "WC30\\VERLA.SYS"), c.error);
    if (plain.IsOpen()) {
      EXPECT_EQ(WriteText(plain, "new\r\n"), kOk);
      EXPECT_EQ(Close(plain), kOk);
    }
    EXPECT_EQ(Replace("DEEP\\BULL1.BBS", "new\r\n"), c.error);
    EXPECT_EQ(Erase("WC30\\ACTIVITY.001"), c.error);
    const bool written = c.error == kOk;
    EXPECT_EQ(ReadFile("vault/VERLA.SYS"), written ? "new\r\n" : "precious\n");
    EXPECT_EQ(ReadFile("vault/BULL1.BBS"), written ? "new\r\n" : "precious\n");
    EXPECT_EQ(fs::exists(scratch / "vault/ACTIVITY.001"), !written);
  }
}

TEST_F(ReplacementTest, AChainOfLinksThatDoesNotEndIsPathNotFound) {
  fs::create_symlink("LOOP2", scratch / "LOOP1");
  fs::create_symlink("LOOP1", scratch / "LOOP2");
  EXPECT_EQ(Replace("LOOP1", "x"), kPathNotFound);
  EXPECT_TRUE(fs::is_symlink(scratch / "LOOP1"));
}

// A replaced file keeps its owner and group, so the board's user can still
// read a bulletin that a run as root rewrote.
TEST_F(ReplacementTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  WriteFile("BULL1.BBS", "old\r\n");
  ASSERT_EQ(chown((scratch / "BULL1.BBS").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod((scratch / "BULL1.BBS").c_str(), 0640), 0);
  ASSERT_EQ(Replace("BULL1.BBS", "new\r\n"), kOk);
  struct stat st;
  ASSERT_EQ(stat((scratch / "BULL1.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, static_cast<uid_t>(kNobody));
  EXPECT_EQ(st.st_gid, static_cast<gid_t>(kNobody));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile("BULL1.BBS"), "new\r\n");
}

// Root in a user namespace that maps no one else (a container, unshare -r):
// it writes files as root but cannot give one to another user.
int AsRootOfItsOwnNamespace(const std::function<int()>& body) {
  const auto put = [](const char* path, const char* text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    if (fd >= 0) close(fd);
    return ok;
  };
  if (unshare(CLONE_NEWUSER) != 0) return 92;
  if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 0 1") ||
      !put("/proc/self/gid_map", "0 0 1"))
    return 93;
  return body();
}

// The set-id bits of a replaced file stay only with its owner: a run that
// cannot give the new file the old owner (root of a user namespace that maps
// no other user, an ordinary user replacing root's file in a directory open
// to all) drops them, as careful copying tools do, or the file would run
// with the rights of whoever the new file belongs to. The new file is empty:
// the system itself clears the bits at the first write of a process without
// the right to keep them, so only a file given no byte would keep them.
TEST_F(ReplacementTest, SetIdBitsStayOnlyWithTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "files of two users need root";
  enum Runner { kRoot, kRootOfItsOwnNamespace, kOrdinaryUser };
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
    Runner runner;
    uid_t newOwner;
    mode_t newMode;
  } cases[] = {
      {"root keeps another user's set-id file as it was", static_cast<uid_t>(kNobody), 06755, kRoot,
       static_cast<uid_t>(kNobody), 06755},
      {"root that cannot give the file back drops set-uid and set-gid", static_cast<uid_t>(kNobody), 06777,
       kRootOfItsOwnNamespace, 0, 0777},
      {"root that cannot give the file back drops set-gid", static_cast<uid_t>(kNobody), 02777, kRootOfItsOwnNamespace,
       0, 0777},
      {"an ordinary user replacing root's set-uid file", 0, 04777, kOrdinaryUser, static_cast<uid_t>(kNobody), 0777},
      {"an ordinary user replacing root's plain file", 0, 0666, kOrdinaryUser, static_cast<uid_t>(kNobody), 0666},
  };
  ASSERT_EQ(chmod(scratch.c_str(), 0777), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = scratch / "DOOR.EXE";
    fs::remove(target);
    WriteFile("DOOR.EXE", "old\r\n");
    ASSERT_EQ(chown(target.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    ChildSetup setup;
    setup.ordinaryUser = c.runner == kOrdinaryUser;
    const auto replace = [] { return Replace("DOOR.EXE", ""); };
    ASSERT_EQ(
        RunInChild(setup,
                   [&] { return c.runner == kRootOfItsOwnNamespace ? AsRootOfItsOwnNamespace(replace) : replace(); }),
        kOk);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.newOwner);
    EXPECT_EQ(st.st_mode & 07777, c.newMode);
    EXPECT_EQ(ReadFile("DOOR.EXE"), "");
  }
}

TEST_F(ReplacementTest, NamesThatLeadToOneFile) {
  WriteFile("WC30/ACTIVITY.001", "log\r\n");
  WriteFile("WC30/OTHER.BBS", "other\r\n");
  WriteFile("WC30/ELSE.BBS", "else\r\n");
  fs::create_hard_link(scratch / "WC30/ACTIVITY.001", scratch / "WC30/HARD.BBS");
  fs::create_symlink("ACTIVITY.001", scratch / "WC30/SOFT.BBS");
  fs::create_directory_symlink(".", scratch / "C:");
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"WC30\\ACTIVITY.001", "WC30\\ACTIVITY.001", true},
      {"WC30\\ACTIVITY.001", "wc30\\activity.001", true},
      {"WC30\\ACTIVITY.001", "C:\\WC30\\ACTIVITY.001", true},
      {"WC30\\ACTIVITY.001", "WC30/HARD.BBS", true},
      {"WC30\\ACTIVITY.001", "WC30\\SOFT.BBS", true},
      {"WC30\\ACTIVITY.001", "WC30\\OTHER.BBS", false},
      {"WC30\\NEW.RIP", "C:\\WC30\\NEW.RIP", true},  // neither exists yet: one place
      {"WC30\\NEW.RIP", "wc30\\new.rip", true},      // the second made would find the first
      {"WC30\\NEW.RIP", "WC30\\NEW.BBS", false},
      {"WC30\\ACTIVITY.001", "", false},                // standard output, not that file
      {"Q:\\ACTIVITY.001", "Q:\\ACTIVITY.001", false},  // no such drive
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
    // Among others, looked up once: the first that is, after one that is
    // not and an empty name (passed over, not standard input).
    const std::vector<std::string> names = {"WC30\\ELSE.BBS", "", c.a, c.a};
    EXPECT_EQ(FirstSameFile(names, c.b), c.same ? 2 : std::string::npos) << c.a << " / " << c.b;
  }
}

// The descriptors a run needs are counted before it starts: a limit that
// cannot be raised to them is error 4; a soft limit below a hard one that
// allows them is raised.
TEST_F(ReplacementTest, TheDescriptorBudgetIsCheckedAtTheStart) {
  struct Case {
    rlim_t soft, hard;
    int error;
  } cases[] = {{5, 5, kTooManyOpenFiles}, {7, 7, kTooManyOpenFiles}, {7, 64, kOk}, {64, 64, kOk}, {5000, 5000, kOk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.soft) + "/" + std::to_string(c.hard));
    const int code = RunInChild({}, [&] {
      for (int fd = 3; fd < 1024; ++fd) close(fd);  // as a freshly started program
      const rlimit limit{c.soft, c.hard};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 200;
      int needed = 0, allowed = 0;
      const int e = EnsureDescriptorBudget(3, needed, allowed);
      if (e != kOk) return needed == 3 + 3 + kFilesAtOnce && allowed == static_cast<int>(c.soft) ? e : 201;
      rlimit now{};
      getrlimit(RLIMIT_NOFILE, &now);
      // Every descriptor the run may take is there to be taken.
      std::vector<int> taken;
      for (int i = 0; i < 3 + kFilesAtOnce; ++i) {
        const int fd = open("/dev/null", O_RDONLY);
        if (fd < 0) return 202;
        taken.push_back(fd);
      }
      return now.rlim_cur >= static_cast<rlim_t>(3 + 3 + kFilesAtOnce) ? kOk : 203;
    });
    EXPECT_EQ(code, c.error);
  }
}

// A descriptor a parent left open counts wherever it sits below the limit
// (the last number too, and a pipe whose writer has gone); one above the
// limit takes no number the run could get, so it does not count.
TEST_F(ReplacementTest, TheDescriptorBudgetCountsWhatAParentLeftOpen) {
  const int code = RunInChild({}, [&] {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 200;  // 3 and 4
    close(pipeEnds[1]);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull < 0 || dup2(devnull, 40) != 40 || dup2(devnull, 63) != 63 || dup2(devnull, 70) != 70) return 201;
    close(devnull);
    const rlimit limit{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 202;
    int needed = 0, allowed = 0;
    if (EnsureDescriptorBudget(3, needed, allowed) != kOk) return 203;
    // The standard streams, 3, 40 and 63.
    return needed == 6 + 3 + kFilesAtOnce && allowed == 64 ? 0 : 204;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace verla::file
