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

StatsFacts MarkupBoard() {
  StatsFacts f;
  bool taken = false;
  f.tallies = analysis::ReferenceScan(verla::testing::GenerateActivityLog({11, 128 * 1024, true}), taken);
  bulletin::SetDerivedFigures(f.tallies);
  f.periodStart = "03/06/94";
  f.periodEnd = "<i>03/12</i>";
  f.boardName = "Tom & Jerry's <BBS>";
  f.creditLine = "Tom & Jerry's <BBS>  (555) 555-0147 \"14400\"";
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
  const std::regex shown(R"re(data-figure="([^"]+)"[^>]*>(-?[0-9]+)<)re");
  std::set<std::string> names;
  int figures = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), shown); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    ++figures;
    names.insert(name);
    const json::json_pointer at("/" + name);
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
  EXPECT_GT(figures, 100);
}

TEST(StatsPage, TextsStayTextAndNothingLeavesThePage) {
  const std::string page = StatsPage(MarkupBoard());
  for (const char* markup : {"<script", "<BBS>", "<i>", "<b>page", "<ACTIVITY>", "<bad>"})
    EXPECT_EQ(page.find(markup), std::string::npos) << markup;
  for (const char* escaped :
       {"&lt;script&gt;alert(1)&lt;/script&gt;", "Tom &amp; Jerry&#39;s &lt;BBS&gt;", "&lt;i&gt;03/12&lt;/i&gt;",
        "&lt;b&gt;page&lt;/b&gt; &amp;", "&quot;14400&quot;", "C:\\WC30\\&lt;ACTIVITY&gt;.001", "A:&lt;bad&gt;.log"})
    EXPECT_NE(page.find(escaped), std::string::npos) << escaped;
  for (const char* reach : {"http:", "https:", "//", "src=", "href=", "url(", "@import", "<link", "<img"})
    EXPECT_EQ(page.find(reach), std::string::npos) << reach;
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
}

}  // namespace
}  // namespace verla::report
