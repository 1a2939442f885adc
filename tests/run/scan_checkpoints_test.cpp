// The checkpoint file of an unattended run: kept beside VERLA.SYS for the
// board's user alone, read back only when it is theirs alone and of this
// version, never a reason to stop a run (each of its operations failing in
// turn), forgotten when the log is taken away, passed over with --rescan.
#include "run/scan_checkpoints.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/log_checkpoint.h"
#include "common/clock.h"
#include "file/dos_error.h"
#include "records/board_file.h"
#include "run/batch_run.h"
#include "support/headless_batch.h"
#include "support/seams/moments.h"
#include "support/test_support.h"
#include "terminal/headless.h"

namespace verla {
namespace {

namespace fs = std::filesystem;
using analysis::LogCheckpoint;
using run::kCheckpointFileName;

constexpr const char* kLogPath = "WC30/ACTIVITY.001";
constexpr const char* kLogName = "C:\\WC30\\ACTIVITY.001";  // as the default answers name it

class ScanCheckpointsTest : public testing::HeadlessBatchTest {
 protected:
  void SetUp() override {
    HeadlessBatchTest::SetUp();
    board = ParseBoardFile("Credit = The Lighthouse\n").board;
    fs::create_directory_symlink(".", scratch / "C:");
    WriteFile("VERLA.SYS", testing::DefaultAnswersRecord());
    WriteFile(kLogPath, SampleLog(1));
  }

  static std::string SampleLog(int times) {
    std::string log;
    for (int i = 0; i < times; ++i)
      for (const std::string& line : testing::NineLineSampleLog()) log += line + "\r\n";
    return log;
  }
  void Append(const std::string& bytes) { std::ofstream(kLogPath, std::ios::binary | std::ios::app) << bytes; }

  // One batch run in a fresh process; its exit code.
  int Run(bool rescan = false) {
    Fresh();
    return RunHere(rescan);
  }
  // One batch run in the process as it is (faults injected stay).
  int RunHere(bool rescan = false) {
    const int code = VERLA_STOP_CODE(run::BatchRunSequence(headless, board, false, {}, rescan));
    output = lines.Take();
    (void)failures.Take();  // what a stop said is not looked at here
    return code;
  }

  std::string output;
};

TEST_F(ScanCheckpointsTest, ANightAfterAnotherReadsOnFromTheKeptCheckpoint) {
  ASSERT_EQ(Run(), 0);
  const auto kept = run::LoadCheckpoint(kLogName);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->offset, static_cast<std::int64_t>(SampleLog(1).size() - 1));  // behind the last CR
  EXPECT_EQ(kept->lines, 9);
  struct stat st;
  ASSERT_EQ(stat(kCheckpointFileName, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());

  Append(SampleLog(2));
  ASSERT_EQ(Run(), 0);
  const std::string resumedBulletin = ReadFile("WC30/BULL1.BBS");
  EXPECT_TRUE(output.starts_with("Scanned the activity log C:\\WC30\\ACTIVITY.001: 27 lines, ")) << output;
  ASSERT_EQ(run::LoadCheckpoint(kLogName)->lines, 27);
  ASSERT_EQ(Run(true), 0);
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), resumedBulletin);
}

TEST_F(ScanCheckpointsTest, EachNodesLogHasACheckpointOfItsOwn) {
  board = ParseBoardFile("Credit = The Lighthouse\nNode 2 = C:\\WC30\\ACTIVITY.002\n").board;
  ASSERT_EQ(board.nodeLogs.size(), 1u);
  WriteFile("WC30/ACTIVITY.002", SampleLog(2));
  ASSERT_EQ(Run(), 0);
  ASSERT_TRUE(run::LoadCheckpoint(kLogName));
  ASSERT_TRUE(run::LoadCheckpoint("C:\\WC30\\ACTIVITY.002"));
  EXPECT_EQ(run::LoadCheckpoint("C:\\WC30\\ACTIVITY.002")->lines, 18);

  Append(SampleLog(1));
  std::ofstream("WC30/ACTIVITY.002", std::ios::binary | std::ios::app) << SampleLog(3);
  ASSERT_EQ(Run(), 0);
  const std::string resumedBulletin = ReadFile("WC30/BULL1.BBS");
  const std::string resumedOutput = output;
  EXPECT_EQ(run::LoadCheckpoint(kLogName)->lines, 18);
  EXPECT_EQ(run::LoadCheckpoint("C:\\WC30\\ACTIVITY.002")->lines, 45);
  ASSERT_EQ(Run(true), 0);
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), resumedBulletin);
  EXPECT_EQ(output, resumedOutput);

  // Node 2's log taken away: its checkpoint goes, node 1's stays.
  fs::remove("WC30/ACTIVITY.002");
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(run::LoadCheckpoint("C:\\WC30\\ACTIVITY.002"));
  EXPECT_TRUE(run::LoadCheckpoint(kLogName));
}

// The checkpoint is trusted only as far as its hashes: one whose counts are
// forged shows which runs take it up.
void ForgeKeptCounts() {
  auto kept = run::LoadCheckpoint(kLogName);
  ASSERT_TRUE(kept);
  kept->tallies.Calls14400 += 500;
  run::KeepCheckpoint(kLogName, kept);
}

