// The whole run in-process: the setup form answered by scripted keys, the
// log scanned, the bulletins written and the log backed up, then the same run
// again with each of its file operations failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "analysis/progress.h"
#include "analysis/scanner.h"
#include "common/clock.h"
#include "common/notice.h"
#include "console/window_kit.h"
#include "failure/runtime_error.h"
#include "file/dos_error.h"
#include "file/file_ops.h"
#include "records/activity_tallies.h"
#include "records/board_file.h"
#include "records/config_record.h"
#include "run/call_sites.h"
#include "run/run_sequence.h"
#include "stop/stop.h"
#include "stop/stop_testing.h"
#include "support/test_support.h"

namespace verla {
namespace {

namespace fs = std::filesystem;
using verla::testing::RunFixture;

constexpr CalendarDate kTuesday{2026, 12, 22, 2};
constexpr const char* kBackupName = "A:/12222026.log";

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class WholeRunTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    log = Slurp(fs::path(VERLA_SOURCE_DIR) / "demo/WC30/ACTIVITY.001");
    ASSERT_FALSE(log.empty());
  }

  // A board with an older bulletin, RIP bulletin and backup of today's name.
  void MakeBoard() {
    for (auto& e : fs::directory_iterator(scratch)) fs::remove_all(e.path());
    WriteFile("WC30/ACTIVITY.001", log);
    WriteFile("WC30/BULL1.BBS", "old colour bulletin\r\n");
    WriteFile("WC30/BULL1.RIP", "old RIP bulletin\r\n");
    WriteFile(kBackupName, "old backup\r\n");
    fs::create_directory_symlink(".", scratch / "C:");
  }

  // Fresh process-wide state, as at program start.
  void FreshProcess() {
    RunFixture::FreshProcess();
    SetTodayOverride(kTuesday);
    backend.keys.clear();
  }

  // Every answer that makes the run do the most: RIP wanted, five doors,
  // backup today to A: and the log deleted afterwards.
  void AnswerEverything() {
    backend.Type("\r\r");    // names
    backend.Type("y\r");     // RIP bulletin
    backend.Type("5\r");     // doors
    backend.Type("\r\r\r");  // log, colour bulletin, RIP bulletin paths
    backend.Type("2\r");     // backup on Tuesday
    backend.Type("\r");      // drive A:
    backend.Type("y\r");     // delete the log after its backup
  }

  int Run() { return VERLA_STOP_CODE(run::RunSequence(BoardFile{})); }

  std::vector<std::string> Temporaries() {
    std::vector<std::string> found;
    for (auto& e : fs::recursive_directory_iterator(scratch))
      if (const std::string name = e.path().filename().string();
          name.find(".verla-") != std::string::npos && !name.ends_with(".verla-copy"))
        found.push_back(e.path().string());
    return found;
  }

  std::string ScreenText() {
    std::string text;
    for (int row = 1; row <= console::kRows; ++row)
      text += std::string(console::RowText(console::TheScreen(), row)) + "\n";
    return text;
  }

  std::string log;
};

TEST_F(WholeRunTest, DefaultAnswersRunToTheEndOnAClearedScreen) {
  MakeBoard();
  FreshProcess();
  backend.Type(std::string(8, '\r'));
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(backend.keys.empty());
  EXPECT_EQ(ReadFile("VERLA.SYS").size(), 2706u);
  const std::string bulletin = ReadFile("WC30/BULL1.BBS");
  EXPECT_EQ(bulletin.rfind(" @CLS@ @NOSTOP@\r\n", 0), 0u);
  EXPECT_NE(bulletin.find("Reporting Period: "), std::string::npos);
  EXPECT_EQ(ReadFile("WC30/BULL1.RIP"), "old RIP bulletin\r\n");
  EXPECT_EQ(ReadFile(kBackupName), "old backup\r\n");
  EXPECT_EQ(ReadFile("WC30/ACTIVITY.001"), log);
  for (int row = 1; row <= console::kRows; ++row)
    for (int col = 1; col <= console::kColumns; ++col)
      ASSERT_EQ(console::TheScreen().At(col, row), (console::Cell{' ', 0x0F})) << col << "," << row;
}

