/*
 * Saves the global gConfig to VERLA.SYS, loads it back, and checks both the bytes on disk and the
 * number the run stops with when a step fails. Failures come from the file itself (missing, short,
 * read-only), from a file-size limit or from an injected fault. A failed save must also leave the
 * old file as it was.
 */
#include "records/config_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "file/dos_error.h"
#include "file/file_ops.h"
#include "support/test_support.h"

namespace verla {
namespace {

using verla::testing::RunFixture;

// The record the setup form builds when every answer is left at its default.
void FillDefaultAnswers(ConfigRecord& r) {
  // The length is passed because the text holds NULs, at which a plain literal would end: 10
  // letters and 5 NULs make 15. The two paths below are filled up to 30 in the same way.
  r.FirstName.Assign(std::string("First Name\0\0\0\0\0", 15));
  r.LastName.Assign(std::string("Last Name\0\0\0\0\0\0", 15));
  r.NoRipBulletin = 1;
  r.DoorCount = 0;
  r.ActivityLogPath.Assign(std::string("C:\\WC30\\ACTIVITY.001") + std::string(10, '\0'));
  r.ColorBulletinPath.Assign(std::string("C:\\WC30\\BULL1.BBS") + std::string(13, '\0'));
  r.BackupDay = 7;
  r.BackupDrive = 0;
  r.KeepLog = 1;
}

class ConfigRecordTest : public RunFixture {};

TEST_F(ConfigRecordTest, DefaultAnswersGiveTheRecordFieldByField) {
  FillDefaultAnswers(gConfig);
  SaveConfig();
  const std::string bytes = ReadFile("VERLA.SYS");
  ASSERT_EQ(bytes.size(), 2706u);
  EXPECT_EQ(bytes, verla::testing::DefaultAnswersRecord());
}

TEST_F(ConfigRecordTest, SaveReplacesAnyOldFileAndLoadReadsTheFirstRecord) {
  // Longer than a record, so a save that only wrote over the start would leave 5000 bytes.
  WriteFile("VERLA.SYS", std::string(5000, 'z'));
  gConfig.DoorCount = 42;
  gConfig.DoorName(99).Assign("Last door");
  SaveConfig();
  EXPECT_EQ(ReadFile("VERLA.SYS").size(), 2706u);

  WriteFile("VERLA.SYS", ReadFile("VERLA.SYS") + "trailing bytes");
  // Without this the values set before the save would still be in gConfig, and a load that did
  // nothing would pass.
  std::memset(static_cast<void*>(&gConfig), 0, sizeof gConfig);
  LoadConfig();
  EXPECT_EQ(gConfig.DoorCount, 42);
  EXPECT_EQ(gConfig.DoorName(99).View(), "Last door");
}

TEST_F(ConfigRecordTest, FailuresStopTheRunWithTheirErrorNumbers) {
  struct Case {
    const char* what;
    std::string file;  // contents of VERLA.SYS before; "-" for none
    bool readOnly;
    bool save;
    file::Fault fault;
    int exitCode;
  };
  // A count of 0 in the second field means that no fault is injected.
  const file::Fault none{file::Op::Open, 0, 0};
  // The short file lacks just one byte of the 2706. The failed close on load comes after a full
  // record, so a good read does not excuse it.
  const Case cases[] = {
      {"load, no file", "-", false, false, none, 2},
      {"load, read-only file", std::string(2706, 'a'), true, false, none, 5},
      {"load, short file", std::string(2705, 'a'), false, false, none, 100},
      {"load, failed close", std::string(2706, 'a'), false, false, {file::Op::Close, 1, 6}, 6},
      {"save, read-only file", "old", true, true, none, 5},
      {"save, full disk", "-", false, true, {file::Op::WriteBlock, 1, 0, true}, 101},
      {"save, failed create", "-", false, true, {file::Op::Create, 1, 4}, 4},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(scratch / "VERLA.SYS");
    if (c.file != "-") WriteFile("VERLA.SYS", c.file);
    if (c.readOnly) chmod((scratch / "VERLA.SYS").c_str(), 0444);
    file::ClearFaults();
    if (c.fault.nth != 0) file::InjectFault(c.fault);
    EXPECT_EQ(VERLA_STOP_CODE(c.save ? SaveConfig() : LoadConfig()), c.exitCode) << c.what;
    if (c.readOnly) {
      EXPECT_EQ(ReadFile("VERLA.SYS"), c.file) << c.what;
      chmod((scratch / "VERLA.SYS").c_str(), 0644);
    }
  }
}

// A save that fails part way (a full disk, a limit on the file's size, a
// failed close) leaves the previous VERLA.SYS whole, and no temporary file.
TEST_F(ConfigRecordTest, AFailedSaveKeepsThePreviousRecord) {
  const std::string previous = std::string(2706, 'p');
  struct Case {
    const char* what;
    // Set only in the first row, where 1000 bytes cannot hold the record; the rows with -1 fail
    // through their fault.
    long fileSizeLimit;
    file::Fault fault;
    int exitCode;
  } cases[] = {
      {"file-size limit below the record", 1000, {file::Op::Open, 0, 0}, 101},
      {"full disk", -1, {file::Op::WriteBlock, 1, 0, true}, 101},
      {"failed close", -1, {file::Op::Close, 1, 101}, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("VERLA.SYS", previous);
    FillDefaultAnswers(gConfig);
    // The 0 is reached only if SaveConfig returns, so a save that wrongly succeeds matches no row.
    const int code = verla::testing::RunInChild({.fileSizeLimit = c.fileSizeLimit}, [&] {
      if (c.fault.nth != 0) file::InjectFault(c.fault);
      SaveConfig();
      return 0;
    });
    EXPECT_EQ(code, c.exitCode);
    EXPECT_EQ(ReadFile("VERLA.SYS"), previous);
    // Walking the folder finds a leftover temporary file whatever its name.
    for (const auto& e : std::filesystem::directory_iterator(scratch))
      EXPECT_EQ(e.path().filename().string(), "VERLA.SYS");
  }
}

}  // namespace
}  // namespace verla
