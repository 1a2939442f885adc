#include "backup/backup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "backup/backup_log.h"
#include "common/clock.h"
#include "console/console.h"
#include "file/dos_error.h"
#include "file/file_ops.h"
#include "records/config_record.h"
#include "stop/stop.h"
#include "support/seams/fault_injection.h"
#include "support/seams/moments.h"
#include "support/test_support.h"

namespace verla {
namespace {

using backup::BackupPlan;
using file::Op;

constexpr CalendarDate kSaturday5March1994{1994, 3, 5, 6};
constexpr std::int64_t kPlentyFree = 5'000'000'000;  // past 32 bits, printed in full

// The log path as the setup form stores it: the whole 30-cell width, code 0
// past the typed text.
void StorePathField(CountedString<30>& field, const std::string& path) {
  std::string cells = path;
  cells.resize(30, '\0');
  field.Assign(cells);
}

std::string Row(int row) {
  std::string text(console::RowText(console::TheScreen(), row));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Repeat(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

class BackupTest : public testing::RunFixture {
 protected:
  // A backup day today, the log at LOGS/ACTIVITY.001 with these bytes.
  void BackupDayWithLog(std::string_view bytes, int drive, int keepLog, CalendarDate today = kSaturday5March1994) {
    SetTodayOverride(today);
    WriteFile(kLogHost, bytes);
    StorePathField(gConfig.ActivityLogPath, kLogDos);
    gConfig.BackupDay = static_cast<std::uint8_t>(today.dayOfWeek);
    gConfig.BackupDrive = static_cast<std::uint8_t>(drive);
    gConfig.KeepLog = static_cast<std::uint8_t>(keepLog);
  }

  // Files under dir (relative to the scratch directory) left by an
  // unfinished replacement; the record of a copy beside its backup is not
  // one (CopyRecordIn).
  int TemporariesIn(const std::string& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(scratch / dir)) {
      const std::string name = e.path().filename().string();
      if (name.find(".verla-") != std::string::npos && !name.ends_with(kCopyRecordMark)) ++n;
    }
    return n;
  }
  // The record of a copy beside the backup (its path relative to the
  // scratch directory): "" when there is none.
  std::string CopyRecordOf(const std::string& backup) {
    const std::filesystem::path p(backup);
    const std::string record = (p.has_parent_path() ? p.parent_path().string() + "/" : std::string()) + "." +
                               p.filename().string() + kCopyRecordMark;
    return Exists(record) ? ReadFile(record) : "";
  }
  static constexpr const char* kCopyRecordMark = ".verla-copy";

  static constexpr const char* kLogHost = "LOGS/ACTIVITY.001";
  static constexpr const char* kLogDos = "LOGS\\ACTIVITY.001";
};

// ---- Pure decisions ----

TEST(BackupPlanTest, DaySevenNeverOtherDaysOnlyTheirOwn) {
  struct Case {
    int backupDay, dayOfWeek;
    BackupPlan plan;
  } cases[] = {
      {7, 0, BackupPlan::Never},    {7, 6, BackupPlan::Never},      {3, 1, BackupPlan::NotToday},
      {0, 6, BackupPlan::NotToday}, {200, 3, BackupPlan::NotToday}, {3, 3, BackupPlan::Copy},
      {0, 0, BackupPlan::Copy},
  };
  for (const Case& c : cases)
    EXPECT_EQ(backup::PlanFor(c.backupDay, c.dayOfWeek), c.plan) << c.backupDay << " on " << c.dayOfWeek;
}

TEST(BackupNameTest, DrivePrefixMonthDayYearWithoutLeadingZeros) {
  struct Case {
    CalendarDate date;
    int drive;
    const char* name;
  } cases[] = {
      {{1994, 3, 5, 6}, 1, "A:351994.log"},
      {{1993, 12, 25, 6}, 2, "B:12251993.log"},
      {{1994, 1, 1, 6}, 0, "111994.log"},
      // Two dates can share a name.
      {{1994, 1, 11, 2}, 0, "1111994.log"},
      {{1994, 11, 1, 2}, 0, "1111994.log"},
  };
  for (const Case& c : cases) EXPECT_EQ(backup::BackupName(c.date, c.drive), c.name);
}

// ---- The stage ----

TEST_F(BackupTest, NoticeOnDaysWithoutABackup) {
  struct Case {
    int backupDay;
    CalendarDate today;
    const char* row4;
  } cases[] = {
      {7, kSaturday5March1994, "Not Copying activity log."},
      {3, {1994, 3, 7, 1}, "Not Copying activity log today."},  // a Monday
      {9, kSaturday5March1994, "Not Copying activity log today."},
  };
  for (const Case& c : cases) {
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    WriteFile(kLogHost, "log");
    StorePathField(gConfig.ActivityLogPath, kLogDos);
    gConfig.BackupDay = static_cast<std::uint8_t>(c.backupDay);
    gConfig.KeepLog = 0;
    SetTodayOverride(c.today);
    BackupActivityLog();
    EXPECT_EQ(Row(4), c.row4);
    EXPECT_EQ(Row(5), "");
    EXPECT_EQ(file::OperationCount(), 0) << "no file is opened or created";
    EXPECT_EQ(ReadFile(kLogHost), "log");
  }
}

TEST_F(BackupTest, CopiesUnderTheDateNameOnTheChosenDrive) {
  struct Case {
    CalendarDate today;
    int drive;
    const char* hostName;
    const char* row4;
  } cases[] = {
      {{1994, 3, 5, 6}, 1, "A:/351994.log", "Disk A: as 5000000000 bytes free"},
      {{1993, 12, 25, 6}, 2, "B:/12251993.log", "Disk B: as 5000000000 bytes free"},
      {{1994, 1, 1, 6}, 0, "111994.log", "Disk  as 5000000000 bytes free"},
  };
  std::filesystem::create_directory(scratch / "A:");
  std::filesystem::create_directory(scratch / "B:");
  const std::string log = Repeat(5120);
  for (const Case& c : cases) {
    console::ResetScreen(console::TheScreen());
    BackupDayWithLog(log, c.drive, 1, c.today);
    file::SetFreeSpaceOverride(kPlentyFree);
    BackupActivityLog();
    EXPECT_EQ(Row(4), c.row4);
    EXPECT_EQ(console::RowText(console::TheScreen(), 4).substr(0, Row(4).size() + 2), std::string(c.row4) + "  ")
        << "the line ends with one space";
    EXPECT_EQ(Row(5), "Copying 5120 bytes... Done.");
    EXPECT_EQ(Row(6), "");
    ASSERT_TRUE(Exists(c.hostName)) << c.hostName;
    EXPECT_EQ(ReadFile(c.hostName), log);
    EXPECT_EQ(ReadFile(kLogHost), log) << "KeepLog 1 keeps the log";
  }
  EXPECT_EQ(TemporariesIn("A:") + TemporariesIn("B:") + TemporariesIn("."), 0);
}

// A long copy is not hidden behind a stale screen: the terminal is brought
// up to date with the copy's lines before the blocks are copied.
TEST_F(BackupTest, TheCopyLinesAreShownBeforeTheCopyStarts) {
  struct RecordingBackend : testing::ScriptedBackend {
    std::vector<std::string> flushedRow5;
    void Flush(const console::Screen& s) override { flushedRow5.emplace_back(console::RowText(s, 5)); }
  } recording;
  console::SetBackend(&recording);
  BackupDayWithLog(Repeat(5120), 0, 1);
  file::SetFreeSpaceOverride(kPlentyFree);
  std::vector<std::string> shownAtFirstRead;
  backup::SetAfterCopyHook([&] { shownAtFirstRead = recording.flushedRow5; });
  BackupActivityLog();
  console::SetBackend(&backend);
  ASSERT_FALSE(shownAtFirstRead.empty());
  std::string row5 = shownAtFirstRead.back();
  while (!row5.empty() && row5.back() == ' ') row5.pop_back();
  EXPECT_EQ(row5, "Copying 5120 bytes...");
}

// A refusal keeps its lines and exit code 0 (or the code the sysop asked
// for), and ends the run there, so the final clear screen does not take them
// away before the sysop sees them.
TEST_F(BackupTest, NotEnoughSpaceCreatesAndReplacesNothingAndEndsTheRun) {
  const std::string log = Repeat(5120);
  struct Case {
    const char* what;
    std::int64_t freeBytes;
    const char* row4;
    int exitCode;  // 0 unless set as the refusal's exit code
  } cases[] = {
      {"free equals size", 5120, "Disk A: as 5120 bytes free.", 0},
      {"free below size", 100, "Disk A: as 100 bytes free.", 0},
      {"a refusal with its own exit code", 100, "Disk A: as 100 bytes free.", 73},
  };
  std::filesystem::create_directory(scratch / "A:");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool olderBackup : {false, true}) {
      console::ResetScreen(console::TheScreen());
      file::ClearFaults();
      std::filesystem::remove(scratch / "A:/351994.log");
      if (olderBackup) WriteFile("A:/351994.log", "OLDER BACKUP");
      BackupDayWithLog(log, 1, 0);
      file::SetFreeSpaceOverride(c.freeBytes);
      backup::SetRefusalExitCode(c.exitCode);
      EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), c.exitCode) << "the run ends here";
      EXPECT_EQ(Row(4), c.row4);
      EXPECT_EQ(Row(5), "File size 5120 bytes...");
      EXPECT_EQ(Row(6), "Not enough disk space.");
      EXPECT_EQ(file::OperationCount(Op::Create), 0);
      EXPECT_EQ(ReadFile(kLogHost), log) << "the log is not touched";
      if (olderBackup) {
        EXPECT_EQ(ReadFile("A:/351994.log"), "OLDER BACKUP");
      } else {
        EXPECT_FALSE(Exists("A:/351994.log"));
      }
      EXPECT_EQ(TemporariesIn("A:"), 0);
    }
  }
}

