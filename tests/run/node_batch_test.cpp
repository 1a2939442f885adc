// The unattended run of a board of three nodes, in-process on the console's
// headless backend: one bulletin for all, each node's log backed up and
// taken away on the backup day under its own name, one space test for all,
// a node whose log is not there yet, and every file operation failing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backup/backup_log.h"
#include "common/clock.h"
#include "file/dos_error.h"
#include "file/file_ops_testing.h"
#include "records/board_file.h"
#include "run/batch_run.h"
#include "support/test_support.h"
#include "terminal/headless.h"

namespace verla {
namespace {

namespace fs = std::filesystem;

using Stream = testing::PipeStream;

const std::string kLog1 =
    "Tue 12/22/26 09:10 [1] - Ada Quill logged on at 14400 bps\r\n"
    "09:20 * File SPIN.ZIP downloaded with Zmodem\r\n";
const std::string kLog2 =
    "Mon 12/21/26 23:50 [2] - Bo Tern logged on at 2400 bps\r\n"
    "Tue 12/22/26 08:00 [2] - Cy Reed logged on locally\r\n";
const std::string kLog3 = "Tue 12/22/26 10:30 [3] - Di Moss logged on at 9600 bps\r\n";

class NodeBatchTest : public testing::RunFixture {
 protected:
  // Tuesday 22 December 2026, the backup day, drive A:, the logs deleted.
  void MakeBoard(bool deleteLogs = true) {
    for (auto& e : fs::directory_iterator(scratch)) fs::remove_all(e.path());
    fs::create_directory_symlink(".", scratch / "C:");
    fs::create_directory(scratch / "A:");
    std::string record = testing::DefaultAnswersRecord();
    record[36] = 2;                         // Tuesday
    record[37] = deleteLogs ? '\0' : '\1';  // keep the log or not
    record[38] = 1;                         // drive A:
    WriteFile("VERLA.SYS", record);
    WriteFile("WC30/ACTIVITY.001", kLog1);
    WriteFile("WC30/ACTIVITY.002", kLog2);
    WriteFile("WC30/ACTIVITY.003", kLog3);
    board =
        ParseBoardFile("Credit = The Lighthouse\nNode 3 = WC30/activity.003\nNode 2 = C:\\WC30\\ACTIVITY.002\n").board;
    ASSERT_EQ(board.nodeLogs.size(), 2U);
  }

  void Fresh() {
    FreshProcess();
    SetTodayOverride(CalendarDate{2026, 12, 22, 2});
    lines.Take();
    failures.Take();
    console::SetBackend(&headless);
  }
  int Run(bool strict = false) { return VERLA_STOP_CODE(run::BatchRunSequence(headless, board, strict)); }

