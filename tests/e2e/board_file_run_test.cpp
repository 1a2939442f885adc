// The board's own texts from its board file (VERLA.CFG) in the real program,
// and the nights a batch run meets a log that is not there yet or whose line
// ends were converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/board_runs.h"
#include "e2e/form_driver.h"
#include "e2e/process_runner.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

using acceptance::FormAnswers;
namespace fs = std::filesystem;

// Runs the real program on a copy of the demo board and checks its exit code, its output and the
// files it leaves. Most tests go the same way: a TmuxSession gets the board, a form run or a
// written VERLA.SYS supplies the settings, the test alters a file, and RunInBoard starts the run
// to be judged. Order matters, since a bulletin left by an earlier run must be removed or
// overwritten before the next one, or it would pass for new output. The helpers list a directory
// tree, check the credit line page by page and read expected bulletins from the source tree.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// The demo board file's texts as the bulletin stores them (é is 0x82).
const std::string kDemoCredit = "From : Driftwood Caf\x82 BBS  (555) 555-0182  28800,N,8,1";
// Door n is element n - 1. Names, order and count must match the doors in the demo VERLA.CFG,
// because the tests compare them with stored bytes.
const char* const kDemoDoors[] = {"Harbour Chess", "Trade Winds 2002", "Lighthouse Keeper's Inn", "Tide Tables",
                                  "Star Ledger"};

const std::string kShippedCreditLine =
    "The credit line on pages 2 to 4 is the shipped example; a line \"Credit = ...\" in VERLA.CFG beside "
    "VERLA.SYS sets the board's own";

// Pages 2 to 4 end with the credit line, then the page foot; page 1 has none.
void ExpectCreditOnPagesTwoToFour(const std::string& bulletin, const std::string& credit) {
  ASSERT_TRUE(acceptance::IsWholeBulletin(bulletin));
  for (int page = 1; page <= 4; ++page) {
    const std::vector<std::string> lines = acceptance::Page(bulletin, page);
    ASSERT_GE(lines.size(), 2u) << "page " << page;
    if (page == 1) {
      EXPECT_EQ(
          std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("From : "); }), 0);
    } else {
      EXPECT_EQ(lines[lines.size() - 2], credit) << "page " << page;
    }
  }
}

TEST(BoardFileRun, TheBoardsCreditAndDoorsInBothBulletinsAndInVerlaSys) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard(true);
  InteractiveRun(s, {.rip = "y", .doors = "5"});
  if (::testing::Test::HasFatalFailure()) return;

  // VERLA.SYS holds door n at 132 + 26 x (n - 1), a length byte and the name.
  const std::string settings = s.ReadFile("VERLA.SYS");
  ASSERT_EQ(settings.size(), 2706u);
  for (int n = 1; n <= 99; ++n) {
    const std::string name = n <= 5 ? kDemoDoors[n - 1] : "";
    const std::size_t at = 132 + 26 * static_cast<std::size_t>(n - 1);
    EXPECT_EQ(static_cast<unsigned char>(settings[at]), name.size()) << "door " << n;
    EXPECT_EQ(settings.substr(at + 1, name.size()), name) << "door " << n;
  }

  const std::string colour = s.ReadFile("WC30/BULL1.BBS");
  const std::string rip = s.ReadFile("WC30/BULL1.RIP");
  ExpectCreditOnPagesTwoToFour(colour, kDemoCredit);
  ASSERT_TRUE(rip.starts_with(acceptance::RipPreambleBytes()));
  ExpectCreditOnPagesTwoToFour(rip.substr(acceptance::RipPreambleBytes().size()), kDemoCredit);
  const std::vector<std::string> page4 = acceptance::Page(colour, 4);
  ASSERT_EQ(page4.size(), 10u);
  for (int n = 1; n <= 5; ++n) {
    std::string name = kDemoDoors[n - 1];
    name.resize(25, ' ');
    EXPECT_TRUE(page4[1 + static_cast<std::size_t>(n)].starts_with("\xB3 Door  " + std::to_string(n) + " : " + name))
        << page4[1 + static_cast<std::size_t>(n)];
  }

  // The batch run writes the same bulletins and says nothing of the credit.
  fs::remove(s.Board() / "WC30/BULL1.BBS");
  fs::remove(s.Board() / "WC30/BULL1.RIP");
  Outcome o = RunInBoard(s, {"--batch"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.find("credit"), std::string::npos) << o.out;
  EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), colour);
  EXPECT_EQ(s.ReadFile("WC30/BULL1.RIP"), rip);

  // A name changed in the board file since: the batch run takes it over the
  // one VERLA.SYS holds, and leaves VERLA.SYS as it is.
  std::string board = s.ReadFile("VERLA.CFG");
  board = std::regex_replace(board, std::regex("Door 2 = [^\n]*"), "Door 2 = Ærö Übersee");
  board = std::regex_replace(board, std::regex("Door 3 = [^\n]*\n"), "");
  s.WriteFile("VERLA.CFG", board);
  o = RunInBoard(s, {"--batch"});
  EXPECT_EQ(o.code, 0) << o.err;
  const std::vector<std::string> changed = acceptance::Page(s.ReadFile("WC30/BULL1.BBS"), 4);
  ASSERT_EQ(changed.size(), 10u);
  EXPECT_TRUE(
      changed[3].starts_with("\xB3 Door  2 : \x92r\x94 \x9A"
                             "bersee" +
                             std::string(14, ' ')))
      << changed[3];
  EXPECT_TRUE(changed[4].starts_with("\xB3 Door  3 : " + std::string(25, ' '))) << changed[4];
  EXPECT_EQ(s.ReadFile("VERLA.SYS"), settings);
}

