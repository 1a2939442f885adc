// The charts' arithmetic: the ticks of a count axis and which columns of a
// series carry a label.
#include "report/html_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace verla::report {
namespace {

// Checks three chart helpers against hand-worked tables. CountAxisFor picks a step and a top for a
// largest count, LabelledColumns picks the column indexes that get a label, and HorizontalBarChart
// returns markup that is searched for expected fragments. The tests share no state and can run in
// any order.
TEST(HtmlParts, TheCountAxisHasThreeToSixRoundTicks) {
  struct Case {
    std::int64_t most, step, top;
  } cases[] = {
      {0, 1, 2},   {1, 1, 2},      {2, 1, 2},         {3, 1, 3},         {5, 1, 5},  {6, 2, 6},
      {11, 5, 15}, {134, 50, 150}, {1000, 200, 1000}, {1001, 500, 1500}, {-4, 1, 2},  // a negative count draws no
                                                                                      // column and needs no room
  };
  for (const Case& c : cases) {
    const CountAxis axis = CountAxisFor(c.most);
    EXPECT_EQ(axis.step, c.step) << c.most;
    EXPECT_EQ(axis.top, c.top) << c.most;
  }
  // The sequence 0, 1, 4, 13, 40 and so on reaches sizes the table leaves out. The tick at 0
  // counts too, so a top of 150 with step 50 has 4 ticks.
  for (std::int64_t most = 0; most < 100000; most = most * 3 + 1) {
    const CountAxis axis = CountAxisFor(most);
    const std::int64_t ticks = axis.top / axis.step + 1;
    EXPECT_EQ(axis.top % axis.step, 0) << most;
    EXPECT_GE(axis.top, most);
    EXPECT_GE(ticks, 3) << most;
    EXPECT_LE(ticks, 6) << most;
  }
}

TEST(HtmlParts, LabelsGoAtEvenIntervalsAndNotOffTheRight) {
  struct Case {
    std::size_t n, labels;
    double lastAt;
    std::vector<std::size_t> at;
  } cases[] = {
      {52, 3, 0.7, {0, 18, 36}}, {52, 6, 0.85, {0, 9, 18, 27, 36}},
      {10, 3, 0.7, {0, 4}},      {3, 3, 0.7, {0, 1, 2}},
      {1, 3, 0.7, {0}},          {0, 3, 0.7, {}},
      {2, 6, 0.0, {0}},  // the first is always named
  };
  // With 52 columns and 3 labels the expected gap is 18. The next index, 54, is past the end.
  for (const Case& c : cases) EXPECT_EQ(LabelledColumns(c.n, c.labels, c.lastAt), c.at) << c.n << " " << c.labels;
}

TEST(HtmlParts, BarsAreTheirShareOfTheLargestAndNegativesDrawNone) {
  // The largest value, 8, is the full width, so 2 gives 25.00%. The -3 gets no width but is still
  // printed.
  const std::string chart = HorizontalBarChart("T", "Label", "Value",
                                               {{"a", 8, "x/a"}, {"b", 2, "x/b"}, {"c", -3, "x/c"}, {"<d>", 0, "x/d"}});
  for (const char* part : {"width:100.00%", "width:25.00%",
                           "width:0.00%\"></span></span><span class=\"v\" "
                           "data-figure=\"x/c\">-3<",
                           "<th scope=\"row\">&lt;d&gt;</th>", "<caption>T</caption>"})
    EXPECT_NE(chart.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace verla::report
