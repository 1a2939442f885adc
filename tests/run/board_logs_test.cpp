// A board of several nodes: the board's counts against a count made the
// slow way (each log read alone by the reference reader, every counter
// added by hand, the dates compared as days), and the rules of the sum.
#include "run/board_logs.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "analysis/tally_fields.h"
#include "file/dos_error.h"
#include "support/activity_log_generator.h"
#include "support/line_rules_reference.h"
#include "support/seams/moments.h"
#include "support/test_support.h"

namespace verla {
namespace {

using testing::CounterFields;
using testing::TallyDifferences;

// "12/31/99" as a day that sorts: 80 to 99 are 19xx, 00 to 79 20xx; -1 for
// a text that is not MM/DD/YY.
long DayKey(std::string_view t) {
  if (t.size() != 8 || t[2] != '/' || t[5] != '/') return -1;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (t[i] < '0' || t[i] > '9') return -1;
  const auto two = [&](int i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); };
  const int yy = two(6);
  return (yy >= 80 ? 1900 + yy : 2000 + yy) * 10000L + two(0) * 100 + two(3);
}

struct SlowBoard {
  ActivityTallies counts{};
  std::vector<ActivityTallies> nodes;
};

// Each log read alone by the reference reader, the counters added one by
// one in 64 bits and cut to 32 as a wrapping counter keeps them, the period
// from the smallest start day to the largest end day (a node with one dated
// log-on ends where it starts; the whole board with one keeps no end).
SlowBoard CountTheSlowWay(const std::vector<std::string>& logs) {
  SlowBoard slow;
  long startKey = LONG_MAX, endKey = -1;
  int datedLogons = 0;
  for (const std::string& log : logs) {
    bool taken = false;
    const ActivityTallies n = analysis::ReferenceScan(log, taken);
    slow.nodes.push_back(n);
    for (const auto& [name, field] : CounterFields())
      slow.counts.*field = static_cast<std::int32_t>(static_cast<std::int64_t>(slow.counts.*field) + n.*field);
    for (int d = 0; d < 7; ++d) slow.counts.CallsByDay[d] += n.CallsByDay[d];
    for (int h = 0; h < 24; ++h) slow.counts.CallsByHour[h] += n.CallsByHour[h];
    for (int d = 1; d <= kDoorUseEntries; ++d) slow.counts.DoorUse(d) += n.DoorUse(d);
    if (n.PeriodStart.Length() == 0) continue;
    datedLogons += n.PeriodEnd.Length() == 0 ? 1 : 2;
    const CountedString<8>& last = n.PeriodEnd.Length() == 0 ? n.PeriodStart : n.PeriodEnd;
    if (DayKey(n.PeriodStart.View()) < startKey) {
      startKey = DayKey(n.PeriodStart.View());
      slow.counts.PeriodStart = n.PeriodStart;
    }
    if (DayKey(last.View()) > endKey) {
      endKey = DayKey(last.View());
      slow.counts.PeriodEnd = last;
    }
  }
  if (datedLogons == 1) slow.counts.PeriodEnd.Assign("");
  return slow;
}

class BoardLogsTest : public testing::RunFixture {};

TEST_F(BoardLogsTest, ThreeNodesWithInterleavedDatesCountAsTheSlowWayDoes) {
  // Node 2 begins first, node 3 ends last, in the next century: the texts
  // compared as texts would pick neither.
  testing::LogShape shapes[3];
  shapes[0] = {.seed = 11, .bytes = 90 * 1024, .firstMonth = 12, .firstDay = 27, .firstYear = 99};
  shapes[1] = {.seed = 12, .bytes = 60 * 1024, .firstMonth = 12, .firstDay = 10, .firstYear = 99};
  shapes[2] = {.seed = 13, .bytes = 240 * 1024, .firstMonth = 12, .firstDay = 24, .firstYear = 99};
  std::vector<std::string> logs;
  for (const testing::LogShape& s : shapes) logs.push_back(testing::GenerateActivityLog(s));
  // A last line without its line end, and a first line that would finish
  // it: joined, they would be a download.
  logs[0] += "14:31 * File SPIN.ZIP down";
  logs[1] = "loaded with Zmodem\r\n" + logs[1];

  const SlowBoard slow = CountTheSlowWay(logs);
  ASSERT_EQ(slow.counts.PeriodStart.Str(), slow.nodes[1].PeriodStart.Str());
  ASSERT_EQ(slow.counts.PeriodEnd.Str(), slow.nodes[2].PeriodEnd.Str());
  ASSERT_TRUE(slow.counts.PeriodEnd.Str().ends_with("/00")) << slow.counts.PeriodEnd.Str();
  ASSERT_LT(slow.nodes[0].PeriodEnd.Str(), slow.nodes[0].PeriodStart.Str()) << "the first node's log runs into 00";

  WriteFile("WC30/ACTIVITY.001", logs[0]);
  WriteFile("WC30/ACTIVITY.002", logs[1]);
  WriteFile("nodes/three.log", logs[2]);
  const std::vector<run::NodeLog> nodeLogs = {
      {1, "WC30\\ACTIVITY.001"}, {2, "wc30/activity.002"}, {3, (scratch / "nodes/three.log").string()}};
  const run::BoardScan scan = run::ScanBoard(nodeLogs, false);
  ASSERT_EQ(scan.nodes.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(TallyDifferences(slow.nodes[i], scan.nodes[i].counts), "") << "node " << i + 1;
    EXPECT_FALSE(scan.nodes[i].notThereYet);
  }
  EXPECT_EQ(TallyDifferences(slow.counts, scan.counts), "");
  std::int64_t lines = 0;
  for (const run::NodeScan& n : scan.nodes) lines += n.lines;
  EXPECT_EQ(scan.lines, lines);
  EXPECT_GT(scan.nodes[1].lines, 1000);
}

ActivityTallies Dated(const char* start, const char* end) {
  ActivityTallies t{};
  t.PeriodStart.Assign(start);
  t.PeriodEnd.Assign(end);
  return t;
}

TEST(BoardCounts, ThePeriodRunsFromTheEarliestStartToTheLatestEnd) {
  struct Case {
    const char* name;
    std::vector<ActivityTallies> nodes;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      {"one node as it is, a single dated log-on", {Dated("03/06/94", "")}, "03/06/94", ""},
      {"one node as it is, not a date", {Dated("1/5/94 1", "x/")}, "1/5/94 1", "x/"},
      {"a single dated log-on on the board keeps no end",
       {Dated("", ""), Dated("03/06/94", ""), Dated("", "")},
       "03/06/94",
       ""},
      {"two nodes of one dated log-on each", {Dated("03/09/94", ""), Dated("03/06/94", "")}, "03/06/94", "03/09/94"},
      {"across the century", {Dated("12/30/99", "01/02/00"), Dated("12/29/99", "12/31/99")}, "12/29/99", "01/02/00"},
      {"79 is 2079, 80 is 1980",
       {Dated("01/01/80", "01/01/79"), Dated("06/01/99", "06/02/99")},
       "01/01/80",
       "01/01/79"},
      {"a date beats a text that is none",
       {Dated("/] - Bo 1", "xx"), Dated("03/07/94", "03/08/94")},
       "03/07/94",
       "03/08/94"},
      {"of equal days the earlier node's text",
       {Dated("3/6/94 x", ""), Dated("03/06/94", "03/06/94")},
       "03/06/94",
       "03/06/94"},
      {"no dated log-on anywhere", {Dated("", ""), Dated("", "")}, "", ""},
  };
  for (const Case& c : cases) {
    const ActivityTallies board = run::BoardCounts(c.nodes);
    EXPECT_EQ(board.PeriodStart.Str(), c.start) << c.name;
    EXPECT_EQ(board.PeriodEnd.Str(), c.end) << c.name;
  }
}

TEST(BoardCounts, CountersWrapAsTheScansCountersDo) {
  ActivityTallies a{}, b{};
  a.MinutesOnline = INT32_MAX;
  b.MinutesOnline = 2;
  a.DoorUse(200) = -5;
  b.DoorUse(200) = 3;
  b.CallsByHour[23] = 7;
  const std::vector<ActivityTallies> nodes = {a, b};
  const ActivityTallies board = run::BoardCounts(nodes);
  EXPECT_EQ(board.MinutesOnline, INT32_MIN + 1);
  EXPECT_EQ(board.DoorUse(200), -2);
  EXPECT_EQ(board.CallsByHour[23], 7);
}

TEST_F(BoardLogsTest, ANodeLogNotThereYetIsEmptyOnlyWhenAskedAndAnUnreadableOneStops) {
  WriteFile("WC30/ACTIVITY.001", "Sun 03/06/94 14:22 [1] - Ada logged on at 14400 bps\r\n");
  const std::vector<run::NodeLog> logs = {{1, "WC30\\ACTIVITY.001"}, {2, "WC30\\ACTIVITY.002"}};
  FreshProcess();
  const run::BoardScan quiet = run::ScanBoard(logs, true);
  EXPECT_FALSE(quiet.nodes[0].notThereYet);
  EXPECT_TRUE(quiet.nodes[1].notThereYet);
  EXPECT_TRUE(quiet.AnyNotThereYet());
  EXPECT_EQ(quiet.counts.Calls14400, 1);
  EXPECT_EQ(quiet.lines, 1);

  FreshProcess();
  EXPECT_EQ(VERLA_STOP_CODE(run::ScanBoard(logs, false)), file::kFileNotFound);
  // A folder that is not there is no quiet night.
  FreshProcess();
  EXPECT_EQ(VERLA_STOP_CODE(run::ScanBoard({{1, "WC30\\ACTIVITY.001"}, {2, "WC31\\ACTIVITY.002"}}, true)),
            file::kPathNotFound);
  // Every operation on the second node's log that fails stops the run with
  // its error, as one on node 1's does.
  WriteFile("WC30/ACTIVITY.002", "Mon 03/07/94 10:00 [2] - Bo logged on locally\r\n");
  FreshProcess();
  const std::vector<file::Op> trace = testing::TracedOperations([&] { (void)run::ScanBoard(logs, true); });
  ASSERT_FALSE(trace.empty());
  for (std::size_t n = 1; n <= trace.size(); ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " " + file::OpName(trace[n - 1]));
    FreshProcess();
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    int code = -1;
    const int stopped = VERLA_STOP_CODE(code = run::ScanBoard(logs, true).counts.LocalLogons);
    // Only the look for a log not there yet may fail without a stop: the
    // log is then read as it is.
    if (stopped == -1) {
      EXPECT_EQ(code, 1);
    } else {
      EXPECT_EQ(stopped, file::kAccessDenied);
    }
    file::ClearFaults();
  }
}

}  // namespace
}  // namespace verla
