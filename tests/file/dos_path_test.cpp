/*
 * Checks how DOS names become host paths: fixed-length fields are cut down to a name, and drives,
 * separators and letter case are matched against real entries in a scratch directory. Expected
 * paths hold only while that directory is the current one.
 */
#include "file/dos_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "file/dos_error.h"
#include "support/test_support.h"

namespace verla::file {
namespace {

using verla::testing::RunFixture;
namespace fs = std::filesystem;

TEST(NameFromField, EndsAtFirstNulAndDropsTrailingSpaces) {
  struct Case {
    std::string field;
    std::string name;
  };
  // The explicit lengths keep the NULs in the string; a plain literal would end at the first one
  // and leave the cut untested.
  const Case cases[] = {
      {std::string("C:\\WC30\\BULL1.BBS\0\0\0", 20), "C:\\WC30\\BULL1.BBS"},
      {std::string("LOG\0junk", 8), "LOG"},
      {"NO.NUL", "NO.NUL"},
      {std::string("\0ABC", 4), ""},
      {"", ""},
      {std::string("LOG.TXT   \0", 11), "LOG.TXT"},
      {"A B", "A B"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameFromField(c.field), c.name);
}

TEST(NameFromField, ReadsACountedStringByItsLength) {
  CountedString<30> field;
  field.Assign(std::string("LOG\0\0", 5));
  field.chars[10] = 'X';  // behind the length: not part of the name
  EXPECT_EQ(PathFieldName(field), "LOG");
}

class DosPathTest : public RunFixture {};

TEST_F(DosPathTest, MapsDrivesSeparatorsAndLetterCase) {
  WriteFile("board/WC30/ACTIVITY.001", "x");
  WriteFile("board/WC30/Mixed.Txt", "x");
  // A drive may be a link: the result keeps C: in the path, not its target.
  fs::create_directory_symlink("board", scratch / "C:");
  fs::create_directory(scratch / "a:");
  // A drive whose entry in capitals is no directory: the small one is.
  WriteFile("E:", "x");
  WriteFile("e:/x", "x");
  // Both entries of a drive: the one in capitals is the drive.
  WriteFile("F:/y", "x");
  WriteFile("f:/y", "x");
  struct Case {
    std::string dos;
    int error;
    std::string host;  // relative to the scratch directory
  };
  // Parts that exist take their spelling on disk, the rest keep the caller's: of
  // BOARD\NEW\FILE.TXT only board is found, giving board/NEW/FILE.TXT.
  const Case cases[] = {
      {"C:\\WC30\\ACTIVITY.001", kOk, "./C:/WC30/ACTIVITY.001"},
      {"c:/wc30/activity.001", kOk, "./C:/WC30/ACTIVITY.001"},
      {"C:WC30\\mixed.txt", kOk, "./C:/WC30/Mixed.Txt"},
      {"A:\\351994.LOG", kOk, "./a:/351994.LOG"},
      {"a:x", kOk, "./a:/x"},
      {"E:\\x", kOk, "./e:/x"},
      {"f:\\y", kOk, "./F:/y"},
      {"D:\\LOG", kPathNotFound, ""},
      {"board\\wc30\\ACTIVITY.001", kOk, "board/WC30/ACTIVITY.001"},
      {"BOARD\\NEW\\FILE.TXT", kOk, "board/NEW/FILE.TXT"},
      {"VERLA.SYS", kOk, "VERLA.SYS"},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(ResolveDosPath(c.dos, host), c.error) << c.dos;
    // The path is compared only on success, so the empty string for D: says nothing about host
    // after a failure.
    if (c.error == kOk) {
      EXPECT_EQ(host, c.host) << c.dos;
    }
  }
}

TEST_F(DosPathTest, LeadingSeparatorStartsAtTheRoot) {
  std::string host;
  ASSERT_EQ(ResolveDosPath("\\tmp", host), kOk);
  EXPECT_EQ(host, "/tmp");
  ASSERT_EQ(ResolveDosPath("/", host), kOk);
  EXPECT_EQ(host, "/");
}

// Drive 0 is the current directory, 1 is A: and 2 is B:. DrivePrefix goes by the number alone and
// gives A: although that drive has no entry here.
TEST_F(DosPathTest, DriveDirectories) {
  fs::create_directory(scratch / "B:");
  std::string dir;
  EXPECT_EQ(DriveDirectory(0, dir), kOk);
  EXPECT_EQ(dir, ".");
  EXPECT_EQ(DriveDirectory(1, dir), kPathNotFound);
  EXPECT_EQ(DriveDirectory(2, dir), kOk);
  EXPECT_EQ(dir, "./B:");
  EXPECT_EQ(DrivePrefix(0), "");
  EXPECT_EQ(DrivePrefix(1), "A:");
  EXPECT_EQ(DrivePrefix(2), "B:");
}

}  // namespace
}  // namespace verla::file
