// The statistics file built from known counts: every count under its name,
// the dates, the texts of the board as text.
#include "report/stats_json.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "bulletin/derived_figures.h"
#include "report/stats_names.h"
#include "support/activity_log_generator.h"
#include "support/line_rules_reference.h"
#include "support/test_support.h"

namespace verla::report {
namespace {

using nlohmann::json;
using namespace verla::report::testing;

// Binary mode keeps the CR LF line ends of a log as they are. A file that cannot be opened fails
// the test under its path, yet the function still returns, with an empty string, because
// ASSERT_TRUE cannot be used in a function that returns a value.
std::string WholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lists doors 1 to `doors` by name. Uses of higher door numbers reach the file through the tallies
// alone, and FromJson finds them among the unlisted doors.
StatsFacts FactsFor(const ActivityTallies& tallies, int doors) {
  StatsFacts f;
  f.tallies = tallies;
  f.periodStart = tallies.PeriodStart.Str();
  f.periodEnd = tallies.PeriodEnd.Str();
  for (int d = 1; d <= doors; ++d) f.doors.push_back({d, "Door " + std::to_string(d), tallies.DoorUse(d)});
  f.programVersion = "3.0.0";
  return f;
}

TEST(StatsJson, EveryCountOfTheRecordHasAName) {
  // Every 32-bit count of the record from Calls300 to HoursOfUse, each a
  // different value: one the file leaves out reads back as 0.
  ActivityTallies t{};
  // The range is half open and relies on the record's layout: the counts lie side by side and
  // CallsByDay comes right after the last of them.
  constexpr std::size_t first = offsetof(ActivityTallies, Calls300);
  constexpr std::size_t end = offsetof(ActivityTallies, CallsByDay);
  static_assert((end - first) % sizeof(std::int32_t) == 0);
  for (std::size_t at = first, i = 0; at < end; at += sizeof(std::int32_t), ++i) {
    // Calls300 gets 1000, the next field 1001 and so on, so two counts written under each other's
    // names are caught as well as one left out.
    const std::int32_t value = static_cast<std::int32_t>(1000 + i);
    std::memcpy(reinterpret_cast<unsigned char*>(&t) + at, &value, sizeof value);
  }
  for (int d = 0; d < 7; ++d) t.CallsByDay[d] = 50 + d;
  for (int h = 0; h < 24; ++h) t.CallsByHour[h] = 70 + h;
  // Doors 1 and 2 get 201 and 202, door 3 gets 0. Unused doors occur both among the seven listed
  // (3, 6) and above them (9, 12). An unused door the file leaves out still reads back as 0, since
  // FromJson starts from a zeroed record.
  for (int d = 1; d <= kDoorUseEntries; ++d) t.DoorUse(d) = d % 3 == 0 ? 0 : 200 + d;
  const ActivityTallies back = FromJson(json::parse(StatsJson(FactsFor(t, 7))));
  // Compares raw bytes, so a field missing from kNames fails here too: it is 0 in `back` and at
  // least 1000 in `t`. ExpectSameCounts then names the count that differs and adds the days, hours
  // and doors.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const unsigned char*>(&back) + first,
                        reinterpret_cast<const unsigned char*>(&t) + first, end - first),
            0);
  ExpectSameCounts(back, t);
}

TEST(StatsJson, FiguresOfRealLogsComeBack) {
  std::vector<std::string> logs(1);
  for (const std::string& line : verla::testing::NineLineSampleLog()) logs[0] += line + "\r\n";
  for (std::uint64_t seed : {3, 4}) logs.push_back(verla::testing::GenerateActivityLog({seed, 200 * 1024, true}));
  logs.push_back(verla::testing::GenerateActivityLog({5, 200 * 1024, false}));
  logs.push_back(WholeFile(VERLA_SOURCE_DIR "/demo/WC30/ACTIVITY.001"));
  for (std::size_t i = 0; i < logs.size(); ++i) {
    SCOPED_TRACE("log " + std::to_string(i));
    bool taken = false;
    ActivityTallies t = analysis::ReferenceScan(logs[i], taken);
    // Works on `t` in place and must come before FactsFor, which copies the tallies into the
    // facts.
    bulletin::SetDerivedFigures(t);
    const json j = json::parse(StatsJson(FactsFor(t, 9)));
    ExpectSameCounts(FromJson(j), t);
    EXPECT_EQ(j["reporting_period"]["start_as_written"], t.PeriodStart.Str());
    EXPECT_EQ(j["reporting_period"]["end_as_written"], t.PeriodEnd.Str());
    EXPECT_EQ(j["format_version"], kFormatVersion);
  }
}

