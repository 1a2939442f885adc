// Unattended runs of the real program on a board of three nodes (VERLA.CFG's
// Node lines): one bulletin for the board, each node's log backed up under
// its own name and taken away, a node's log that cannot be read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/form_driver.h"
#include "e2e/process_runner.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kLog2 =
    "Sat 03/05/94 23:50 [2] - Bo Tern logged on at 2400 bps\r\n"
    "Sun 03/06/94 08:00 [2] - Cy Reed logged on locally\r\n";
const std::string kLog3 = "Mon 03/14/94 10:30 [3] - Di Moss logged on at 9600 bps\r\n";

class NodeBoardRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "verla-nodes-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    scratch = templ;
    board = scratch / "board";
    fs::copy(fs::path(VERLA_SOURCE_DIR) / "demo", board, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Today (the tests' fixed day) is the backup day; drive A:, the logs deleted.
    std::string record = acceptance::DefaultConfigBytes();
    record[36] = static_cast<char>(acceptance::TodayWeekday());
    record[37] = 0;
    record[38] = 1;
    Write("VERLA.SYS", record);
    Write("WC30/ACTIVITY.002", kLog2);
    Write("nodes/three.log", kLog3);
    std::ofstream(board / "VERLA.CFG", std::ios::app) << "Node 2 = C:\\WC30\\ACTIVITY.002\nNode 3 = nodes/three.log\n";
    log1 = ReadWhole(board / "WC30/ACTIVITY.001");
  }
  void TearDown() override { fs::remove_all(scratch); }

  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories((board / name).parent_path());
    std::ofstream(board / name, std::ios::binary) << bytes;
  }
  Outcome Batch(std::vector<std::string> extra = {}) {
    Launch launch;
    launch.args = {"--batch"};
    launch.args.insert(launch.args.end(), extra.begin(), extra.end());
    launch.directory = board;
    return RunProgram(launch, scratch);
  }

  fs::path scratch, board;
  std::string log1;
};

TEST_F(NodeBoardRun, EachNodesLogIsBackedUpUnderItsNameAndTakenAway) {
  const std::string stem = "A:/" + acceptance::TodaysBackupName().substr(0, acceptance::TodaysBackupName().size() - 3);
  const Outcome o = Batch();
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("The board's 3 nodes together: "), std::string::npos) << o.out;
  EXPECT_EQ(ReadWhole(board / (stem + "log")), log1);
  EXPECT_EQ(ReadWhole(board / (stem + "002")), kLog2);
  EXPECT_EQ(ReadWhole(board / (stem + "003")), kLog3);
  EXPECT_FALSE(fs::exists(board / "WC30/ACTIVITY.001"));
  EXPECT_FALSE(fs::exists(board / "WC30/ACTIVITY.002"));
  EXPECT_FALSE(fs::exists(board / "nodes/three.log"));
  // Node 2's Saturday call opens the period, node 3's Monday call ends it.
  EXPECT_NE(ReadWhole(board / "WC30/BULL1.BBS").find("Reporting Period: 03/05/94 to 03/14/94"), std::string::npos);
}

TEST_F(NodeBoardRun, ANodesLogThatCannotBeReadStopsTheRunNamingIt) {
  fs::remove(board / "WC30/ACTIVITY.002");
  fs::create_directory(board / "WC30/ACTIVITY.002");
  const std::string bulletin = ReadWhole(board / "WC30/BULL1.BBS");
  const Outcome o = Batch();
  EXPECT_EQ(o.code, 5) << o.err;
  EXPECT_NE(o.err.find("Runtime error 005 at 0002:0010."), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("the activity log C:\\WC30\\ACTIVITY.002 ("), std::string::npos) << o.err;
  EXPECT_EQ(ReadWhole(board / "WC30/BULL1.BBS"), bulletin);
  EXPECT_EQ(ReadWhole(board / "WC30/ACTIVITY.001"), log1);
  EXPECT_FALSE(fs::exists(board / "A:" / acceptance::TodaysBackupName()));
}

// A log the sysop keeps from other users' eyes has backups no one else may
// read either: each backup gets at most its log's permission bits.
TEST_F(NodeBoardRun, EachBackupIsReadByNoMoreUsersThanItsLog) {
  const std::string stem = "A:/" + acceptance::TodaysBackupName().substr(0, acceptance::TodaysBackupName().size() - 3);
  const struct {
    const char* log;
    const char* backup;
    fs::perms mode;
  } logs[] = {
      {"WC30/ACTIVITY.001", "log", fs::perms::owner_read | fs::perms::owner_write},
      {"WC30/ACTIVITY.002", "002", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
      {"nodes/three.log", "003",
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read},
  };
  for (const auto& l : logs) fs::permissions(board / l.log, l.mode);
  const Outcome o = Batch();
  ASSERT_EQ(o.code, 0) << o.err;
  for (const auto& l : logs) {
    SCOPED_TRACE(l.log);
    EXPECT_EQ(fs::status(board / (stem + l.backup)).permissions(), l.mode);
  }
  EXPECT_EQ(ReadWhole(board / (stem + "log")), log1);
}

}  // namespace
}  // namespace verla::e2e