TEST_F(ScanCheckpointsTest, RescanAndATakenAwayLogStartAfresh) {
  ASSERT_EQ(Run(), 0);
  const std::string right = ReadFile("WC30/BULL1.BBS");
  ForgeKeptCounts();
  ASSERT_EQ(Run(), 0);
  ASSERT_NE(ReadFile("WC30/BULL1.BBS"), right) << "the forged checkpoint was not taken up";
  ASSERT_EQ(Run(true), 0);
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), right);

  // A quiet night (the log taken away) forgets it.
  ForgeKeptCounts();
  fs::remove(kLogPath);
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(run::LoadCheckpoint(kLogName));
  WriteFile(kLogPath, SampleLog(1));
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), right);
}

TEST_F(ScanCheckpointsTest, AFileNotTheBoardUsersAloneOrOfAnotherVersionIsNoCheckpoint) {
  ASSERT_EQ(Run(), 0);
  ASSERT_TRUE(run::LoadCheckpoint(kLogName));
  const std::string good = ReadFile(kCheckpointFileName);
  struct Case {
    const char* what;
    void (*make)(const std::string& good);
  };
  const Case cases[] = {
      {"others may read it", [](const std::string&) { chmod(kCheckpointFileName, 0640); }},
      {"a second link to it", [](const std::string&) { fs::create_hard_link(kCheckpointFileName, "other"); }},
      {"a symbolic link to a copy",
       [](const std::string& g) {
         std::ofstream("copy", std::ios::binary) << g;
         chmod("copy", 0600);
         fs::remove(kCheckpointFileName);
         fs::create_symlink("copy", kCheckpointFileName);
       }},
      {"another version wrote it",
       [](const std::string&) {
         auto kept = run::LoadCheckpoint(kLogName);
         std::ofstream(kCheckpointFileName, std::ios::binary | std::ios::trunc)
             << analysis::EncodeCheckpoints("2.99", {{kLogName, *kept}});
       }},
      {"cut short",
       [](const std::string& g) {
         std::ofstream(kCheckpointFileName, std::ios::binary | std::ios::trunc) << g.substr(0, g.size() - 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(kCheckpointFileName);
    fs::remove("other");
    fs::remove("copy");
    WriteFile(kCheckpointFileName, good);
    chmod(kCheckpointFileName, 0600);
    ASSERT_TRUE(run::LoadCheckpoint(kLogName));
    c.make(good);
    EXPECT_FALSE(run::LoadCheckpoint(kLogName));
  }
  if (geteuid() == 0) {
    fs::remove(kCheckpointFileName);
    WriteFile(kCheckpointFileName, good);
    chmod(kCheckpointFileName, 0600);
    ASSERT_EQ(chown(kCheckpointFileName, testing::kNobody, testing::kNobody), 0);
    EXPECT_FALSE(run::LoadCheckpoint(kLogName)) << "another user's file";
  }
}

TEST_F(ScanCheckpointsTest, EveryFailedOperationOfTheCheckpointsOnlyLosesTheShortcut) {
  ASSERT_EQ(Run(), 0);
  Append(SampleLog(1));
  const std::string kept = ReadFile(kCheckpointFileName);
  // The keeping of a new checkpoint over the old, operation by operation:
  // the old file stands whole, or the new one does.
  LogCheckpoint other = *run::LoadCheckpoint(kLogName);
  other.lines = 1234;
  const std::vector<file::Op> keeping = testing::TracedOperations([&] { run::KeepCheckpoint(kLogName, other); });
  ASSERT_GE(keeping.size(), 6u) << "open, read, close, create, write, close";
  const std::string after = ReadFile(kCheckpointFileName);
  for (std::size_t n = 1; n <= keeping.size(); ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " " + file::OpName(keeping[n - 1]));
    WriteFile(kCheckpointFileName, kept);
    chmod(kCheckpointFileName, 0600);
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    run::KeepCheckpoint(kLogName, other);
    file::ClearFaults();
    const std::string now = ReadFile(kCheckpointFileName);
    EXPECT_TRUE(now == kept || now == after);
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    const auto loaded = run::LoadCheckpoint(kLogName);
    file::ClearFaults();
    if (n <= 3) {
      EXPECT_FALSE(loaded) << "a failed read of the file is no checkpoint";
    }
  }
}

TEST_F(ScanCheckpointsTest, ARunWhoseCheckpointOperationsFailIsTheRunItWouldBe) {
  ASSERT_EQ(Run(), 0);
  Append(SampleLog(1));
  const std::string kept = ReadFile(kCheckpointFileName);
  ASSERT_EQ(Run(true), 0);
  const std::string want = ReadFile("WC30/BULL1.BBS");
  const std::string wantOutput = output;
  // Each operation on the checkpoint file, found by failing operations in
  // turn: a run stays whole, with the same bulletin and lines.
  WriteFile(kCheckpointFileName, kept);
  chmod(kCheckpointFileName, 0600);
  int count = 0;
  Fresh();
  const std::vector<file::Op> trace = testing::TracedOperations([&] { (void)RunHere(); });
  for (std::size_t n = 1; n <= trace.size(); ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " " + file::OpName(trace[n - 1]));
    WriteFile(kCheckpointFileName, kept);
    chmod(kCheckpointFileName, 0600);
    WriteFile("WC30/BULL1.BBS", "old");
    Fresh();
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    const int code = RunHere();
    file::ClearFaults();
    if (code != 0) continue;  // an operation of the run's own: its stop is tested with the run
    ++count;
    EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), want);
    EXPECT_EQ(output, wantOutput);
  }
  EXPECT_GE(count, 8);
}

}  // namespace
}  // namespace verla