TEST(StatsJson, PeriodDatesAreIsoWhereTheyParse) {
  // Two-digit years turn at 80: 79 is read as 2079, 80 as 1980. A date must exist in the calendar,
  // so 02/29 passes for 96 and fails for 97. "3/6/94 1" has the eight characters of a full date
  // but its slashes in the wrong places. A nullptr here compares as JSON null: the key stays in
  // the file without a date.
  struct Case {
    const char* written;
    json iso;
  } cases[] = {
      {"03/06/94", "1994-03-06"}, {"12/31/79", "2079-12-31"},
      {"01/01/80", "1980-01-01"}, {"02/29/96", "1996-02-29"},
      {"02/29/97", nullptr},      {"13/01/94", nullptr},
      {"00/10/94", nullptr},      {"04/31/94", nullptr},
      {"3/6/94 1", nullptr},      {"", nullptr},
      {"03-06-94", nullptr},      {"03/06/9", nullptr},
  };
  for (const Case& c : cases) {
    StatsFacts f;
    f.periodStart = c.written;
    f.periodEnd = c.written;
    const json j = json::parse(StatsJson(f));
    EXPECT_EQ(j["reporting_period"]["start"], c.iso) << c.written;
    EXPECT_EQ(j["reporting_period"]["end"], c.iso) << c.written;
  }
}

TEST(StatsJson, TextsOfTheBoardAndTheLogStayText) {
  StatsFacts f;
  f.boardName = "Tom & Jerry's <BBS>";
  f.creditLine = "Tom & Jerry's <BBS>  \"(555)\" 555-0147";
  // The second name holds a control character, a backslash and a letter outside ASCII. A raw
  // control character or a lone backslash would make json::parse throw.
  f.doors = {{1, "<script>alert(1)</script>", 3}, {2, "\x01 \\ \u00e9", 0}};
  f.log.name = "C:\\WC30\\<ACTIVITY>.001";
  // Already holds an HTML entity: the file must give back "&amp;" unchanged, neither decoded nor
  // escaped a second time.
  f.periodStart = "</a>&amp;";
  const json j = json::parse(StatsJson(f));
  EXPECT_EQ(j["board"]["name"], f.boardName);
  EXPECT_EQ(j["board"]["credit_line"], f.creditLine);
  EXPECT_EQ(j["doors"]["listed"][0]["name"], f.doors[0].name);
  EXPECT_EQ(j["doors"]["listed"][1]["name"], f.doors[1].name);
  EXPECT_EQ(j["log"]["name"], f.log.name);
  EXPECT_EQ(j["reporting_period"]["start_as_written"], f.periodStart);
}

TEST(StatsJson, TheMomentMadeIsLocalTimeWithItsOffset) {
  // `seconds` counts from 1970 in UTC and `offset` is seconds east of it: 10:23:26 with 19800
  // becomes 15:53:26+05:30. The -1 case needs division that rounds down. With 3629 the odd 29
  // seconds are dropped from the time as well, giving 11:23:26 and not 11:23:55, so time and
  // offset still name the same moment.
  struct Case {
    std::int64_t seconds;
    int offset;
    const char* iso;
  } cases[] = {
      {0, 0, "1970-01-01T00:00:00+00:00"},
      {1798885406, 0, "2027-01-02T10:23:26+00:00"},
      {1798885406, 3600, "2027-01-02T11:23:26+01:00"},
      {1798885406, 19800, "2027-01-02T15:53:26+05:30"},
      {1798885406, -36000, "2027-01-02T00:23:26-10:00"},
      {1798885406, -41400, "2027-01-01T22:53:26-11:30"},  // the day before, locally
      {951825599, 0, "2000-02-29T11:59:59+00:00"},
      {951868799, 3600, "2000-03-01T00:59:59+01:00"},
      {-1, 0, "1969-12-31T23:59:59+00:00"},
      {1798885406, 3629, "2027-01-02T11:23:26+01:00"},  // seconds of offset are not written
  };
  for (const Case& c : cases) {
    StatsFacts f;
    f.made = {c.seconds, c.offset};
    EXPECT_EQ(json::parse(StatsJson(f))["made"], c.iso) << c.seconds << " " << c.offset;
  }
}

TEST(StatsJson, OtherSpeedsAreTheCallsNoSpeedRowHolds) {
  // Other speeds are the total less the five speed rows and the local log-ons: 508 - (0 + 10 + 120
  // + 200 + 90 + 6) = 82. In the last case 5 - (4 + 3) would be -2, and the file gives 0.
  struct Case {
    std::int32_t total, s300, s1200, s2400, s9600, s14400, local;
    std::int64_t other;
  } cases[] = {
      {508, 0, 10, 120, 200, 90, 6, 82},
      {10, 1, 2, 3, 2, 1, 1, 0},
      {0, 0, 0, 0, 0, 0, 0, 0},
      {5, 0, 0, 0, 0, 4, 3, 0},  // the rules counted more than the calls
  };
  for (const Case& c : cases) {
    StatsFacts f;
    f.tallies.TotalCalls = c.total;
    f.tallies.Calls300 = c.s300;
    f.tallies.Calls1200 = c.s1200;
    f.tallies.Calls2400 = c.s2400;
    f.tallies.Calls9600 = c.s9600;
    f.tallies.Calls14400 = c.s14400;
    f.tallies.LocalLogons = c.local;
    EXPECT_EQ(json::parse(StatsJson(f))["calls"]["by_speed"]["other_speeds"], c.other) << c.total;
  }
}

}  // namespace
}  // namespace verla::report
