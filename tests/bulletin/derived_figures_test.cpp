/*
 * Checks the rounding division and the tally figures worked out from raw counts. A table drives
 * RoundedQuotient through halves, signs, zero divisors and the ends of the 32-bit range. The other
 * tests zero an ActivityTallies, set the raw counts, call SetDerivedFigures and read the results
 * from the same object, so the counts must be in place before the call.
 */
#include "bulletin/derived_figures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace verla::bulletin {
namespace {

struct QuotientCase {
  std::int32_t dividend;
  std::int32_t divisor;
  std::int32_t rounded;
};

TEST(RoundedQuotient, RoundsHalvesAwayFromZero) {
  // A half goes away from zero whatever the signs: 7 / -2 is -3.5 and gives -4. Any dividend over
  // 0 gives 0.
  const QuotientCase cases[] = {
      {29, 60, 0},
      {30, 60, 1},
      {31, 60, 1},
      {89, 60, 1},
      {90, 60, 2},
      {150, 60, 3},
      {-29, 60, 0},
      {-30, 60, -1},
      {-90, 60, -2},
      {7, 2, 4},
      {-7, 2, -4},
      {7, -2, -4},
      {-7, -2, 4},
      {1, 3, 0},
      {2, 3, 1},
      {0, 5, 0},
      {37, 2, 19},
      {12, 1, 12},
      {5, 0, 0},
      {-5, 0, 0},
      {0, 0, 0},
      {INT32_MAX, 1, INT32_MAX},
      {INT32_MIN, 2, INT32_MIN / 2},
      {INT32_MAX, INT32_MAX, 1},
      {INT32_MIN, 1, INT32_MIN},
  };
  for (const QuotientCase& c : cases)
    EXPECT_EQ(RoundedQuotient(c.dividend, c.divisor), c.rounded) << c.dividend << " / " << c.divisor;
}

ActivityTallies Zero() {
  ActivityTallies t;
  // Every count starts at 0, so each test sets only those it is about.
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  return t;
}

TEST(SetDerivedFigures, WorksOutTheFiveFigures) {
  ActivityTallies t = Zero();
  const std::int32_t days[7] = {2, 0, 5, 1, 0, 0, 3};
  std::memcpy(t.CallsByDay, days, sizeof days);
  t.PhoneErrors = 4;
  t.BirthdateErrors = 3;
  t.MinutesOnline = 150;
  t.MessageLines = 7;
  t.MessagesLeft = 2;
  SetDerivedFigures(t);
  EXPECT_EQ(t.TotalCalls, 11);
  EXPECT_EQ(t.BirthdatePhoneErrors, 7);
  EXPECT_EQ(t.HoursOfUse, 3);
  EXPECT_EQ(t.AvgMinutesPerCall, 14);  // 13.6
  EXPECT_EQ(t.AvgLinesPerMessage, 4);  // 3.5
}

TEST(SetDerivedFigures, ZeroDivisorsGiveZero) {
  ActivityTallies t = Zero();
  t.MinutesOnline = 45;  // minutes without a counted call, lines without a message
  t.MessageLines = 9;
  SetDerivedFigures(t);
  EXPECT_EQ(t.TotalCalls, 0);
  EXPECT_EQ(t.AvgMinutesPerCall, 0);
  EXPECT_EQ(t.AvgLinesPerMessage, 0);
  EXPECT_EQ(t.HoursOfUse, 1);
}

TEST(SetDerivedFigures, SumsWrapAndNegativeCountsRound) {
  ActivityTallies t = Zero();
  t.CallsByDay[0] = INT32_MAX;
  t.CallsByDay[6] = 1;
  t.PhoneErrors = INT32_MAX;
  t.BirthdateErrors = 2;
  t.MinutesOnline = -12345;  // -205.75 hours
  SetDerivedFigures(t);
  // The wrapped total, INT32_MAX + 1, is also the divisor of the average checked below.
  EXPECT_EQ(t.TotalCalls, INT32_MIN);
  EXPECT_EQ(t.BirthdatePhoneErrors, INT32_MIN + 1);
  EXPECT_EQ(t.HoursOfUse, -206);
  EXPECT_EQ(t.AvgMinutesPerCall, 0);  // -12345 / -2147483648 is nearly 0
}

}  // namespace
}  // namespace verla::bulletin
