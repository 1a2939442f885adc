// The history of the backups: which files count, how lines fall into weeks
// and months, what a copy held by another does, and a year of a board's
// weekly backups through the real program.
#include "report/history.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "file/dos_error.h"
#include "file/file_ops.h"
#include "report/board_fixture.h"
#include "report/stats_json.h"
#include "report/stats_names.h"
#include "support/activity_log_generator.h"
#include "support/backup_year.h"
#include "support/line_rules_reference.h"
#include "support/seams/fault_injection.h"
#include "support/seams/moments.h"
#include "support/test_support.h"

namespace verla::report {
namespace {

using nlohmann::json;
using namespace verla::report::testing;

std::string Call(const char* day, const char* date, const char* time, int minutes) {
  return std::string(day) + " " + date + " " + time + " [1] - Ada Quill logged on at 2400 bps\r\n" + time +
         " * File A.ZIP downloaded with Zmodem\r\n" + time + " Time Logged: " + std::to_string(minutes) +
         " minutes\r\n";
}

TEST(History, BackupNamesAreTheOnesTheBackupGives) {
  const struct {
    const char* name;
    bool backup;
  } cases[] = {
      {"1112026.log", true},   {"12251993.log", true}, {"351994.log", true},     {"111994.LOG", true},
      {"1012026.log", true},   {"0112026.log", false}, {"1302026.log", true},    {"13112026.log", false},
      {"132026.log", true},    {"1322026.log", false}, {"11.log", false},        {"1112026.txt", false},
      {"1112026.log~", false}, {"a112026.log", false}, {"123456789.log", false}, {"ACTIVITY.001", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsBackupName(c.name), c.backup) << c.name;
  }
}

TEST(History, NodeBackupNamesAreABackupStemAndANodeNumber) {
  const struct {
    const char* name;
    bool backup;
  } cases[] = {
      {"1112026.002", true},  {"12251993.250", true},  {"351994.010", true},   {"1112026.001", false},
      {"1112026.251", false}, {"1112026.2", false},    {"0112026.002", false}, {"1112026.log", false},
      {"1112026.00a", false}, {"ACTIVITY.002", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNodeBackupName(c.name), c.backup) << c.name;
}

TEST(History, LinesFallInTheDayOfTheLogOnTheyFollow) {
  // A log that starts before its first dated log-on line, crosses a week and
  // a month, and a file named for January that holds November too.
  const std::string first = "23:59 Signed off NORMALLY.\r\n" + Call("Sat", "01/31/26", "23:50", 10) +
                            Call("Sun", "02/01/26", "00:10", 20) + Call("Mon", "02/02/26", "09:00", 30);
  const std::string collided = Call("Sun", "01/11/26", "03:00", 5) + Call("Sun", "11/01/26", "03:00", 7);
  const History h = HistoryOf({{"A:222026.log", first}, {"A:1112026.log", collided}}, 2);
  ASSERT_EQ(h.weeks.size(), 4u);
  EXPECT_EQ(h.weeks[0].name, "2026-W02");  // 11 January
  EXPECT_EQ(h.weeks[0].calls, 1);
  EXPECT_EQ(h.weeks[1].name, "2026-W05");  // 26 January to 1 February
  EXPECT_EQ(h.weeks[1].calls, 2);
  EXPECT_EQ(h.weeks[1].minutesOnline, 30);
  EXPECT_EQ(IsoText(h.weeks[1].first), "2026-01-26");
  EXPECT_EQ(IsoText(h.weeks[1].last), "2026-02-01");
  EXPECT_EQ(IsoText(h.weeks[1].firstSeen), "2026-01-31");
  EXPECT_EQ(IsoText(h.weeks[1].lastSeen), "2026-02-01");
  EXPECT_EQ(h.weeks[2].name, "2026-W06");
  EXPECT_EQ(h.weeks[2].downloads, 1);
  EXPECT_EQ(h.weeks[3].name, "2026-W44");  // 1 November
  EXPECT_EQ(h.weeks[3].minutesOnline, 7);
  ASSERT_EQ(h.months.size(), 3u);
  EXPECT_EQ(h.months[0].name, "2026-01");
  EXPECT_EQ(h.months[0].calls, 2);  // 11 and 31 January
  EXPECT_EQ(IsoText(h.months[0].last), "2026-01-31");
  EXPECT_EQ(h.months[1].calls, 2);
  EXPECT_EQ(h.months[2].name, "2026-11");
  EXPECT_EQ(h.linesBeforeAnyDate, 0);
}

TEST(History, ACopyHeldByAnotherIsCountedOnce) {
  const std::string week1 = Call("Mon", "03/02/26", "10:00", 10);
  const std::string week2 = week1 + Call("Mon", "03/09/26", "10:00", 20);
  const std::string elsewhere = Call("Mon", "03/02/26", "10:00", 10) + Call("Tue", "03/03/26", "11:00", 1);
  const struct {
    const char* name;
    std::vector<LogCopy> copies;
    std::int64_t calls;
    std::vector<std::string> heldBy;
  } cases[] = {
      {"a grown log copied twice", {{"A:382026.log", week1}, {"A:3152026.log", week2}}, 2, {"A:3152026.log", ""}},
      {"the log holds the last backup",
       {{"A:3152026.log", week2}, {"ACTIVITY.001", week2 + week1}},
       3,
       {"ACTIVITY.001", ""}},
      {"the same backup under two names", {{"A:382026.log", week1}, {"A:3112026.log", week1}}, 1, {"", "A:382026.log"}},
      {"two logs that begin alike and part", {{"A:382026.log", week2}, {"A:3222026.log", elsewhere}}, 4, {"", ""}},
      {"a chain of three",
       {{"A:1.log", week1}, {"A:2.log", week2}, {"A:3.log", week2 + week1}},
       3,
       {"A:3.log", "A:3.log", ""}},
  };
  for (const auto& c : cases) {
    const History h = HistoryOf(c.copies, 3);
    std::int64_t calls = 0;
    for (const PeriodFigures& w : h.weeks) calls += w.calls;
    EXPECT_EQ(calls, c.calls) << c.name;
    ASSERT_EQ(h.sources.size(), c.heldBy.size()) << c.name;
    for (std::size_t i = 0; i < c.heldBy.size(); ++i) EXPECT_EQ(h.sources[i].heldBy, c.heldBy[i]) << c.name << i;
  }
}

TEST(History, UndatedLinesAndCtrlZ) {
  const std::string undated = "10:00 * File A.ZIP downloaded with Zmodem\r\n10:01 Signed off NORMALLY.\r\n";
  const std::string stopped = Call("Mon", "03/02/26", "10:00", 10) + "\x1a" + Call("Tue", "03/03/26", "10:00", 10);
  const History h = HistoryOf({{"A:1.log", undated}, {"A:2.log", stopped}}, 1);
  EXPECT_EQ(h.linesBeforeAnyDate, 2);
  ASSERT_EQ(h.weeks.size(), 1u);
  EXPECT_EQ(h.weeks[0].calls, 1);  // the Ctrl-Z ends that file
}

// Files of many blocks, days that begin on either side of a block's end, and
// the reader's edges (long lines, lone LF, CR CR LF, NUL and high bytes):
// every call and minute of the scan, in the days the log-on lines name.
TEST(History, LargeFilesCountAsTheScanDoes) {
  const verla::testing::BackupYear year = verla::testing::GenerateBackupYear({2026, 9, 120, true});
  ASSERT_GT(year.log.size(), 3u * 1024 * 1024);
  const History h = HistoryOf({{"ACTIVITY.001", year.log}}, 4);
  std::map<std::string, std::int64_t> weeks;
  for (const PeriodFigures& w : h.weeks) weeks[IsoText(w.first)] = w.calls;
  EXPECT_EQ(weeks, year.callsByWeek);
  for (std::uint64_t seed : {3, 4, 5}) {
    const std::string log = verla::testing::GenerateActivityLog({seed, 1536 * 1024, seed != 5});
    bool taken = false;
    const ActivityTallies want = analysis::ReferenceScan(log, taken);
    const History one = HistoryOf({{"A:1.log", log}}, 3);
    std::int64_t calls = 0, minutes = 0, uploads = 0;
    for (const PeriodFigures& w : one.weeks) calls += w.calls, minutes += w.minutesOnline, uploads += w.uploads;
    std::int64_t wantCalls = 0;
    for (std::int32_t c : want.CallsByDay) wantCalls += c;
    EXPECT_EQ(calls, wantCalls) << seed;
    EXPECT_EQ(minutes, want.MinutesOnline) << seed;
    EXPECT_EQ(uploads, want.Uploads) << seed;
  }
}

// Every figure of a history, as text, for comparing two.
std::string Shown(const History& h) {
  std::ostringstream out;
  for (const std::vector<PeriodFigures>* periods : {&h.weeks, &h.months})
    for (const PeriodFigures& p : *periods)
      out << p.name << ' ' << IsoText(p.first) << ' ' << IsoText(p.last) << ' ' << IsoText(p.firstSeen) << ' '
          << IsoText(p.lastSeen) << ' ' << p.calls << ' ' << p.minutesOnline << ' ' << p.uploads << ' ' << p.downloads
          << ' ' << p.newUsers << ' ' << p.messagesLeft << '\n';
  out << "before any date: " << h.linesBeforeAnyDate << '\n';
  for (const HistorySource& s : h.sources) out << s.name << ' ' << s.bytes << ' ' << s.heldBy << '\n';
  for (const std::string& u : h.unreadable) out << u << '\n';
  return out.str();
}

// A file counted in pieces gives what it gives counted whole, wherever the
// pieces meet: inside a log-on line or right at it, between CR and LF,
// inside a line past 255 bytes, after a line ended by CR alone, and around
// a Ctrl-Z (past which no piece counts). The small log is cut at every
// byte; the generated ones at sizes that fall everywhere in their lines.
TEST(History, PiecesCountAsTheWholeFile) {
  const std::string longLine = "10:02 " + std::string(300, 'x') + "] - " + std::string(40, 'y') + "\r\n";
  const std::string small = "10:00 * File B.ZIP downloaded with Zmodem\r\n" + Call("Mon", "03/02/26", "10:00", 10) +
                            longLine + "10:03 lone\nLF\r\r\n" + Call("Tue", "03/03/26", "11:00", 3) +
                            Call("Tue", "03/03/26", "12:00", 4) + "12:30 a line ended by CR alone\r" +
                            Call("Mon", "03/09/26", "09:00", 5);
  const std::string stopped = small + "\x1a" + Call("Mon", "03/16/26", "10:00", 7);
  const verla::testing::BackupYear year = verla::testing::GenerateBackupYear({2026, 4, 40, true});
  const std::string edges = verla::testing::GenerateActivityLog({8, 256 * 1024, true});
  struct Case {
    const char* name;
    std::vector<LogCopy> copies;
    std::vector<std::int64_t> pieceBytes;
  };
  std::vector<std::int64_t> everyByte;
  for (std::int64_t n = 1; n <= 64; ++n) everyByte.push_back(n);
  const Case cases[] = {
      {"a small log", {{"A:1.log", small}}, everyByte},
      {"a Ctrl-Z in the middle", {{"A:1.log", stopped}}, everyByte},
      {"lines at the edges of the reader", {{"A:1.log", edges}}, {997, 4096, 65537}},
      {"a year's log and a backup it holds",
       {{"A:1.log", year.log.substr(0, 300000)}, {"LOG", year.log}},
       {1000, 4099, 100003}},
  };
  for (const Case& c : cases) {
    const std::string whole = Shown(HistoryOf(c.copies, 1, INT64_MAX));
    ASSERT_NE(whole.find("-W"), std::string::npos) << c.name;  // some weeks to compare
    for (const std::int64_t bytes : c.pieceBytes)
      EXPECT_EQ(Shown(HistoryOf(c.copies, 4, bytes)), whole) << c.name << ", pieces of " << bytes;
  }
}

class HistoryFiles : public verla::testing::RunFixture {
 protected:
  void WriteBoard() {
    WriteFile("A:/382026.log", Call("Mon", "03/02/26", "10:00", 10));
    WriteFile("A:/3152026.log", Call("Mon", "03/09/26", "10:00", 10));
    WriteFile("ACTIVITY.001", Call("Mon", "03/23/26", "10:00", 10));
  }
  // Descriptors this process has open.
  static int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }
};

// A board of several nodes: every node's backups and log, and none of the
// node backups when the board has one node.
TEST_F(HistoryFiles, ABoardOfNodesReadsEveryNodesBackupsAndLogs) {
  WriteBoard();
  WriteFile("A:/382026.002", Call("Tue", "03/03/26", "11:00", 5));
  WriteFile("A:/3152026.003", Call("Tue", "03/10/26", "11:00", 5));
  WriteFile("WC30/ACTIVITY.002", Call("Tue", "03/24/26", "11:00", 5));
  WriteFile("WC30/ACTIVITY.003", Call("Mon", "03/30/26", "11:00", 5));
  const History one = ReadHistory({1, "ACTIVITY.001", 0});
  ASSERT_EQ(one.sources.size(), 3u);
  report::HistoryRequest nodes{1, "ACTIVITY.001", 0};
  nodes.nodeLogNames = {"WC30\\ACTIVITY.002", "WC30/ACTIVITY.003"};
  const History board = ReadHistory(nodes);
  EXPECT_EQ(board.sources.size(), 7u);
  EXPECT_TRUE(board.unreadable.empty());
  ASSERT_EQ(board.weeks.size(), 4u) << Shown(board);
  const std::int64_t calls[] = {2, 2, 2, 1};  // the weeks of 2, 9, 23 and 30 March
  const std::int64_t minutes[] = {15, 15, 15, 5};
  for (std::size_t w = 0; w < 4; ++w) {
    EXPECT_EQ(board.weeks[w].calls, calls[w]) << board.weeks[w].name;
    EXPECT_EQ(board.weeks[w].minutesOnline, minutes[w]) << board.weeks[w].name;
  }
}

// Counted beside the run's work, the history is the one read at once; made
// and dropped unfinished, the reading leaves no file open.
TEST_F(HistoryFiles, AReadingBesideTheRunGivesTheSameHistory) {
  WriteBoard();
  const History now = ReadHistory({1, "ACTIVITY.001", 0});
  ASSERT_EQ(now.weeks.size(), 3u);
  EXPECT_EQ(Shown(report::HistoryReading({1, "ACTIVITY.001", 0}).Finish()), Shown(now));

  const int open = OpenDescriptors();
  {
    const report::HistoryReading dropped({1, "ACTIVITY.001", 0});
    EXPECT_EQ(OpenDescriptors(), open + 3);  // two backups and the log
  }
  EXPECT_EQ(OpenDescriptors(), open);

  // Where the files would leave the run too few descriptors, the soft limit
  // is raised if the hard one allows; where it does not, nothing is opened
  // at once and, at Finish, each file is opened for each read: no backup is
  // left out for want of descriptors.
  const std::string shown = Shown(now);
  const rlim_t room = 3 + 3 + file::kFilesAtOnce;  // the standard streams, the files, the run's spare ones
  const struct {
    rlim_t soft, hard;
    bool openedAtOnce;
  } limits[] = {{room, room, true}, {room - 1, 1024, true}, {room - 1, room - 1, false}, {room - 2, room - 2, false}};
  for (const auto& l : limits) {
    SCOPED_TRACE(std::to_string(l.soft) + "/" + std::to_string(l.hard));
    const int code = verla::testing::RunInChild({}, [&] {
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      const rlimit limit{l.soft, l.hard};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 200;
      report::HistoryReading reading({1, "ACTIVITY.001", 0});
      if ((OpenDescriptors() > 3 + 1) != l.openedAtOnce) return 201;  // the count's own look aside
      if (Shown(reading.Finish()) != shown) return 202;
      return Shown(ReadHistory({1, "ACTIVITY.001", 0})) == shown ? 0 : 203;
    });
    EXPECT_EQ(code, 0);
  }
}

// Where the system starts no thread (a limit on processes), the history is
// counted all the same, on the run's own thread.
TEST_F(HistoryFiles, WithNoThreadToBeHadTheRunsOwnCounts) {
  WriteBoard();
  fs::permissions(scratch, static_cast<fs::perms>(0755));  // for the ordinary user
  const std::string read = Shown(ReadHistory({1, "ACTIVITY.001", 0}));
  const std::vector<LogCopy> copies = {{"A:1.log", verla::testing::GenerateActivityLog({3, 200 * 1024, false})}};
  const std::string inMemory = Shown(HistoryOf(copies, 1, INT64_MAX));
  const int code = verla::testing::RunInChild({.ordinaryUser = true, .noNewThreads = true}, [&] {
    if (Shown(HistoryOf(copies, 16, 1000)) != inMemory) return 202;  // 200 pieces, 15 helpers wanted
    if (Shown(ReadHistory({1, "ACTIVITY.001", 16})) != read) return 203;
    report::HistoryReading reading({1, "ACTIVITY.001", 16});
    return Shown(reading.Finish()) == read ? 0 : 204;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(HistoryFiles, AnUnreadableBackupIsNamedAndLeftOut) {
  WriteBoard();
  WriteFile("A:/notes.txt", Call("Mon", "03/16/26", "10:00", 10));
  const struct {
    file::Op op;
    int nth;
    std::string named;  // the file named
    std::size_t counted;
  } cases[] = {
      // The listing is the first open, the drive's directory the second.
      {file::Op::Open, 3, "A:3152026.log cannot be read (", 2},
      {file::Op::Open, 5, "ACTIVITY.001 cannot be read (", 2},
      {file::Op::ReadBlock, 1, "", 2},                              // one of the three: read on threads
      {file::Op::Close, 3, "ACTIVITY.001 could not be closed", 3},  // read whole already
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(file::OpName(c.op));
    file::ClearFaults();
    file::InjectFault({c.op, c.nth, 5});
    const History h = ReadHistory({1, "ACTIVITY.001", 2});
    file::ClearFaults();
    ASSERT_EQ(h.unreadable.size(), 1u);
    if (!c.named.empty()) {
      EXPECT_EQ(h.unreadable[0].rfind(c.named, 0), 0u) << h.unreadable[0];
    }
    EXPECT_EQ(h.weeks.size(), c.counted);
    EXPECT_EQ(h.sources.size(), c.counted);
  }
  // The drive's directory not held open: each backup is opened by its name.
  const std::string allRead = Shown(ReadHistory({1, "ACTIVITY.001", 2}));
  file::InjectFault({file::Op::Open, 2, 5});
  const History eachByName = ReadHistory({1, "ACTIVITY.001", 2});
  file::ClearFaults();
  EXPECT_EQ(Shown(eachByName), allRead);
  EXPECT_EQ(eachByName.sources.size(), 3u);
  file::InjectFault({file::Op::Open, 1, 3});
  const History noDrive = ReadHistory({1, "ACTIVITY.001", 2});
  file::ClearFaults();
  ASSERT_EQ(noDrive.unreadable.size(), 1u);
  EXPECT_NE(noDrive.unreadable[0].find("the backup drive A: cannot be read"), std::string::npos);
  EXPECT_EQ(noDrive.weeks.size(), 1u);
  const History whole = ReadHistory({1, "ACTIVITY.001", 2});
  EXPECT_TRUE(whole.unreadable.empty());
  EXPECT_EQ(whole.weeks.size(), 3u);  // notes.txt is no backup
}

// A backup cut short after it was listed and before its bytes were read
// is counted as far as it goes and said to be counted in part, in the
// history and in the statistics file; the files read whole are not.
TEST_F(HistoryFiles, ABackupCutShortWhileReadIsCountedInPart) {
  WriteBoard();
  const std::string week = Call("Mon", "03/09/26", "10:00", 10) + Call("Tue", "03/10/26", "11:00", 20);
  WriteFile("A:/3152026.log", week);
  fs::permissions(scratch, static_cast<fs::perms>(0755));  // for the ordinary user
  fs::permissions(scratch / "A:", static_cast<fs::perms>(0777));
  const fs::path cut = scratch / "A:" / "3152026.log";
  fs::permissions(cut, static_cast<fs::perms>(0666));
  // Without threads the reading opens and sizes the files when made and
  // counts them at Finish: the backup is cut short in between.
  const int code = verla::testing::RunInChild({.ordinaryUser = true, .noNewThreads = true}, [&] {
    report::HistoryReading reading({1, "ACTIVITY.001", 4});
    fs::resize_file(cut, Call("Mon", "03/09/26", "10:00", 10).size());
    StatsFacts facts;
    facts.history = reading.Finish();
    const History& h = *facts.history;
    if (h.sources.size() != 3 || !h.unreadable.empty()) return 201;
    for (const HistorySource& source : h.sources)
      if (source.countedInPart != (source.name == "A:3152026.log")) return 202;
    std::int64_t calls = 0;
    for (const PeriodFigures& w : h.weeks) calls += w.calls;
    if (calls != 3) return 203;  // the first call of the cut week, and the other two files' one each
    const json j = json::parse(StatsJson(facts));
    for (const json& source : j["history"]["sources"]) {
      const bool cutShort = source["name"] == "A:3152026.log";
      if (source["counted_in_part"] != cutShort || source["counted"] != !cutShort) return 204;
    }
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// A log missing from its directory is one the board has not made yet (the
// backup took it away): the history holds the backups and names no fault,
// whether the files are held open or opened for each read. A log whose
// directory is missing, or a backup that cannot be found, is still named.
TEST_F(HistoryFiles, ALogTheBoardHasNotMadeYetIsNoFault) {
  WriteBoard();
  fs::remove(scratch / "ACTIVITY.001");
  const struct {
    const char* name;
    std::string log;
    int backupOpenFault;  // the nth open (the listing is the first) gives file not found
    std::string named;
    std::size_t counted;
    std::vector<std::string> nodeLogs = {};  // the other nodes' logs, none there
  } cases[] = {
      {"the log not made yet", "ACTIVITY.001", 0, "", 2},
      {"its directory missing", "WC30/ACTIVITY.001", 0, "WC30/ACTIVITY.001 cannot be read (path not found)", 2},
      {"a backup not found", "ACTIVITY.001", 2, "A:3152026.log cannot be read (file not found)", 1},
      {"a node's log not made yet either", "ACTIVITY.001", 0, "", 2, {"ACTIVITY.002"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool oneAtATime : {false, true}) {
      SCOPED_TRACE(oneAtATime ? "each file opened for each read" : "the files held open");
      const int code = verla::testing::RunInChild({}, [&] {
        if (oneAtATime) {
          for (int fd = 3; fd < 1024; ++fd) close(fd);
          const rlim_t few = 3 + 1 + file::kFilesAtOnce;  // fewer than the files and the run's spare ones
          const rlimit limit{few, few};
          if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 200;
        }
        // Held open, the files are opened after the drive's directory.
        const int nth = c.backupOpenFault + (c.backupOpenFault > 0 && !oneAtATime ? 1 : 0);
        if (nth > 0) file::InjectFault({file::Op::Open, nth, file::kFileNotFound});
        const History h = report::HistoryReading({1, c.log, 2, c.nodeLogs}).Finish();
        if (h.sources.size() != c.counted || h.weeks.size() != c.counted) return 201;
        if (c.named.empty()) return h.unreadable.empty() ? 0 : 202;
        return h.unreadable.size() == 1 && h.unreadable[0].starts_with(c.named) ? 0 : 203;
      });
      EXPECT_EQ(code, 0);
    }
  }
}

TEST_F(HistoryFiles, CtrlCEndsTheRunWhileTheFilesAreRead) {
  WriteFile("A:/382026.log", Call("Mon", "03/02/26", "10:00", 10));
  WriteFile("ACTIVITY.001", Call("Mon", "03/23/26", "10:00", 10));
  console::RequestBreak();
  EXPECT_EQ(VERLA_STOP_CODE(ReadHistory({1, "ACTIVITY.001", 2})), 255);
  EXPECT_FALSE(console::BreakRequested());
  report::HistoryReading reading({1, "ACTIVITY.001", 2});
  console::RequestBreak();
  EXPECT_EQ(VERLA_STOP_CODE(reading.Finish()), 255);
  EXPECT_FALSE(console::BreakRequested());
}

// A year of weekly backups through the real program: every week's calls as
// they were made, whichever files hold them.
class HistoryYear : public verla::testing::RunFixture {};

TEST_F(HistoryYear, EachWeeksCallsExactly) {
  for (const bool keepLog : {false, true}) {
    SCOPED_TRACE(keepLog ? "the log kept and copied again every week" : "the log taken away every week");
    const verla::testing::BackupYear year = verla::testing::GenerateBackupYear({2026, 7, 10, keepLog});
    ASSERT_GE(year.backupRuns, 52 + 5);
    ASSERT_GE(year.secondRuns, 5);
    ASSERT_TRUE(year.backups.contains("1112026.log"));  // 11 January and 1 November
    const fs::path board = scratch / (keepLog ? "kept" : "taken");
    MakeBoard(board, year.log, {{}, 1});
    for (const auto& [name, bytes] : year.backups) WriteBytes(board / "A:" / name, bytes);
    // A backup copied by hand under another backup's kind of name, and a
    // backup that cannot be read.
    WriteBytes(board / "A:" / "3112026.log", year.backups.at("312026.log"));
    fs::create_symlink("nowhere", board / "A:" / "12312025.log");

    const e2e::Outcome run = RunBatch(board, {"--json", "stats.json", "--history"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("verla: A:12312025.log cannot be read (file not found)"), std::string::npos) << run.err;
    std::string complaint;
    EXPECT_EQ(ValidateAgainstSchema((board / "stats.json").string(), &complaint), 0) << complaint;
    const json h = json::parse(ReadBytes(board / "stats.json"))["history"];
    std::map<std::string, std::int64_t> weeks;
    std::int64_t calls = 0;
    for (const json& w : h["weeks"]) {
      weeks[w["first_day"]] = w["calls"];
      calls += w["calls"].get<std::int64_t>();
    }
    EXPECT_EQ(weeks, year.callsByWeek);
    EXPECT_EQ(calls, year.calls);
    std::int64_t monthCalls = 0;
    for (const json& m : h["months"]) monthCalls += m["calls"].get<std::int64_t>();
    EXPECT_EQ(monthCalls, year.calls);
    ASSERT_EQ(h["unreadable"].size(), 1u);
    bool handCopyHeld = false;
    for (const json& s : h["sources"])
      if (s["name"] == "A:3112026.log" || s["name"] == "A:312026.log") handCopyHeld |= !s["counted"].get<bool>();
    EXPECT_TRUE(handCopyHeld);
  }
}

}  // namespace
}  // namespace verla::report