TEST(BoardFileRun, AMistakeStopsEitherRunBeforeAnythingIsWritten) {
  VERLA_REQUIRE_TMUX();
  const struct {
    const char* name;
    std::string text;
    std::string says;
  } cases[] = {
      {"unknown key", "; mine\nCredit = My Board\nSysop = Ann\n", "line 3: unknown key \"Sysop\""},
      {"credit too long", "Credit = " + std::string(74, 'x') + "\n", "line 1: Credit is 74 characters long"},
      {"no CP437 form", "\n\nDoor 4 = 5 \xE2\x82\xAC a game\n", "line 3: Door 4: the character U+20AC has no"},
      {"node 1", "Node 2 = WC30\\ACTIVITY.002\nNode 1 = WC30\\ACTIVITY.001\n", "line 2: no node 1: nodes are numbered"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--batch"}}) {
      SCOPED_TRACE(std::string(c.name) + (args.empty() ? ", interactive" : ", batch"));
      TmuxSession s;
      s.CopyDemoBoard();
      s.WriteFile("VERLA.CFG", c.text);
      if (!args.empty()) s.WriteFile("VERLA.SYS", acceptance::DefaultConfigBytes());
      const std::vector<std::string> before = Entries(s.Board());
      const Outcome o = RunInBoard(s, args);
      EXPECT_EQ(o.code, 78);
      EXPECT_EQ(o.out, "");
      const std::string lead = "verla: VERLA.CFG (" + fs::canonical(s.Board()).string() + "/VERLA.CFG) ";
      EXPECT_TRUE(o.err.starts_with(lead + c.says)) << o.err;
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
      EXPECT_EQ(Entries(s.Board()), before) << "nothing written";
    }
  }
}

TEST(BoardFileRun, WithoutABoardFileTheBatchRunSaysTheCreditIsTheShippedOne) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard();
  s.WriteFile("VERLA.SYS", acceptance::DefaultConfigBytes());
  const Outcome o = RunInBoard(s, {"--batch"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("\n" + kShippedCreditLine + "\n"), std::string::npos) << o.out;
  ExpectCreditOnPagesTwoToFour(s.ReadFile("WC30/BULL1.BBS"), "From : Tern Harbour BBS  (555) 555-0147  14400,N,8,1");
}

std::string Golden(const std::string& name) {
  return ReadWhole(fs::path(VERLA_SOURCE_DIR) / "tests/bulletin/golden" / name);
}