TEST_F(WholeRunTest, EveryFeatureAnswered) {
  MakeBoard();
  FreshProcess();
  AnswerEverything();
  EXPECT_EQ(Run(), 0);
  const std::string colour = ReadFile("WC30/BULL1.BBS");
  const std::string rip = ReadFile("WC30/BULL1.RIP");
  ASSERT_GT(rip.size(), colour.size());
  EXPECT_EQ(rip.substr(0, 3), "!|*");
  EXPECT_EQ(rip.substr(rip.size() - colour.size()), colour);
  EXPECT_NE(colour.find("Door  5 : "), std::string::npos);
  EXPECT_EQ(ReadFile(kBackupName), "old backup\r\n" + log) << "the older backup of the name stays in front";
  EXPECT_FALSE(Exists("WC30/ACTIVITY.001"));
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(WholeRunTest, ABoardOfTwoNodesGetsOneBulletinAndBothBackups) {
  const std::string node2 = "Sun 02/20/94 01:05 [2] - Ed Vale logged on at 300 bps\r\n";
  const BoardFile board = ParseBoardFile("Node 2 = C:\\WC30\\ACTIVITY.002\n").board;
  // The bulletin of node 1's log alone, then of both.
  MakeBoard();
  FreshProcess();
  AnswerEverything();
  ASSERT_EQ(Run(), 0);
  const std::string alone = ReadFile("WC30/BULL1.BBS");
  MakeBoard();
  WriteFile("WC30/ACTIVITY.002", node2);
  FreshProcess();
  AnswerEverything();
  ASSERT_EQ(VERLA_STOP_CODE(run::RunSequence(board)), 0);
  const std::string both = ReadFile("WC30/BULL1.BBS");
  EXPECT_NE(both, alone);
  EXPECT_NE(both.find("Reporting Period: 02/20/94 to "), std::string::npos) << "node 2's call is the earliest";
  EXPECT_EQ(ReadFile(kBackupName), "old backup\r\n" + log);
  EXPECT_EQ(ReadFile("A:/12222026.002"), node2);
  EXPECT_FALSE(Exists("WC30/ACTIVITY.001"));
  EXPECT_FALSE(Exists("WC30/ACTIVITY.002"));
  // A node's log that is missing stops the run as node 1's does.
  MakeBoard();
  FreshProcess();
  AnswerEverything();
  EXPECT_EQ(VERLA_STOP_CODE(run::RunSequence(board)), 2);
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), "old colour bulletin\r\n");
}

TEST_F(WholeRunTest, MissingLogStopsWithErrorTwoBelowTheHeading) {
  MakeBoard();
  fs::remove(scratch / "WC30/ACTIVITY.001");
  FreshProcess();
  backend.Type(std::string(8, '\r'));
  EXPECT_EQ(Run(), 2);
  EXPECT_TRUE(Exists("VERLA.SYS"));
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), "old colour bulletin\r\n");
  const auto& s = console::TheScreen();
  const std::string title = std::string("Ostra v3.00  ") + kMakersNotice;
  EXPECT_EQ(console::RowText(s, 1, 4, 3 + static_cast<int>(title.size())), title);
  EXPECT_EQ(console::RowText(s, 2, 4, 77), std::string(74, '\xC4'));
  for (const auto& [col, row] :
       {std::pair{4, 1}, std::pair{3 + static_cast<int>(title.size()), 1}, std::pair{4, 2}, std::pair{77, 2}})
    EXPECT_EQ(s.At(col, row).attr, 0x0F) << "white on black at " << col << "," << row;
  EXPECT_EQ(console::RowText(s, 3, 1, 20), "Runtime error 002 at");
}