// A backup drive that does not exist stops the run with "path not found",
// as creating the backup file there would: nothing created, the log kept.
TEST_F(BackupTest, ADriveThatDoesNotExistIsPathNotFound) {
  const std::string log = Repeat(3000);
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path& entry);
    const char* before;  // what the line on standard error says of B:, around
    const char* after;   // the board directory
  } cases[] = {
      {"no entry", [](const std::filesystem::path&) {}, "B: is not an entry of ", ""},
      {"a plain file", [](const std::filesystem::path& e) { std::ofstream(e) << "not a drive"; }, "B: in ",
       " is not a directory"},
      {"a link to itself", [](const std::filesystem::path& e) { std::filesystem::create_symlink(e.filename(), e); },
       "B: in ", " is a link that leads nowhere"},
      {"a link to nothing", [](const std::filesystem::path& e) { std::filesystem::create_symlink("gone", e); },
       "B: in ", " is a link that leads nowhere"},
  };
  const std::string here = std::filesystem::current_path().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    std::filesystem::remove(scratch / "B:");
    c.make(scratch / "B:");
    BackupDayWithLog(log, 2, 0);
    file::SetFreeSpaceOverride(kPlentyFree);
    EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), 3);
    EXPECT_EQ(Row(1), "Runtime error 003 at 0005:0020.") << "at the cursor, before any line of the stage";
    const std::string& told = stop::ClosingLine();
    EXPECT_TRUE(told.starts_with("verla: cannot create the backup B:")) << told;
    EXPECT_NE(told.find(".log (./B:/"), std::string::npos) << told;
    EXPECT_TRUE(told.ends_with("): path not found; " + std::string(c.before) + here + c.after)) << told;
    EXPECT_EQ(file::OperationCount(Op::Create), 0);
    EXPECT_EQ(file::OperationCount(Op::Erase), 0);
    EXPECT_EQ(ReadFile(kLogHost), log);
    EXPECT_EQ(TemporariesIn("."), 0);
  }
}

TEST_F(BackupTest, BlocksOfTwoKilobytes) {
  struct Case {
    std::size_t size;
    int reads, writes;
  } cases[] = {{0, 1, 0}, {2048, 2, 1}, {2049, 3, 2}, {5120, 4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    std::filesystem::remove(scratch / "351994.log");  // a first backup of the day
    const std::string log = Repeat(c.size);
    BackupDayWithLog(log, 0, 1);
    file::SetFreeSpaceOverride(kPlentyFree);
    BackupActivityLog();
    EXPECT_EQ(file::OperationCount(Op::ReadBlock), c.reads);
    EXPECT_EQ(file::OperationCount(Op::WriteBlock), c.writes);
    EXPECT_EQ(Row(5), "Copying " + std::to_string(c.size) + " bytes... Done.");
    EXPECT_EQ(ReadFile("351994.log"), log);
  }
}

TEST_F(BackupTest, EmptyLogIsBackedUpAndDeleted) {
  BackupDayWithLog("", 0, 0);
  file::SetFreeSpaceOverride(kPlentyFree);
  BackupActivityLog();
  EXPECT_EQ(Row(5), "Copying 0 bytes... Done.");
  ASSERT_TRUE(Exists("351994.log"));
  EXPECT_EQ(ReadFile("351994.log"), "");
  EXPECT_FALSE(Exists(kLogHost));
}

TEST_F(BackupTest, KeepLogDecidesTheDeletion) {
  const std::string log = Repeat(3000);
  const std::string storedPath = std::string(kLogDos) + std::string(30 - std::string(kLogDos).size(), '\0');
  struct Case {
    int keepLog;
    bool deleted;
  } cases[] = {{0, true}, {1, false}, {255, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keepLog);
    console::ResetScreen(console::TheScreen());
    BackupDayWithLog(log, 0, c.keepLog);
    file::SetFreeSpaceOverride(kPlentyFree);
    BackupActivityLog();
    EXPECT_EQ(ReadFile("351994.log"), log);
    EXPECT_EQ(Exists(kLogHost), !c.deleted);
    EXPECT_EQ(Row(5), "Copying 3000 bytes... Done.");
    EXPECT_EQ(Row(6), "");
    if (c.deleted) {
      // All 30 stored characters, code 0 included (shown blank).
      EXPECT_EQ(Row(4), "Deleteing : " + storedPath);
      EXPECT_EQ(console::TheScreen().cursorRow, 5);
    } else {
      EXPECT_EQ(Row(4), "Disk  as 5000000000 bytes free");
    }
  }
}

TEST_F(BackupTest, DeletionLineLeavesTheRestOfRowFour) {
  BackupDayWithLog("x", 1, 0);
  std::filesystem::create_directory(scratch / "A:");
  // A path shorter than the old line, as a record could hold it.
  WriteFile("LOG", "x");
  gConfig.ActivityLogPath.Assign("LOG");
  file::SetFreeSpaceOverride(kPlentyFree);
  BackupActivityLog();
  const std::string firstLine = "Disk A: as 5000000000 bytes free";
  EXPECT_EQ(Row(4), "Deleteing : LOG" + firstLine.substr(15));
  EXPECT_FALSE(Exists("LOG"));
}

TEST_F(BackupTest, FailedOperationStopsTheRunAndLosesNothing) {
  const std::string log = Repeat(5000);
  struct Case {
    const char* what;
    file::Fault fault;
    const char* errorLine;
  } cases[] = {
      // The record of an earlier copy is read, the older backup kept at the
      // front of the new copy is opened, the record of this copy is written
      // before the backup is made; the older backup is copied, then the
      // log's blocks.
      {"log open", {Op::Open, 1, 2}, "Runtime error 002 at 0005:0010."},
      {"record of an earlier copy", {Op::Open, 2, 5}, "Runtime error 005 at 0005:0026."},
      {"older backup open", {Op::Open, 3, 5}, "Runtime error 005 at 0005:0015."},
      {"record of this copy", {Op::Create, 1, 29}, "Runtime error 029 at 0005:0027."},
      {"backup create", {Op::Create, 2, 5}, "Runtime error 005 at 0005:0020."},
      {"copying the older backup", {Op::ReadBlock, 1, 100}, "Runtime error 100 at 0005:0016."},
      {"second read of the log", {Op::ReadBlock, 3, 100}, "Runtime error 100 at 0005:0021."},
      {"write halfway", {Op::WriteBlock, 2, 29}, "Runtime error 029 at 0005:0022."},
      {"older backup close", {Op::Close, 1, 6}, "Runtime error 006 at 0005:0017."},
      {"log close", {Op::Close, 2, 6}, "Runtime error 006 at 0005:0023."},
      {"backup close", {Op::Close, 3, 29}, "Runtime error 029 at 0005:0024."},
  };
  std::filesystem::create_directory(scratch / "A:");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    WriteFile("A:/351994.log", "OLDER BACKUP");
    BackupDayWithLog(log, 1, 0);
    file::SetFreeSpaceOverride(kPlentyFree);
    file::InjectFault(c.fault);
    EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), c.fault.error);
    EXPECT_NE(std::string(console::RowText(console::TheScreen(), console::TheScreen().cursorRow - 1)).find(c.errorLine),
              std::string::npos);
    EXPECT_EQ(ReadFile("A:/351994.log"), "OLDER BACKUP");
    EXPECT_EQ(ReadFile(kLogHost), log);
    EXPECT_EQ(TemporariesIn("A:"), 0);
    EXPECT_EQ(file::OperationCount(Op::Erase), 0);
    // The run's way out: the backup is as it was, so no record of the copy
    // stays; the next run keeps the older backup whole, the log after it.
    stop::RunCleanups();
    EXPECT_EQ(CopyRecordOf("A:/351994.log"), "");
    file::ClearFaults();
    console::ResetScreen(console::TheScreen());
    BackupActivityLog();
    EXPECT_EQ(ReadFile("A:/351994.log"), "OLDER BACKUP" + log);
    EXPECT_FALSE(Exists(kLogHost));
  }
}

