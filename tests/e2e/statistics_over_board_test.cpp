// --json and --html never take the place of a file of the board: a name
// that leads to one (however it is spelled, through a link or a hard link)
// stops the run with error 5 before anything is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/board_runs.h"
#include "e2e/form_driver.h"
#include "e2e/process_runner.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

// Every entry of the board, a file by its bytes, a link by its target.
std::map<std::string, std::string> Snapshot(const fs::path& board) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(board)) {
    const std::string name = fs::relative(e.path(), board).string();
    if (e.is_symlink())
      entries[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      entries[name] = ReadWhole(e.path());
    else
      entries[name] = "(directory)";
  }
  return entries;
}

// The demo board with its board file naming a second node, a RIP and a
// colour bulletin from last night, an older backup on A: and a lock file.
void PrepareBoard(TmuxSession& s) {
  s.CopyDemoBoard(true);
  std::string settings = acceptance::DefaultConfigBytes();
  settings[35] = 0;  // a RIP bulletin too
  acceptance::PutFormField(settings, 70, "C:\\WC30\\BULL1.RIP", 30);
  settings[38] = 1;  // backups on A:
  s.WriteFile("VERLA.SYS", settings);
  s.WriteFile("WC30/BULL1.BBS", "last night's\r\n");
  s.WriteFile("WC30/BULL1.RIP", "last night's RIP\r\n");
  s.WriteFile("A:/1012026.log", "an older backup\r\n");
  s.WriteFile("VERLA.CFG", s.ReadFile("VERLA.CFG") + "Node 2 = C:\\WC30\\ACTIVITY.002\n");
  s.WriteFile("WC30/ACTIVITY.002", "Sun 03/06/94 14:22 [2] - Ada Quill logged on at 14400 bps\r\n");
  s.WriteFile(".verla.lock", "");
  s.WriteFile(".verla.scan", "");
  s.WriteFile(".verla.history", "");
  ASSERT_EQ(chmod((s.Board() / ".verla.lock").c_str(), 0600), 0);
  fs::create_symlink("WC30/ACTIVITY.001", s.Board() / "log.json");
  fs::create_hard_link(s.Board() / "VERLA.SYS", s.Board() / "settings.html");
}

TEST(StatisticsOverBoard, ANameOfTheBoardsFilesStopsTheRunWith5) {
  const std::string today = "A:/" + acceptance::TodaysBackupName();
  const struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"VERLA.SYS", {"--json", "VERLA.SYS"}},
      {"VERLA.SYS in another letter case", {"--html", "verla.sys"}},
      {"VERLA.SYS through a hard link", {"--html", "settings.html"}},
      {"the board file", {"--json", "VERLA.CFG"}},
      {"the log", {"--json", "WC30/ACTIVITY.001"}},
      {"the log through its drive", {"--html", "C:/WC30/activity.001"}},
      {"the log through a link", {"--json", "log.json"}},
      {"node 2's log", {"--json", "WC30/ACTIVITY.002"}},
      {"node 2's backup of today, not made yet",
       {"--json", "A:/" + acceptance::TodaysBackupName().substr(0, acceptance::TodaysBackupName().size() - 3) + "002"}},
      {"the colour bulletin", {"--html", "WC30/BULL1.BBS"}},
      {"the RIP bulletin", {"--json", "WC30/bull1.rip"}},
      {"an older backup", {"--json", "A:/1012026.log"}},
      {"today's backup, not made yet", {"--html", today}},
      {"the lock file", {"--json", ".verla.lock"}},
      {"the scan's checkpoints", {"--html", ".verla.scan"}},
      {"the history's records", {"--json", ".verla.history"}},
      {"the other output", {"--json", "stats.out", "--html", "stats.out"}},
      {"the other output, spelled otherwise", {"--json", "WC30/stats.out", "--html", "C:/wc30/STATS.OUT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession s;
    PrepareBoard(s);
    const auto before = Snapshot(s.Board());
    std::vector<std::string> args = {"--batch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = RunInBoard(s, args);
    EXPECT_EQ(o.code, 5) << o.out << o.err;
    EXPECT_NE(o.err.find("Runtime error 005 at 0007:0030."), std::string::npos) << o.err;
    EXPECT_EQ(Snapshot(s.Board()), before);
  }
  // Names of the board's folders that lead to no file of its own: written.
  TmuxSession s;
  PrepareBoard(s);
  const Outcome o = RunInBoard(s, {"--batch", "--json", "WC30/stats.json", "--html", "A:/stats.html"});
  EXPECT_EQ(o.code, 0) << o.out << o.err;
  EXPECT_TRUE(s.Exists("WC30/stats.json"));
  EXPECT_TRUE(s.Exists("A:/stats.html"));
}

}  // namespace
}  // namespace verla::e2e