// Each file operation of the fullest run fails in turn. Whatever fails, the
// run stops with that error number and its failure line; the log is never
// lost; every older file is either as it was or replaced by its complete new
// version; no temporary file is left behind.
TEST_F(WholeRunTest, EachFileOperationFailingInTurnLosesNothing) {
  MakeBoard();
  FreshProcess();
  AnswerEverything();
  file::TraceOperations(true);
  ASSERT_EQ(Run(), 0);
  const std::vector<file::Op> trace = file::OperationTrace();
  const std::string newColour = ReadFile("WC30/BULL1.BBS");
  const std::string newRip = ReadFile("WC30/BULL1.RIP");
  ASSERT_GT(trace.size(), 20u);
  // The matrix reaches every kind of file operation the program has (the
  // log is read in blocks: the file layer's line reads are used by no stage).
  for (int kind = static_cast<int>(file::Op::Open); kind <= static_cast<int>(file::Op::FreeSpace); ++kind) {
    const auto op = static_cast<file::Op>(kind);
    if (op == file::Op::EndOfFile || op == file::Op::ReadLine) continue;
    EXPECT_NE(std::count(trace.begin(), trace.end(), op), 0) << "no " << file::OpName(op) << " in the run";
  }

  auto errorFor = [](file::Op op) {
    switch (op) {
      case file::Op::EndOfFile:
      case file::Op::ReadLine:
      case file::Op::ReadBlock:
        return 100;
      case file::Op::WriteText:
      case file::Op::WriteBlock:
      case file::Op::Close:
        return 101;
      case file::Op::Size:
        return 6;
      default:
        return 5;
    }
  };

  std::ostringstream matrix;
  matrix << "  n  operation         error  exit  log  colour  rip  backup  told\n";
  int failures = 0;
  for (std::size_t n = 1; n <= trace.size(); ++n) {
    // Runs of identical block reads all fail the same way; try the first, one
    // in the middle of the log and the last.
    const bool blockRead = trace[n - 1] == file::Op::ReadBlock;
    if (blockRead && n > 2 && n < trace.size() && trace[n - 2] == trace[n - 1] && trace[n] == trace[n - 1] &&
        n % 97 != 0)
      continue;
    MakeBoard();
    FreshProcess();
    file::TraceOperations(false);
    AnswerEverything();
    const int error = errorFor(trace[n - 1]);
    file::InjectFaultAtOperation(static_cast<int>(n), error);
    const int exitCode = Run();

    const std::string screen = ScreenText();
    const std::regex line("Runtime error " + std::string(3 - std::to_string(error).size(), '0') +
                          std::to_string(error) + " at ([0-9A-F]{4}):([0-9A-F]{4})\\.");
    const std::string colour = ReadFile("WC30/BULL1.BBS");
    const std::string rip = ReadFile("WC30/BULL1.RIP");
    const std::string backup = ReadFile(kBackupName);
    // Stopped once the log is gone (removing the record of its copy): its
    // lines are all in the new backup.
    const bool afterTheDeletion = screen.find(" at 0005:0032.") != std::string::npos;
    const bool logKept = Exists("WC30/ACTIVITY.001") ? ReadFile("WC30/ACTIVITY.001") == log
                                                     : afterTheDeletion && backup == "old backup\r\n" + log;
    const bool colourOk = colour == "old colour bulletin\r\n" || colour == newColour;
    const bool ripOk = rip == "old RIP bulletin\r\n" || rip == newRip;
    const bool backupOk = backup == "old backup\r\n" || backup == "old backup\r\n" + log;
    // The line for standard error names what the location on the screen
    // does, the file as the form names it, and what the number means.
    std::smatch where;
    bool told = false;
    if (std::regex_search(screen, where, line)) {
      for (const Location& site : call_sites::kAll) {
        if (site.segment != std::stoul(where[1], nullptr, 16) || site.offset != std::stoul(where[2], nullptr, 16))
          continue;
        const std::string& closing = stop::ClosingLine();
        told = closing.starts_with("verla: cannot " + std::string(site.doing) + " ") &&
               std::regex_search(closing, std::regex(R"( (C:\\WC30\\[A-Z0-9.]+|VERLA\.SYS|A:([0-9]+\.log)?) \(\./)")) &&
               closing.ends_with(std::string(": ") + file::ErrorMeaning(error));
      }
    }
    const bool ok = exitCode == error && std::regex_search(screen, line) && told && logKept && colourOk && ripOk &&
                    backupOk && Temporaries().empty();
    char row[160];
    std::snprintf(row, sizeof row, "%4zu  %-16s  %5d  %4d  %-3s  %-6s  %-3s  %-6s  %-4s%s\n", n,
                  file::OpName(trace[n - 1]), error, exitCode, logKept ? "ok" : "LOST", colourOk ? "ok" : "BAD",
                  ripOk ? "ok" : "BAD", backupOk ? "ok" : "BAD", told ? "ok" : "BAD", ok ? "" : "   <-- broken");
    if (!told) matrix << "      told: " << stop::ClosingLine() << "\n";
    matrix << row;
    if (!ok) ++failures;
  }
  std::cout << matrix.str();
  EXPECT_EQ(failures, 0) << matrix.str();
}

}  // namespace
}  // namespace verla