TEST_F(BackupTest, FailedDeletionStopsTheRunAfterTheBackupIsStored) {
  const std::string log = Repeat(100);
  BackupDayWithLog(log, 0, 0);
  file::SetFreeSpaceOverride(kPlentyFree);
  file::InjectFault({Op::Erase, 1, 5});
  EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), 5);
  EXPECT_EQ(Row(5), "Copying 100 bytes... Done.");
  EXPECT_EQ(Row(6), "Runtime error 005 at 0005:0031.");
  EXPECT_EQ(ReadFile("351994.log"), log);
  EXPECT_EQ(ReadFile(kLogHost), log);
}

// A write that stores fewer bytes than were read (the backup disk filled up)
// stops the run with 101, like every other short write; the partial copy is
// removed and the older backup and the log stay as they were.
TEST_F(BackupTest, ShortWriteStopsTheRunAndKeepsTheLogAndTheOlderBackup) {
  const std::string log = Repeat(5000);
  std::filesystem::create_directory(scratch / "A:");
  WriteFile("A:/351994.log", "OLDER BACKUP");
  BackupDayWithLog(log, 1, 0);
  file::SetFreeSpaceOverride(kPlentyFree);
  file::InjectFault({Op::WriteBlock, 2, 0, /*shortTransfer=*/true});
  EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), 101);
  EXPECT_EQ(Row(4), "Disk A: as 5000000000 bytes free");
  EXPECT_EQ(Row(5), "Copying 5000 bytes...Runtime error 101 at 0005:0022.");
  EXPECT_EQ(file::OperationCount(Op::WriteBlock), 2) << "the copy ends at the short write";
  EXPECT_EQ(file::OperationCount(Op::Erase), 0);
  EXPECT_EQ(ReadFile(kLogHost), log);
  EXPECT_EQ(ReadFile("A:/351994.log"), "OLDER BACKUP");
  EXPECT_EQ(TemporariesIn("A:"), 0);
}

// Numbered log lines, each unlike any other: "tag 1\r\n" up to "tag n\r\n".
std::string Lines(const std::string& tag, int n, int from = 1) {
  std::string s;
  for (int i = from; i < from + n; ++i) s += tag + " " + std::to_string(i) + "\r\n";
  return s;
}

// A backup of today's name is never replaced by a copy that does not hold
// it: the older backup stays in front of the log, whatever their bytes, unless
// the settings keep the log and it begins with the whole backup (the same
// log grown). Here both files span several copy blocks.
TEST_F(BackupTest, AnOlderBackupOfTheNameIsKeptInFrontOfTheLog) {
  const std::string week = Lines("week", 300);  // about 3 KB
  const std::string morning = Lines("morning", 40);
  const std::string january = Lines("January", 250);
  const std::string carrier = "DROPPING CARRIER.\r\n";
  struct Case {
    const char* what;
    std::string older, log;
    int keepLog;
    std::string backup;
  } cases[] = {
      {"the day's second run after the log was deleted", week, morning, 0, week + morning},
      {"a new log that begins with the older backup's last line", "L1\r\n" + carrier, carrier + "N2\r\n", 0,
       "L1\r\n" + carrier + carrier + "N2\r\n"},
      {"the same, the log kept", "L1\r\n" + carrier, carrier + "N2\r\n", 1, "L1\r\n" + carrier + carrier + "N2\r\n"},
      {"a new log byte for byte the older backup", week, week, 0, week + week},
      {"the same log grown since (delete off)", week, week + morning, 1, week + morning},
      {"the same log as it was (delete off)", week, week, 1, week},
      {"11 January's backup on 1 November", january, week, 0, january + week},
      {"a new log that begins with the older backup's end", january + week, week + morning, 0,
       january + week + week + morning},
      {"a kept log that begins with only part of the backup", week, Lines("week", 10), 1, week + Lines("week", 10)},
      {"an empty log", week, "", 0, week},
      {"logs of NUL bytes", std::string(300000, '\0'), std::string(200000, '\0') + "x", 0,
       std::string(500000, '\0') + "x"},
      {"a kept log of NUL bytes, grown", std::string(300000, '\0'), std::string(300000, '\0') + "x", 1,
       std::string(300000, '\0') + "x"},
      {"an empty older backup", "", week, 0, week},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    std::filesystem::remove(scratch / ".351994.log.verla-copy");
    WriteFile("351994.log", c.older);
    BackupDayWithLog(c.log, 0, c.keepLog);
    file::SetFreeSpaceOverride(kPlentyFree);
    BackupActivityLog();
    EXPECT_EQ(ReadFile("351994.log"), c.backup);
    EXPECT_EQ(Exists(kLogHost), c.keepLog != 0);
    if (c.keepLog == 0) {
      EXPECT_EQ(Row(4).substr(0, 12), "Deleteing : ");
    }
    EXPECT_EQ(Row(5), "Copying " + std::to_string(c.log.size()) + " bytes... Done.") << "the log's own size";
    EXPECT_EQ(TemporariesIn("."), 0);
    // A log gone, or a backup that is the log alone, needs no record.
    if (c.keepLog == 0 || c.backup == c.log) {
      EXPECT_EQ(CopyRecordOf("351994.log"), "");
    }
  }
}