// A quiet night: the backup took the log away and no caller has come since.
// The bulletin the last run wrote stays, and where none was ever written the
// board gets one of no calls.
TEST(BoardFileRun, QuietNightKeepsTheLastBulletin) {
  VERLA_REQUIRE_TMUX();
  const int today = acceptance::TodayWeekday();
  const std::string kNotThereYet =
      "The activity log C:\\WC30\\ACTIVITY.001 is not there yet (the board makes it at its next call): ";
  const struct {
    const char* name;
    FormAnswers answers;
    std::vector<std::string> args;
    bool bulletinThere;
    int code;
    std::string out;
  } cases[] = {
      {"another day",
       {},
       {"--batch"},
       true,
       0,
       kNotThereYet + "the bulletin is kept as the last run wrote it\nNot Copying activity log.\n"},
      {"the backup day",
       {.day = std::to_string(today), .drive = "A", .deleteLog = "y"},
       {"--batch"},
       true,
       0,
       kNotThereYet +
           "the bulletin is kept as the last run wrote it\nNot Copying activity log: it is not there yet.\n"},
      {"no bulletin written yet",
       {},
       {"--batch"},
       false,
       0,
       kNotThereYet + "a bulletin of no calls\nWrote the colour bulletin C:\\WC30\\BULL1.BBS\n" + kShippedCreditLine +
           "\nNot Copying activity log.\n"},
      {"--quiet", {}, {"--batch", "--quiet"}, true, 0, ""},
      {"--strict", {}, {"--batch", "--strict"}, true, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession s;
    s.CopyDemoBoard();
    InteractiveRun(s, c.answers);
    if (::testing::Test::HasFatalFailure()) return;
    s.WriteFile("WC30/BULL1.BBS", "last night's bulletin\r\n");
    if (!c.bulletinThere) fs::remove(s.Board() / "WC30/BULL1.BBS");
    fs::remove(s.Board() / "WC30/ACTIVITY.001");
    for (const auto& e : fs::directory_iterator(s.Board() / "A:")) fs::remove(e.path());
    const Outcome o = RunInBoard(s, c.args);
    EXPECT_EQ(o.code, c.code) << o.err;
    EXPECT_EQ(o.out, c.out);
    EXPECT_FALSE(s.Exists("WC30/ACTIVITY.001")) << "the board makes the log, not verla";
    EXPECT_TRUE(fs::is_empty(s.Board() / "A:")) << "no backup of a log that is not there";
    if (c.code != 0) {
      EXPECT_TRUE(o.err.starts_with("Runtime error 002 at 0002:0010.\n")) << o.err;
      EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), "last night's bulletin\r\n");
      continue;
    }
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), c.bulletinThere ? "last night's bulletin\r\n" : Golden("zero.bbs"));
  }
  // The log's directory missing as well: that is no quiet night.
  TmuxSession s;
  s.CopyDemoBoard();
  s.WriteFile("VERLA.SYS", acceptance::DefaultConfigBytes());
  fs::remove_all(s.Board() / "WC30");
  const Outcome o = RunInBoard(s, {"--batch"});
  EXPECT_EQ(o.code, 3) << o.out << o.err;
  EXPECT_TRUE(o.err.starts_with("Runtime error 003 at 0002:0010.\n")) << o.err;
}

// A log that went through a tool that converts line ends to LF.
TEST(BoardFileRun, ALogWithLineFeedsOnlyIsCountedAsBeforeAndTold) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard();
  const std::string log = s.ReadFile("WC30/ACTIVITY.001");
  s.WriteFile("WC30/ACTIVITY.001", std::regex_replace(log, std::regex("\r\n"), "\n"));
  InteractiveRun(s, {});
  if (::testing::Test::HasFatalFailure()) return;
  const std::string interactive = s.ReadFile("WC30/BULL1.BBS");
  fs::remove(s.Board() / "WC30/BULL1.BBS");

  const Outcome o = RunInBoard(s, {"--batch"});
  EXPECT_EQ(o.code, 0) << o.err;
  const std::vector<std::string> lines = acceptance::SplitLines(std::regex_replace(o.out, std::regex("\n"), "\r\n"));
  ASSERT_GE(lines.size(), 2u) << o.out;
  EXPECT_TRUE(lines[0].starts_with("Scanned the activity log C:\\WC30\\ACTIVITY.001: 1 line, ")) << lines[0];
  EXPECT_EQ(lines[1],
            "The activity log C:\\WC30\\ACTIVITY.001 has line feeds but no carriage return: its lines end "
            "at CR, and it looks converted to LF line ends (convert it back, e.g. with unix2dos)");
  EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), interactive) << "the counts are those of the scan as it always was";

  // The board's own line ends: no such line.
  s.WriteFile("WC30/ACTIVITY.001", log);
  const Outcome board = RunInBoard(s, {"--batch"});
  EXPECT_EQ(board.code, 0) << board.err;
  EXPECT_EQ(board.out.find("unix2dos"), std::string::npos) << board.out;
}

}  // namespace
}  // namespace verla::e2e
