// The statistics page built from known facts: every figure it shows is the
// one the statistics file gives under the same name, every text of the board
// and the log stays text, and nothing in it reaches outside the page.
#include "report/stats_page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

#include "bulletin/derived_figures.h"
#include "report/stats_json.h"
#include "support/activity_log_generator.h"
#include "support/line_rules_reference.h"

namespace verla::report {
namespace {

using nlohmann::json;

// Shared by several tests below. Nearly every text carries markup, an ampersand or quotes, and the
// history has one week and one month, so the figures at index 0 exist. The texts must not contain
// any of the strings the page is searched for as outside references, such as "//".
StatsFacts MarkupBoard() {
  StatsFacts f;
  bool taken = false;
  f.tallies = analysis::ReferenceScan(verla::testing::GenerateActivityLog({11, 128 * 1024, true}), taken);
  bulletin::SetDerivedFigures(f.tallies);
  f.periodStart = "03/06/94";
  // Not a date, so the page has to show it as written, which puts its markup to the test.
  f.periodEnd = "<i>03/12</i>";
  f.boardName = "Tom & Jerry's <BBS>";
  f.creditLine = "Tom & Jerry's <BBS>  (555) 555-0147 \"14400\"";
  // The uses are taken from the tallies so that the listed doors agree with them. Doors from 3 up
  // that were used are left for the unlisted part.
  f.doors = {{1, "<script>alert(1)</script>", f.tallies.DoorUse(1)}, {2, "Trade Wars & Co", f.tallies.DoorUse(2)}};
  f.log.name = "C:\\WC30\\<ACTIVITY>.001";
  f.log.bytes = 1234;
  f.log.lines = 56;
  f.programVersion = "3.0.0";
  f.bulletinPages = {{"\u250c\u2500 <b>page</b> & \u2510"}, {"two"}, {"three"}, {"four"}};
  History h;
  h.weeks.push_back({"1994-W09", {1994, 2, 28}, {1994, 3, 6}, {1994, 3, 1}, {1994, 3, 6}, 7, 80, 1, 2, 3, 4});
  h.months.push_back({"1994-03", {1994, 3, 1}, {1994, 3, 31}, {1994, 3, 1}, {1994, 3, 6}, 7, 80, 1, 2, 3, 4});
  h.unreadable.push_back("A:<bad>.log cannot be read: access denied");
  f.history = h;
  return f;
}

TEST(StatsPage, EveryFigureShownIsTheFilesUnderItsName) {
  const StatsFacts f = MarkupBoard();
  const std::string page = StatsPage(f);
  const json j = json::parse(StatsJson(f));
  // Group 1 is the figure's place in the file, group 2 the whole number right after the tag. The
  // raw string needs its own delimiter because the pattern itself contains a parenthesis followed
  // by a quote.
  const std::regex shown(R"re(data-figure="([^"]+)"[^>]*>(-?[0-9]+)<)re");
  std::set<std::string> names;
  int figures = 0;
  // The iterator and its matches point into `page`, which therefore has to be a named string that
  // outlives the loop.
  for (auto it = std::sregex_iterator(page.begin(), page.end(), shown); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    ++figures;
    names.insert(name);
    // The page leaves out the leading slash a JSON pointer needs: "doors/listed/1/uses" becomes
    // "/doors/listed/1/uses", the uses of the second listed door.
    const json::json_pointer at("/" + name);
    // Stops the test here, since `j.at` would throw for a name the file does not have.
    ASSERT_TRUE(j.contains(at)) << name;
    EXPECT_EQ(std::to_string(j.at(at).get<std::int64_t>()), (*it)[2].str()) << name;
  }
  // Each count of the file under calls, files and the rest is on the page.
  for (const char* name :
       {"calls/total", "calls/by_hour/23", "calls/by_hour/00", "calls/by_weekday/saturday", "time_online/minutes",
        "logoffs/no_activity", "refused_logons/birthdate_or_phone_errors", "messages/average_lines_per_message",
        "files/by_protocol/xmodem_1k", "download_refusals/kbyte_rejections", "doors/listed/1/uses", "doors/entered",
        "history/weeks/0/calls", "history/months/0/messages_left"})
    EXPECT_TRUE(names.contains(name)) << name;
  // Guards the loop above: if the page's markup changed and the pattern matched little or nothing,
  // there would be hardly a comparison left to fail.
  EXPECT_GT(figures, 100);
}

TEST(StatsPage, TextsStayTextAndNothingLeavesThePage) {
  const std::string page = StatsPage(MarkupBoard());
  for (const char* markup : {"<script", "<BBS>", "<i>", "<b>page", "<ACTIVITY>", "<bad>"})
    EXPECT_EQ(page.find(markup), std::string::npos) << markup;
  // The counterpart of the search above: the texts must be present in escaped form, so a page that
  // simply dropped them fails.
  for (const char* escaped :
       {"&lt;script&gt;alert(1)&lt;/script&gt;", "Tom &amp; Jerry&#39;s &lt;BBS&gt;", "&lt;i&gt;03/12&lt;/i&gt;",
        "&lt;b&gt;page&lt;/b&gt; &amp;", "&quot;14400&quot;", "C:\\WC30\\&lt;ACTIVITY&gt;.001", "A:&lt;bad&gt;.log"})
    EXPECT_NE(page.find(escaped), std::string::npos) << escaped;
  // "//" also catches addresses written without a scheme.
  for (const char* reach : {"http:", "https:", "//", "src=", "href=", "url(", "@import", "<link", "<img"})
    EXPECT_EQ(page.find(reach), std::string::npos) << reach;
  // The policy tells the browser to load nothing at all and to allow only the styles written in
  // the page itself.
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
}

// The text between a page's element opening with `open` and the next `close`.
std::string Between(const std::string& page, const std::string& open, const std::string& close) {
  // The result begins with `open` itself and stops before `close`. Without `open` it is empty,
  // which would satisfy a check that something is absent, so callers also look for something that
  // must be there.
  const std::size_t at = page.find(open);
  if (at == std::string::npos) return {};
  // If `close` is missing, the length becomes huge and substr cuts it off at the end of the page.
  return page.substr(at, page.find(close, at) - at);
}

// Covers what no named row holds. The calls leave 508 - (10 + 120 + 200 + 90 + 6) = 82 for other
// speeds. Doors 3 and 9 were used but are not in `f.doors`, so they become unlisted entries 0 and
// 1, in order of their numbers.
TEST(StatsPage, EveryCallAndEveryDoorOpeningIsShown) {
  StatsFacts f;
  ActivityTallies& t = f.tallies;
  t.TotalCalls = 508;
  t.Calls1200 = 10;
  t.Calls2400 = 120;
  t.Calls9600 = 200;
  t.Calls14400 = 90;
  t.LocalLogons = 6;
  t.DoorUse(1) = 3;
  t.DoorUse(2) = 5;
  t.DoorUse(3) = 1;
  t.DoorUse(9) = 4;
  f.doors = {{1, "Trade Wars & Co", 3}, {2, "", 5}};
  const std::string page = StatsPage(f);
  for (const char* shown :
       {"data-figure=\"calls/by_speed/other_speeds\">82<", "data-figure=\"doors/unlisted/0/uses\">1<",
        "data-figure=\"doors/unlisted/1/uses\">4<", "<th scope=\"row\">14400 bps</th>"})
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  EXPECT_EQ(page.find("14400+"), std::string::npos);
  // The door chart names each door as the board does, a door without a
  // name by its number, and says which the board does not list.
  const std::string chart = Between(page, "<caption>Door use</caption>", "</table>");
  for (const char* label : {"<th scope=\"row\">Trade Wars &amp; Co</th>", "<th scope=\"row\">Door 2</th>",
                            "<th scope=\"row\">Door 3 (not named in VERLA.CFG)</th>",
                            "<th scope=\"row\">Door 9 (not named in VERLA.CFG)</th>"})
    EXPECT_NE(chart.find(label), std::string::npos) << label;
  // Door 1 has a name, so its number must not serve as a label. The search would also hit "Door
  // 10" and up, which is why none of those may have uses in this test.
  EXPECT_EQ(chart.find("Door 1"), std::string::npos);
}

TEST(StatsPage, SaysWhenItWasMadeAndWritesDatesAndHoursOneWay) {
  struct Case {
    const char* start;
    const char* end;
    std::vector<std::string> times;  // the <time> elements of the period
  } cases[] = {
      {"03/06/94", "03/12/94", {"1994-03-06", "1994-03-12"}},
      {"03/06/94", "", {"1994-03-06"}},
      {"03/06/94", "garbled", {"1994-03-06"}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    StatsFacts f;
    f.periodStart = c.start;
    f.periodEnd = c.end;
    // 10:23:26 UTC plus one hour. The datetime attribute keeps the seconds and the text shown
    // leaves them out.
    f.made = {1798885406, 3600};
    const std::string page = StatsPage(f);
    EXPECT_NE(page.find("<time data-text=\"made\" datetime=\"2027-01-02T11:23:26+01:00\">2027-01-02 11:23 "
                        "(UTC+01:00)</time>"),
              std::string::npos);
    const std::string period = Between(page, "<p class=\"period\">", "</p>");
    std::vector<std::string> times;
    // The back reference accepts an element only if the date shown equals its datetime attribute.
    // An end that is empty or no date yields no element, so the list compared below is shorter.
    const std::regex time(R"re(<time datetime="([0-9-]+)">\1</time>)re");
    for (auto it = std::sregex_iterator(period.begin(), period.end(), time); it != std::sregex_iterator(); ++it)
      times.push_back((*it)[1]);
    EXPECT_EQ(times, c.times) << c.start << " " << c.end;
  }
  const std::string page = StatsPage(MarkupBoard());
  for (int h = 0; h < 24; ++h) {
    const std::string label = std::string(h < 10 ? "0" : "") + std::to_string(h) + ":00";
    EXPECT_NE(page.find("<th scope=\"row\">" + label + "</th>"), std::string::npos) << label;
  }
  // Finds forms such as "5pm" and "11 am" anywhere on the page.
  EXPECT_FALSE(std::regex_search(page, std::regex(R"([0-9] ?[ap]m\b)"))) << "an hour in am or pm";
}

TEST(StatsPage, TheWeekChartMarksAPartialFirstOrLastWeek) {
  // Weeks from Monday 1994-02-28; each case sets the first and last days
  // with a log-on of the three weeks.
  struct Case {
    // `partial` holds column numbers as the page writes them, "0" to "2". The last week runs from
    // 1994-03-14 to 1994-03-20, so a last log-on on the 17th leaves column 2 partial, and a first
    // one on Wednesday 03-02 leaves column 0 partial.
    Date firstSeen, lastSeen;
    std::set<std::string> partial;
  } cases[] = {
      {{1994, 2, 28}, {1994, 3, 20}, {}},
      {{1994, 3, 2}, {1994, 3, 20}, {"0"}},
      {{1994, 2, 28}, {1994, 3, 17}, {"2"}},
      {{1994, 3, 6}, {1994, 3, 14}, {"0", "2"}},
  };
  for (const Case& c : cases) {
    StatsFacts f;
    History h;
    for (int w = 0; w < 3; ++w) {
      // Going through day numbers carries the weeks over the end of February: 02-28, 03-07, 03-14.
      const Date monday = DateOfDay(DayNumber({1994, 2, 28}) + 7 * w);
      // The middle week had no call on its Monday: it is whole all the same.
      const Date seen = w == 1 ? DateOfDay(DayNumber(monday) + 2) : monday;
      h.weeks.push_back({IsoWeekName(monday), monday, DateOfDay(DayNumber(monday) + 6), seen,
                         DateOfDay(DayNumber(monday) + 6), 10 + w, 0, 0, 0, 0, 0});
    }
    // Set after the loop, which filled each week to its Sunday, so that only the outer edges
    // differ between cases.
    h.weeks.front().firstSeen = c.firstSeen;
    h.weeks.back().lastSeen = c.lastSeen;
    f.history = h;
    const std::string page = StatsPage(f);
    std::set<std::string> partial;
    const std::regex column(R"re(class="col( partial)?" data-column="([0-9]+)")re");
    int columns = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), column); it != std::sregex_iterator(); ++it) {
      ++columns;
      // Group 1 takes part in the match only for a column with the extra class, so `matched` tells
      // partial columns from whole ones.
      if ((*it)[1].matched) partial.insert((*it)[2]);
    }
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(partial, c.partial) << IsoText(c.firstSeen) << " " << IsoText(c.lastSeen);
    // The note explaining hollow columns has to appear exactly when at least one column is
    // partial.
    EXPECT_EQ(page.find("hollow column") != std::string::npos, !c.partial.empty());
    // The column labels are Mondays.
    EXPECT_NE(page.find(">1994-02-28</span>"), std::string::npos);
  }
}

TEST(StatsPage, ThePeriodComesBeforeTheHistory) {
  const std::string page = StatsPage(MarkupBoard());
  const std::size_t history = page.find("data-figure=\"history/");
  // Needed before the comparisons: npos is the largest value, so without any history on the page
  // every position found would count as before it.
  ASSERT_NE(history, std::string::npos);
  // rfind takes the last place a figure appears, so all its appearances precede the history. A
  // figure missing from the page gives npos and fails too.
  for (const char* current : {"calls/total", "doors/entered", "download_refusals/kbyte_rejections"})
    EXPECT_LT(page.rfind(std::string("data-figure=\"") + current), history) << current;
  // The same holds for the last of the bulletin screens.
  EXPECT_LT(page.rfind("<pre class=\"screen\""), history);
}

}  // namespace
}  // namespace verla::report