// A run stopped at each step of the backup, by a failure it handles (its
// cleanups run, as on every way out) or by kill -9 (they do not); then the
// board writes on and a run that is not stopped. The backup holds the older
// backup and every line of the log exactly once, the log is gone, and no
// record is left. The record of the stopped run says, by the log's
// identity, what of the backup is that log's copy; a record the run cannot
// trust takes nothing away, so the log may then be there twice, never lost.
TEST_F(BackupTest, ASameDayRerunAfterAStopKeepsEveryLineOnce) {
  const std::string older = Lines("earlier", 30) + "DROPPING CARRIER.\r\n";
  const std::string log = "DROPPING CARRIER.\r\n" + Lines("log", 2000);  // several copy blocks
  const std::string more = Lines("more", 3);
  enum Tamper { None, OthersMayRead, ALink, PastTheEnd, LogRewritten };
  struct Case {
    const char* what;
    file::Fault stop;
    bool killed;      // no cleanup ran
    bool recordLeft;  // what the stopped run leaves beside the backup
    Tamper tamper;
  } cases[] = {
      {"a failed write during the copy", {Op::WriteBlock, 3, 29}, false, false, None},
      {"killed during the copy", {Op::WriteBlock, 3, 29}, true, true, None},
      {"a failed close of the backup", {Op::Close, 3, 29}, false, false, None},
      {"a failed deletion of the log", {Op::Erase, 1, 5}, false, true, None},
      {"killed between the copy and the deletion", {Op::Erase, 1, 5}, true, true, None},
      {"a failed removal of the record once the log is gone", {Op::Erase, 2, 29}, false, true, None},
      {"killed between the deletion and the record's removal", {Op::Erase, 2, 29}, true, true, None},
      {"a record others may read", {Op::Erase, 1, 5}, true, true, OthersMayRead},
      {"a record that is a link", {Op::Erase, 1, 5}, true, true, ALink},
      {"a record past the backup's end", {Op::Erase, 1, 5}, true, true, PastTheEnd},
      {"the log rewritten in place since", {Op::Erase, 1, 5}, true, true, LogRewritten},
  };
  const std::filesystem::path record = scratch / ".351994.log.verla-copy";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    std::filesystem::remove(record);
    std::filesystem::remove(scratch / "record.saved");
    WriteFile("351994.log", older);
    BackupDayWithLog(log, 0, 0);
    file::SetFreeSpaceOverride(kPlentyFree);
    file::InjectFault(c.stop);
    EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), c.stop.error);
    if (!c.killed) stop::RunCleanups();
    file::ClearFaults();
    EXPECT_EQ(CopyRecordOf("351994.log") != "", c.recordLeft);
    const bool logGone = c.stop.op == Op::Erase && c.stop.nth == 2;
    EXPECT_EQ(Exists(kLogHost), !logGone);
    if (c.tamper == OthersMayRead)
      std::filesystem::permissions(record, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    if (c.tamper == ALink) {
      std::filesystem::rename(record, scratch / "record.saved");
      std::filesystem::create_symlink("record.saved", record);
    }
    if (c.tamper == PastTheEnd) {
      const std::string text = ReadFile(".351994.log.verla-copy");
      WriteFile(".351994.log.verla-copy", "999999999" + text.substr(text.find(' ')));
      std::filesystem::permissions(record, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::replace);
    }
    // The board goes on writing: into the log, or a new one; or the log is
    // written over in place, the same file with other lines.
    if (logGone || c.tamper == LogRewritten)
      std::ofstream(scratch / kLogHost, std::ios::binary | std::ios::trunc) << more;
    else
      std::ofstream(scratch / kLogHost, std::ios::binary | std::ios::app) << more;
    console::ResetScreen(console::TheScreen());
    BackupActivityLog();
    const bool untrusted = c.tamper == OthersMayRead || c.tamper == ALink || c.tamper == PastTheEnd;
    std::string expected = older + log + more;
    if (untrusted) expected = older + log + log + more;
    EXPECT_EQ(ReadFile("351994.log"), expected);
    EXPECT_FALSE(Exists(kLogHost));
    EXPECT_EQ(TemporariesIn("."), 0);
    if (c.tamper != ALink) {
      EXPECT_EQ(CopyRecordOf("351994.log"), "");
    }
    std::filesystem::remove(record);
  }
}

// The space test counts what the new copy will hold: the older backup's
// kept part and the log. The messages show the log's size as always.
TEST_F(BackupTest, TheSpaceTestCountsTheOlderBackupKept) {
  const std::string older = Lines("older", 100);
  const std::string log = Lines("log", 100);
  const auto needed = static_cast<std::int64_t>(older.size() + log.size());
  struct Case {
    std::int64_t freeBytes;
    bool copied;
  } cases[] = {{needed - 1, false}, {needed, false}, {needed + 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeBytes);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    WriteFile("351994.log", older);
    BackupDayWithLog(log, 0, 0);
    file::SetFreeSpaceOverride(c.freeBytes);
    if (c.copied) {
      BackupActivityLog();
      EXPECT_EQ(ReadFile("351994.log"), older + log);
      EXPECT_EQ(Row(5), "Copying " + std::to_string(log.size()) + " bytes... Done.");
    } else {
      EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), 0);
      EXPECT_EQ(Row(4), "Disk  as " + std::to_string(c.freeBytes) + " bytes free.");
      EXPECT_EQ(Row(5), "File size " + std::to_string(log.size()) + " bytes...");
      EXPECT_EQ(Row(6), "Not enough disk space.");
      EXPECT_EQ(ReadFile("351994.log"), older);
      EXPECT_EQ(ReadFile(kLogHost), log);
    }
  }
}

// Lines another node appends while the log is copied are not in the backup;
// they stay in the log, which then holds only them.
TEST_F(BackupTest, LinesAppendedDuringTheCopyStayInTheLog) {
  const std::string log = Repeat(3000);
  BackupDayWithLog(log, 0, 0);
  file::SetFreeSpaceOverride(kPlentyFree);
  const std::filesystem::path logFile = scratch / kLogHost;
  backup::SetAfterCopyHook(
      [&] { std::ofstream(logFile, std::ios::binary | std::ios::app) << "Another node wrote this line\r\n"; });
  BackupActivityLog();
  EXPECT_EQ(ReadFile("351994.log"), log) << "the backup holds what was copied";
  EXPECT_EQ(ReadFile(kLogHost), "Another node wrote this line\r\n");
  EXPECT_EQ(Row(4).substr(0, 12), "Deleteing : ");
  EXPECT_EQ(TemporariesIn("LOGS"), 0);
}