  BoardFile board;
  Stream lines, failures;
  terminal::HeadlessBackend headless{lines.fds[1], failures.fds[1]};
};

TEST_F(NodeBatchTest, OneBulletinForTheBoardAndEachLogBackedUpUnderItsNodesName) {
  MakeBoard();
  Fresh();
  ASSERT_EQ(Run(), 0) << failures.Take();
  const std::string out = lines.Take();
  EXPECT_NE(out.find("Scanned the activity log C:\\WC30\\ACTIVITY.001 of node 1: 2 lines, reporting period from "
                     "12/22/26\n"
                     "Scanned the activity log C:\\WC30\\ACTIVITY.002 of node 2: 2 lines, reporting period 12/21/26 "
                     "to 12/22/26\n"
                     "Scanned the activity log WC30/activity.003 of node 3: 1 line, reporting period from 12/22/26\n"
                     "The board's 3 nodes together: 5 lines, reporting period 12/21/26 to 12/22/26\n"),
            std::string::npos)
      << out;
  const std::string bulletin = ReadFile("WC30/BULL1.BBS");
  EXPECT_NE(bulletin.find("12/21/26 to 12/22/26"), std::string::npos);
  // The backups, node 1's under the name it always had.
  EXPECT_EQ(ReadFile("A:/12222026.log"), kLog1);
  EXPECT_EQ(ReadFile("A:/12222026.002"), kLog2);
  EXPECT_EQ(ReadFile("A:/12222026.003"), kLog3);
  for (const char* log : {"WC30/ACTIVITY.001", "WC30/ACTIVITY.002", "WC30/ACTIVITY.003"})
    EXPECT_FALSE(Exists(log)) << log;
  EXPECT_NE(out.find("Deleteing : C:\\WC30\\ACTIVITY.001"), std::string::npos) << out;
  EXPECT_NE(out.find("Deleteing : C:\\WC30\\ACTIVITY.002"), std::string::npos) << out;
  EXPECT_NE(out.find("Deleteing : WC30/activity.003"), std::string::npos) << out;
}

TEST_F(NodeBatchTest, TheSpaceTestCountsEveryLogBeforeTheFirstIsWritten) {
  const std::int64_t total = static_cast<std::int64_t>(kLog1.size() + kLog2.size() + kLog3.size());
  struct Case {
    std::int64_t freeBytes;
    bool copied;
  };
  // Each log alone would fit in every case; equal counts as not enough.
  for (const Case c : {Case{total, false}, Case{total - 1, false}, Case{total + 1, true}}) {
    SCOPED_TRACE(c.freeBytes);
    MakeBoard();
    Fresh();
    file::SetFreeSpaceOverride(c.freeBytes);
    ASSERT_EQ(Run(), 0) << failures.Take();
    const std::string out = lines.Take();
    EXPECT_EQ(Exists("A:/12222026.log"), c.copied);
    EXPECT_EQ(Exists("A:/12222026.002"), c.copied);
    EXPECT_EQ(Exists("A:/12222026.003"), c.copied);
    EXPECT_EQ(Exists("WC30/ACTIVITY.002"), !c.copied);
    if (!c.copied) {
      EXPECT_NE(out.find("Disk A: as " + std::to_string(c.freeBytes) + " bytes free.\nFile size " +
                         std::to_string(total) + " bytes...\nNot enough disk space.\n"),
                std::string::npos)
          << out;
      // --strict reports it.
      MakeBoard();
      Fresh();
      file::SetFreeSpaceOverride(c.freeBytes);
      backup::SetRefusalExitCode(73);
      EXPECT_EQ(Run(true), 73);
      backup::SetRefusalExitCode(0);
    }
    file::SetFreeSpaceOverride(std::nullopt);
  }
}

TEST_F(NodeBatchTest, ANodeLogNotThereYetIsNamedAndTheOthersAreBackedUp) {
  MakeBoard();
  fs::remove(scratch / "WC30/ACTIVITY.002");
  Fresh();
  ASSERT_EQ(Run(), 0) << failures.Take();
  const std::string out = lines.Take();
  EXPECT_NE(out.find("The activity log C:\\WC30\\ACTIVITY.002 of node 2 is not there yet (the board makes it at its "
                     "next call): no calls counted for it\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("The board's 3 nodes together: 3 lines, reporting period 12/22/26 to 12/22/26\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Not Copying the activity log C:\\WC30\\ACTIVITY.002 of node 2: it is not there yet.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadFile("A:/12222026.log"), kLog1);
  EXPECT_FALSE(Exists("A:/12222026.002"));
  EXPECT_EQ(ReadFile("A:/12222026.003"), kLog3);

  // Strict, it is the missing log it always was, and nothing is written.
  MakeBoard();
  fs::remove(scratch / "WC30/ACTIVITY.002");
  Fresh();
  EXPECT_EQ(Run(true), file::kFileNotFound);
  EXPECT_NE(failures.Take().find("Runtime error 002 at 0002:0010."), std::string::npos);
  EXPECT_FALSE(Exists("A:/12222026.log"));
  EXPECT_TRUE(Exists("WC30/ACTIVITY.001"));
}

TEST_F(NodeBatchTest, ARerunOnTheBackupDayKeepsEachNodesEarlierCopy) {
  MakeBoard();
  Fresh();
  ASSERT_EQ(Run(), 0) << failures.Take();
  // Node 2 takes a call after the first run made its new log.
  const std::string later = "Tue 12/22/26 20:00 [2] - Ed Vale logged on at 1200 bps\r\n";
  WriteFile("WC30/ACTIVITY.001", "");
  WriteFile("WC30/ACTIVITY.002", later);
  WriteFile("WC30/ACTIVITY.003", "");
  Fresh();
  ASSERT_EQ(Run(), 0) << failures.Take();
  EXPECT_EQ(ReadFile("A:/12222026.log"), kLog1);
  EXPECT_EQ(ReadFile("A:/12222026.002"), kLog2 + later);
  EXPECT_EQ(ReadFile("A:/12222026.003"), kLog3);
}

TEST_F(NodeBatchTest, EveryFailedOperationStopsTheRunAndNoLogGoesWithoutItsBackup) {
  MakeBoard();
  Fresh();
  const std::vector<file::Op> trace = testing::TracedOperations([&] { ASSERT_EQ(Run(), 0); });
  const std::pair<const char*, const char*> logs[] = {{"WC30/ACTIVITY.001", "A:/12222026.log"},
                                                      {"WC30/ACTIVITY.002", "A:/12222026.002"},
                                                      {"WC30/ACTIVITY.003", "A:/12222026.003"}};
  const std::string contents[] = {kLog1, kLog2, kLog3};
  int stopped = 0;
  for (std::size_t n = 1; n <= trace.size(); ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " " + file::OpName(trace[n - 1]));
    MakeBoard();
    Fresh();
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    const int code = Run();
    file::ClearFaults();
    if (code != 0) {
      ++stopped;
      EXPECT_EQ(code, file::kAccessDenied);
      EXPECT_NE(failures.Take().find("Runtime error 005 at "), std::string::npos);
    }
    // Whatever failed, a log is either still there whole or in its backup.
    for (std::size_t i = 0; i < 3; ++i) {
      const bool kept = Exists(logs[i].first) && ReadFile(logs[i].first) == contents[i];
      const bool backedUp = Exists(logs[i].second) && ReadFile(logs[i].second) == contents[i];
      EXPECT_TRUE(kept || backedUp) << logs[i].first;
    }
  }
  EXPECT_GT(stopped, 20);
}

}  // namespace
}  // namespace verla