TEST_F(BackupTest, LogChangedOtherwiseDuringTheCopyStays) {
  const std::string log = Repeat(3000);
  struct Case {
    const char* what;
    void (*change)(const std::filesystem::path& logFile);
    const char* expectedStart;  // the log's first bytes afterwards
  } cases[] = {
      {"rewritten, same size",
       [](const std::filesystem::path& p) {
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(0);
         f << 'Z';
         f.close();
         std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::seconds(2));
       },
       "Z"},
      {"replaced by a new log",
       [](const std::filesystem::path& p) {
         const auto keep = std::filesystem::last_write_time(p);
         std::filesystem::rename(p, p.string() + ".old");
         std::filesystem::copy_file(p.string() + ".old", p);
         std::filesystem::last_write_time(p, keep);
       },
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetScreen(console::TheScreen());
    BackupDayWithLog(log, 0, 0);
    file::SetFreeSpaceOverride(kPlentyFree);
    const std::filesystem::path logFile = scratch / kLogHost;
    backup::SetAfterCopyHook([&] { c.change(logFile); });
    const std::size_t notesBefore = stop::WipedNotes().size();
    BackupActivityLog();
    ASSERT_TRUE(Exists(kLogHost));
    EXPECT_EQ(ReadFile(kLogHost).size(), log.size());
    EXPECT_EQ(ReadFile(kLogHost).substr(0, 1), c.expectedStart);
    EXPECT_EQ(ReadFile("351994.log"), log) << "the backup holds what was copied";
    EXPECT_EQ(Row(4), "Disk  as 5000000000 bytes free");
    EXPECT_EQ(Row(5), "Copying 3000 bytes... Done.");
    EXPECT_EQ(Row(6), backup::kLogChangedNote);
    EXPECT_LE(Row(6).size(), 79u);
    // The final clear screen wipes the note: it is told again once the
    // terminal is restored.
    ASSERT_EQ(stop::WipedNotes().size(), notesBefore + 1);
    EXPECT_EQ(stop::WipedNotes().back(),
              "verla: the activity log LOGS\\ACTIVITY.001 is backed up to 351994.log but not deleted: it changed "
              "during the copy");
    EXPECT_EQ(TemporariesIn("LOGS"), 0);
    std::filesystem::remove(scratch / (std::string(kLogHost) + ".old"));
  }
}

// A run killed during its copy leaves its temporary file on the backup
// drive; the next backup removes it before it looks at the free space, so a
// leftover of a large log cannot make it refuse.
// A write stamps the log's time before it extends it: a log renamed aside
// while a node's append is under way shows the new time at the copied size
// for a moment. That is an append, not a rewrite: the log goes and the line
// lands in the log of the old name.
TEST_F(BackupTest, AnAppendUnderWayAtTheCopiedSizeIsNoRewrite) {
  const std::string log = Repeat(3000);
  BackupDayWithLog(log, 0, 0);
  file::SetFreeSpaceOverride(kPlentyFree);
  const std::filesystem::path logFile = scratch / kLogHost;
  backup::SetAfterCopyHook([&] {
    std::filesystem::last_write_time(logFile, std::filesystem::last_write_time(logFile) + std::chrono::seconds(2));
  });
  bool appended = false;
  file::SetPauseHook([&] {
    if (appended || std::filesystem::exists(logFile)) return;
    for (const auto& e : std::filesystem::directory_iterator(scratch / "LOGS")) {
      if (e.path().filename().string().find(".verla-log-") == std::string::npos) continue;
      std::ofstream(e.path(), std::ios::binary | std::ios::app) << "late line\r\n";
      appended = true;
    }
  });
  BackupActivityLog();
  EXPECT_TRUE(appended) << "the renamed log was looked at again";
  EXPECT_EQ(ReadFile("351994.log"), log);
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(ReadFile(kLogHost), "late line\r\n");
  EXPECT_EQ(TemporariesIn("LOGS"), 0);
}

TEST_F(BackupTest, LeftoversOfKilledRunsGoBeforeTheSpaceIsMeasured) {
  std::filesystem::create_directory(scratch / "A:");
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string leftover = "A:/.351994.log.verla-" + std::to_string(gone) + ".12345-Ab12Cd";
  WriteFile(leftover, std::string(10000, 'x'));
  BackupDayWithLog(Repeat(100), 1, 1);
  file::InjectFault({Op::FreeSpace, 1, 5});
  EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), 5);
  EXPECT_FALSE(Exists(leftover)) << "removed before the free space was asked";
}

// A program that holds the log open for writing would go on writing into a
// deleted file: such a log is backed up and stays, and the program's later
// lines land in it.
TEST_F(BackupTest, ALogHeldOpenForWritingIsNotDeleted) {
  BackupDayWithLog("first line\r\n", 0, 0);
  file::SetFreeSpaceOverride(kPlentyFree);
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(kLogHost, O_WRONLY | O_APPEND);
    char c = 0;
    if (fd < 0 || write(done[1], "r", 1) != 1 || read(go[0], &c, 1) != 1) _exit(1);
    const char line[] = "written after the backup\r\n";
    const bool ok = write(fd, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1);
    _exit(ok && write(done[1], "w", 1) == 1 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(done[0], &c, 1), 1);  // the log is open in the other process
  BackupActivityLog();
  ASSERT_EQ(write(go[1], "g", 1), 1);
  ASSERT_EQ(read(done[0], &c, 1), 1);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile("351994.log"), "first line\r\n");
  EXPECT_EQ(ReadFile(kLogHost), "first line\r\nwritten after the backup\r\n");
  EXPECT_EQ(Row(6), backup::kLogInUseNote);
  EXPECT_LE(Row(6).size(), 79u);
  EXPECT_EQ(stop::WipedNotes(), std::vector<std::string>{"verla: the activity log LOGS\\ACTIVITY.001 is backed up "
                                                         "to 351994.log but not deleted: another program holds it "
                                                         "open for writing"});
  for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);
}

// A board node appends to the log by opening it by name, writing a line and
// closing it, all the time. Through a fixed number of backups that each
// delete the log, every line it wrote is in one backup or in the log that is
// left, exactly once.
TEST_F(BackupTest, AConcurrentAppenderLosesNoLineThroughManyBackups) {
  WriteFile(kLogHost, "");
  int counted[2];
  ASSERT_EQ(pipe(counted), 0);
  const pid_t appender = fork();
  if (appender == 0) {
    static volatile sig_atomic_t stopping = 0;
    signal(SIGTERM, [](int) { stopping = 1; });
    int n = 0;
    while (stopping == 0) {
      const int fd = open(kLogHost, O_WRONLY | O_APPEND | O_CREAT, 0644);
      if (fd < 0) _exit(1);
      const std::string line = "line " + std::to_string(n + 1) + "\r\n";
      if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
      close(fd);
      ++n;
      const timespec pause{0, 200000};
      nanosleep(&pause, nullptr);
    }
    _exit(write(counted[1], &n, sizeof n) == sizeof n ? 0 : 3);
  }
  constexpr int kDeletingBackups = 20;
  // Runs that keep the log (below) are tried again, up to this many runs.
  constexpr int kMostRuns = 400;
  std::string backedUp;
  int deletions = 0;
  for (int run = 0; deletions < kDeletingBackups && run < kMostRuns; ++run) {
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    SetTodayOverride(kSaturday5March1994);
    StorePathField(gConfig.ActivityLogPath, kLogDos);
    gConfig.BackupDay = 6;
    gConfig.BackupDrive = 0;
    gConfig.KeepLog = 0;
    file::SetFreeSpaceOverride(kPlentyFree);
    // The log may be between two of the appender's lines.
    if (!Exists(kLogHost)) continue;
    BackupActivityLog();
    // A run that keeps the log (its note on row 6: the appender seen holding
    // it, say, on a loaded machine) leaves every line of its backup in the
    // log, for the next backup: only a backup whose log went counts.
    if (Row(6).find("not deleted") != std::string::npos) continue;
    backedUp = ReadFile("351994.log");  // the day's logs, one after another
    ++deletions;
  }
  kill(appender, SIGTERM);
  int written = 0;
  ASSERT_EQ(read(counted[0], &written, sizeof written), static_cast<ssize_t>(sizeof written));
  int status = 0;
  waitpid(appender, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  close(counted[0]);
  close(counted[1]);

  std::multiset<int> seen;
  std::istringstream lines(backedUp + ReadFile(kLogHost));
  std::string word;
  int number = 0;
  while (lines >> word >> number) seen.insert(number);
  ASSERT_EQ(deletions, kDeletingBackups) << "backups that took their log away";
  ASSERT_GT(written, kDeletingBackups);
  int missing = 0, twice = 0;
  for (int n = 1; n <= written; ++n) {
    missing += seen.count(n) == 0;
    twice += seen.count(n) > 1;
  }
  EXPECT_EQ(missing, 0) << "of " << written << " lines";
  EXPECT_EQ(twice, 0) << "of " << written << " lines";
  EXPECT_EQ(static_cast<int>(seen.size()), written);
  EXPECT_EQ(TemporariesIn("LOGS"), 0);
}

// A backup drive whose directory takes no new file, the older backup
// writable: the backup is written in place and no record of the copy can be
// made beside it. The copy goes on without one and holds every byte, once.
TEST_F(BackupTest, ADriveThatTakesNoNewFileIsBackedUpWithoutARecord) {
  const std::string older = Lines("earlier", 20);
  const std::string log = Lines("log", 300);
  std::filesystem::create_directory(scratch / "A:");
  WriteFile("A:/351994.log", older);
  BackupDayWithLog(log, 1, 1);
  file::SetFreeSpaceOverride(kPlentyFree);
  // An ordinary user (root would make the record anyway) who owns the log
  // and the older backup.
  ASSERT_EQ(chmod(scratch.c_str(), 0755), 0);
  if (geteuid() == 0) {
    for (const char* name : {kLogHost, "A:/351994.log"})
      ASSERT_EQ(chown((scratch / name).c_str(), testing::kNobody, testing::kNobody), 0);
  }
  ASSERT_EQ(chmod((scratch / "A:").c_str(), 0555), 0);
  const int code = testing::RunInChild({.ordinaryUser = true}, [] {
    BackupActivityLog();
    return 0;
  });
  ASSERT_EQ(chmod((scratch / "A:").c_str(), 0755), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile("A:/351994.log"), older + log);
  EXPECT_EQ(CopyRecordOf("A:/351994.log"), "");
  EXPECT_EQ(TemporariesIn("A:"), 0);
}

// A directory at the record's name (another user's, on a shared backup
// drive) is no record of ours and cannot be replaced by one: the backup is
// made without a record, as on a drive that takes no new file, and the
// directory is left as it is.
TEST_F(BackupTest, ADirectoryAtTheRecordsNameIsPassedOver) {
  const std::string older = Lines("earlier", 20);
  const std::string log = Lines("log", 300);
  const std::filesystem::path record = scratch / ".351994.log.verla-copy";
  const struct {
    const char* what;
    bool holdsAFile;
  } cases[] = {{"an empty directory", false}, {"a directory holding a file", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetScreen(console::TheScreen());
    std::filesystem::remove_all(record);
    std::filesystem::create_directory(record);
    if (c.holdsAFile) WriteFile(".351994.log.verla-copy/theirs", "theirs");
    WriteFile("351994.log", older);
    BackupDayWithLog(log, 0, 0);
    file::SetFreeSpaceOverride(kPlentyFree);
    EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), -1);
    EXPECT_EQ(ReadFile("351994.log"), older + log);
    EXPECT_FALSE(Exists(kLogHost));
    EXPECT_TRUE(std::filesystem::is_directory(record));
    EXPECT_EQ(TemporariesIn("."), 0);
  }
  std::filesystem::remove_all(record);
}

// Runs the backup day in a process of its own, as a run is, and gives its
// exit code (-1 when it did not exit). What it leaves is for a later run.
int BackUpInAnotherProcess() {
  const pid_t child = fork();
  if (child == 0) {
    const int code = VERLA_STOP_CODE(BackupActivityLog());
    _exit(code < 0 ? 0 : code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  return gone;
}

// Lines appended while the log is taken away go back to its name; when that
// fails the run stops, and the log renamed aside keeps every byte under a
// name that says what of it the backup holds. The next run puts the rest
// back: every line is in the backup or the log, once.
TEST_F(BackupTest, AFailureWhilePuttingNewLinesBackLeavesThemForTheNextRun) {
  const std::string log = Lines("week", 200);
  struct Case {
    const char* what;
    file::Fault fault;
  } cases[] = {
      // After the log's own, the look for a record of an earlier copy and
      // the look for an older backup.
      {"making the new log", {Op::Open, 4, 5}},
      {"writing the new lines", {Op::WriteBlock, 2, 101}},  // the copy took one block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    std::filesystem::remove(scratch / "351994.log");
    BackupDayWithLog(log, 0, 0);
    file::SetFreeSpaceOverride(kPlentyFree);
    const std::filesystem::path logFile = scratch / kLogHost;
    backup::SetAfterCopyHook([&] { std::ofstream(logFile, std::ios::binary | std::ios::app) << "late line\r\n"; });
    file::InjectFault(c.fault);
    EXPECT_EQ(BackUpInAnotherProcess(), c.fault.error);
    EXPECT_FALSE(Exists(kLogHost));
    EXPECT_EQ(ReadFile("351994.log"), log);
    EXPECT_EQ(TemporariesIn("LOGS"), 1) << "the log renamed aside, and no temporary file";

    file::ClearFaults();
    console::ResetScreen(console::TheScreen());
    backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
    EXPECT_EQ(ReadFile(kLogHost), "late line\r\n");
    EXPECT_EQ(TemporariesIn("LOGS"), 0);
    EXPECT_EQ(Row(3), std::string(backup::kPutBackNote) + "11 bytes.");
  }
}

// What a stopped run can leave renamed aside beside the log, settled by the
// next run before it scans: removed when its bytes are all in its backup
// (checked byte for byte) or back in the log already; otherwise the bytes no
// backup holds go back ahead of the lines the board has written since.
TEST_F(BackupTest, TheNextRunSettlesWhatAStoppedRunLeftAside) {
  const std::string copied = Lines("copied", 150);
  const std::string late = Lines("late", 3);
  const std::string board = Lines("board", 2);  // the board's new log since
  const std::string older = Lines("older", 20);
  const std::string tag = std::to_string(EndedProcess()) + ".12345-Ab12Cd";
  const std::string inBackup = "+" + std::to_string(copied.size()) + "+351994.log";
  struct Case {
    const char* what;
    std::string suffix;  // what the name records after the run's identity
    std::string aside, backup;
    std::optional<std::string> logBefore;  // none: no log under the name
    std::string logAfter;
    const char* row3;  // the note, or nothing
  } cases[] = {
      {"an empty placeholder", inBackup, "", older + copied, board, board, backup::kRemovedNote},
      {"all in its backup", inBackup, copied, older + copied, board, board, backup::kRemovedNote},
      {"lines past the copy, no new log", inBackup, copied + late, older + copied, std::nullopt, late,
       backup::kPutBackNote},
      {"lines past the copy, a new log", inBackup, copied + late, older + copied, board, late + board,
       backup::kPutBackNote},
      {"its backup does not end with it", inBackup, copied, older, board, copied + board, backup::kPutBackNote},
      {"its lines already back in the log", inBackup, copied + late, older + copied, late + board, late + board,
       backup::kRemovedNote},
      {"kept for a writer unseen, not grown", "=" + std::to_string(copied.size()), copied, older, board, board,
       backup::kKeptUnchangedNote},
      {"kept for a writer unseen, grown", "=" + std::to_string(copied.size()), copied + late, older, board,
       late + board, backup::kKeptWrittenNote},
      {"an older name, in today's backup", "", copied, older + copied, board, board, backup::kRemovedNote},
      {"an older name, not in a backup", "", copied, older, std::nullopt, copied, backup::kPutBackNote},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    BackupDayWithLog("", 0, 0);
    std::filesystem::remove(scratch / kLogHost);
    if (c.logBefore) WriteFile(kLogHost, *c.logBefore);
    WriteFile("351994.log", c.backup);
    const std::string aside = std::string("LOGS/.ACTIVITY.001.verla-log-") + tag + c.suffix;
    WriteFile(aside, c.aside);
    backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
    EXPECT_EQ(ReadFile(kLogHost), c.logAfter);
    EXPECT_FALSE(Exists(aside));
    EXPECT_EQ(TemporariesIn("LOGS"), 0);
    EXPECT_EQ(ReadFile("351994.log"), c.backup) << "the backup is not touched";
    EXPECT_TRUE(Row(3).starts_with(c.row3)) << Row(3);
    EXPECT_EQ(Row(4), "");
  }
}

// A hard link of the log as a stopped run put it back, before it could
// remove the renamed name: the name goes, the log stays whole. Files of a
// run still going are left alone, and with nothing to settle the screen
// shows nothing and no file operation is made.
TEST_F(BackupTest, SettlingLeavesRunsStillGoingAndShowsNothingWhenThereIsNothing) {
  const std::string log = Lines("log", 30);
  BackupDayWithLog(log, 0, 0);
  const std::string linked =
      "LOGS/.ACTIVITY.001.verla-log-" + std::to_string(EndedProcess()) + ".1-Zz99Yy+5+351994.log";
  std::filesystem::create_hard_link(scratch / kLogHost, scratch / linked);
  const std::string running = "LOGS/.ACTIVITY.001.verla-log-" + std::to_string(getpid()) + ".0-Ab12Cd+5+351994.log";
  WriteFile(running, "of a run still going\r\n");
  backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
  EXPECT_EQ(ReadFile(kLogHost), log);
  EXPECT_FALSE(Exists(linked));
  EXPECT_EQ(ReadFile(running), "of a run still going\r\n");
  EXPECT_EQ(Row(3), backup::kRemovedNote);

  std::filesystem::remove(scratch / running);
  console::ResetScreen(console::TheScreen());
  file::ClearFaults();
  backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
  EXPECT_EQ(file::OperationCount(), 0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row), "") << row;
}

// Two stopped runs, one after the other, each left lines aside: they go
// back in the order the runs started, ahead of the board's new lines.
TEST_F(BackupTest, LinesOfSeveralStoppedRunsGoBackInTheOrderTheyCame) {
  BackupDayWithLog(Lines("board", 2), 0, 0);
  const std::string first = "LOGS/.ACTIVITY.001.verla-log-" + std::to_string(EndedProcess()) + ".100-Ab12Cd";
  const std::string second = "LOGS/.ACTIVITY.001.verla-log-" + std::to_string(EndedProcess()) + ".200-Ab12Cd";
  WriteFile(second, Lines("second", 3));
  WriteFile(first, Lines("first", 3));
  backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
  EXPECT_EQ(ReadFile(kLogHost), Lines("first", 3) + Lines("second", 3) + Lines("board", 2));
  EXPECT_EQ(TemporariesIn("LOGS"), 0);
  EXPECT_EQ(Row(3), std::string(backup::kPutBackNote) +
                        std::to_string((Lines("first", 3) + Lines("second", 3)).size()) + " bytes.");
}

// A failure while settling stops the run there with the renamed file and
// the log as they were.
TEST_F(BackupTest, AFailureWhileSettlingStopsTheRunAndKeepsBoth) {
  const std::string board = Lines("board", 2);
  struct Case {
    const char* what;
    file::Fault fault;
  } cases[] = {
      {"the settling itself", {Op::Erase, 1, 5}},
      {"making the log of its lines", {Op::Open, 1, 5}},
      {"writing its lines", {Op::WriteBlock, 1, 101}},
      {"writing the new log's lines after them", {Op::WriteBlock, 2, 101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    BackupDayWithLog(board, 0, 0);
    const std::string aside = "LOGS/.ACTIVITY.001.verla-log-" + std::to_string(EndedProcess()) + ".7-Ab12Cd";
    WriteFile(aside, "left aside\r\n");
    file::InjectFault(c.fault);
    EXPECT_EQ(VERLA_STOP_CODE(backup::SettleSetAsideLogs(gConfig, kSaturday5March1994)), c.fault.error);
    EXPECT_NE(Row(1).find("at 0005:0040."), std::string::npos) << Row(1);
    EXPECT_EQ(ReadFile(aside), "left aside\r\n");
    EXPECT_EQ(ReadFile(kLogHost), board);
    EXPECT_EQ(TemporariesIn("LOGS"), 1) << "no temporary file";
    std::filesystem::remove(scratch / aside);
  }
}

// Runs killed with kill -9 at moments drawn from a fixed seed, each after
// its copy, through the deletion: the board writes lines between the runs
// and a node writes one between each copy and its deletion. Each run first
// settles what the one before left. After one more run that is not stopped,
// every line is in the backup or in the log, exactly once, and nothing is
// left aside.
TEST_F(BackupTest, RunsKilledThroughTheDeletionLoseAndDoubleNoLine) {
  constexpr int kKills = 40;
  std::mt19937 draw(18);
  std::uniform_int_distribution<int> microseconds(0, 30000);
  BackupDayWithLog("", 0, 0);
  file::SetFreeSpaceOverride(kPlentyFree);
  int boardLines = 0;
  auto boardWrites = [&](int n) {
    std::ofstream(scratch / kLogHost, std::ios::binary | std::ios::app) << Lines("board", n, boardLines + 1);
    boardLines += n;
  };
  boardWrites(60);
  std::set<int> lateLines;  // the nodes' lines of the runs that got to their deletion
  int endedBeforeTheKill = 0;
  for (int kill = 1; kill <= kKills; ++kill) {
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const pid_t run = fork();
    if (run == 0) {
      close(told[0]);
      backup::SetAfterCopyHook([&] {
        std::ofstream(scratch / kLogHost, std::ios::binary | std::ios::app) << Lines("late", 1, kill);
        if (write(told[1], "c", 1) != 1) _exit(1);
      });
      // Each pause of the deletion a little longer, so that it lasts a
      // while to be killed in.
      file::SetPauseHook([] {
        const timespec more{0, 2000000};
        nanosleep(&more, nullptr);
      });
      VERLA_STOP_CODE(backup::SettleSetAsideLogs(gConfig, kSaturday5March1994));
      VERLA_STOP_CODE(BackupActivityLog());
      if (write(told[1], "d", 1) != 1) _exit(1);
      for (;;) pause();  // until killed
    }
    close(told[1]);
    char c = 0;
    ASSERT_EQ(read(told[0], &c, 1), 1);
    if (c == 'c') lateLines.insert(kill);
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds(draw)));
    ASSERT_EQ(::kill(run, SIGKILL), 0);
    int status = 0;
    waitpid(run, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    char rest[2];
    endedBeforeTheKill += read(told[0], rest, sizeof rest) > 0;
    close(told[0]);
    boardWrites(3);
  }
  // A run that is not stopped: a log that a killed run had backed up but
  // not yet taken away is then in the backup once, and gone.
  console::ResetScreen(console::TheScreen());
  backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
  BackupActivityLog();

  std::map<std::string, int> seen;
  std::istringstream lines(ReadFile("351994.log") + (Exists(kLogHost) ? ReadFile(kLogHost) : ""));
  for (std::string line; std::getline(lines, line);) ++seen[line];
  int missing = 0, twice = 0;
  auto check = [&](const std::string& tag, int n) {
    const int count = seen[tag + " " + std::to_string(n) + "\r"];
    missing += count == 0;
    twice += count > 1;
  };
  for (int n = 1; n <= boardLines; ++n) check("board", n);
  for (int n : lateLines) check("late", n);
  EXPECT_EQ(missing, 0) << "of " << boardLines + lateLines.size() << " lines; " << endedBeforeTheKill
                        << " runs had ended before their kill";
  EXPECT_EQ(twice, 0) << "of " << boardLines + lateLines.size() << " lines";
  EXPECT_EQ(TemporariesIn("LOGS"), 0) << "nothing left aside";
  EXPECT_EQ(TemporariesIn("."), 0);
}

// A program of another user keeps the log open across the deletion; the
// run (not root) is not allowed to see it, so it takes the log away. What
// the program writes afterwards lands in the renamed log, which the run
// therefore keeps; the next run finds it grew and puts those lines back.
// The same where /proc does not even list other users' processes to it.
TEST_F(BackupTest, AWriterTheRunCannotSeeLosesNoLineThatTheNextRunFinds) {
  if (geteuid() != 0) GTEST_SKIP() << "a writer of another user and a run of a third need root";
  constexpr uid_t kRunsAs = testing::kNobody - 1;
  constexpr int kNoHiddenProc = 77;
  auto becomes = [](uid_t user) { return setresgid(user, user, user) == 0 && setresuid(user, user, user) == 0; };
  struct Case {
    const char* what;
    bool hidepid;  // the run sees /proc mounted with hidepid=2
  } cases[] = {{"its descriptors unreadable", false}, {"/proc hiding it", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    std::filesystem::remove(scratch / "351994.log");
    BackupDayWithLog(Lines("board", 30), 0, 0);
    file::SetFreeSpaceOverride(kPlentyFree);
    for (const char* dir : {".", "LOGS"}) ASSERT_EQ(chmod((scratch / dir).c_str(), 0777), 0);
    ASSERT_EQ(chmod((scratch / kLogHost).c_str(), 0666), 0);

    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      char got = 0;
      if (!becomes(testing::kNobody)) _exit(1);
      const int fd = open(kLogHost, O_WRONLY | O_APPEND);
      if (fd < 0 || write(ready[1], "r", 1) != 1 || read(go[0], &got, 1) != 1) _exit(2);
      const std::string late = Lines("late", 2);
      _exit(write(fd, late.data(), late.size()) == static_cast<ssize_t>(late.size()) ? 0 : 3);
    }
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    const pid_t run = fork();
    if (run == 0) {
      if (c.hidepid && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0))
        _exit(kNoHiddenProc);
      if (!becomes(kRunsAs)) _exit(100);
      const int code = VERLA_STOP_CODE(BackupActivityLog());
      // The run says that it kept the log aside, below the copy's lines.
      if (code < 0 && Row(6) != backup::kKeptAsideNote) _exit(101);
      _exit(code < 0 ? 0 : code);
    }
    int status = 0;
    waitpid(run, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoHiddenProc) {
      kill(writer, SIGKILL);
      waitpid(writer, nullptr, 0);
      for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
      GTEST_SKIP() << "/proc cannot be mounted with hidepid here";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Exists(kLogHost)) << "taken away: the run could not see the writer";
    EXPECT_EQ(TemporariesIn("LOGS"), 1) << "the renamed log is kept";
    ASSERT_EQ(write(go[1], "g", 1), 1);
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    BackupDayWithLog(Lines("board", 2, 31), 0, 0);  // the board's new log meanwhile
    backup::SettleSetAsideLogs(gConfig, kSaturday5March1994);
    EXPECT_EQ(ReadFile("351994.log"), Lines("board", 30));
    EXPECT_EQ(ReadFile(kLogHost), Lines("late", 2) + Lines("board", 2, 31));
    // What the next run checked, not that a run stopped.
    EXPECT_EQ(Row(3), std::string(backup::kKeptWrittenNote) + std::to_string(Lines("late", 2).size()) + " bytes.");
    EXPECT_EQ(TemporariesIn("LOGS"), 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  }
}

// A keyboard on which Ctrl-C is found at the first look made once `op` has
// been done `count` times.
struct CtrlCAfter : testing::ScriptedBackend {
  CtrlCAfter(Op after, int times) : op(after), count(times) {}
  void Poll(const console::Screen&) override {
    if (file::OperationCount(op) == count) console::RequestBreak();
  }
  Op op;
  int count;
};

// Ctrl-C during a long copy ends the run within a block: "^C" after the
// copy line, no backup and no temporary file, the older backup and the log
// as they were, and no deletion.
TEST_F(BackupTest, CtrlCDuringTheCopyEndsTheRunWithinABlock) {
  CtrlCAfter breaking(Op::WriteBlock, 2);
  console::SetBackend(&breaking);
  const std::string log = Repeat(10000);
  std::filesystem::create_directory(scratch / "A:");
  WriteFile("A:/351994.log", "OLDER BACKUP");
  BackupDayWithLog(log, 1, 0);
  file::SetFreeSpaceOverride(kPlentyFree);
  EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), 255);
  console::SetBackend(&backend);
  EXPECT_EQ(Row(5), "Copying 10000 bytes...^C");
  EXPECT_EQ(file::OperationCount(Op::WriteBlock), 2) << "the copy goes no further than the block under way";
  EXPECT_EQ(ReadFile("A:/351994.log"), "OLDER BACKUP");
  EXPECT_EQ(TemporariesIn("A:"), 0);
  EXPECT_EQ(ReadFile(kLogHost), log);
  EXPECT_EQ(file::OperationCount(Op::Erase), 0);
}

// Ctrl-C while the deletion waits for a program that holds the log open
// ends the run there: the backup is stored, the log stays as it was, and
// the note that it was held open is never written.
TEST_F(BackupTest, CtrlCWhileTheDeletionWaitsForTheLogsHolderEndsTheRun) {
  CtrlCAfter breaking(Op::Erase, 1);
  console::SetBackend(&breaking);
  BackupDayWithLog("first line\r\n", 0, 0);
  file::SetFreeSpaceOverride(kPlentyFree);
  const int holder = open(kLogHost, O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  EXPECT_EQ(VERLA_STOP_CODE(BackupActivityLog()), 255);
  close(holder);
  console::SetBackend(&backend);
  EXPECT_EQ(Row(6), "^C");
  EXPECT_EQ(ReadFile("351994.log"), "first line\r\n");
  EXPECT_EQ(ReadFile(kLogHost), "first line\r\n");
  EXPECT_EQ(TemporariesIn("."), 0);
  EXPECT_EQ(TemporariesIn("LOGS"), 0) << "the log was not taken aside";
}

}  // namespace
}  // namespace verla
