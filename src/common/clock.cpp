#include "common/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/clock_testing.h"

namespace verla {

// The date tests fixed, if any (see run/process_state.h).
std::optional<CalendarDate> gTodayOverride;

#ifdef VERLA_TEST_HOOKS
namespace {
// A build with the tests (never an installed one) takes today's date from
// VERLA_TEST_TODAY=YYYY-MM-DD when it is set, so the tests that run the
// program itself never depend on the real weekday nor on a day that changes
// during a run.
std::optional<CalendarDate> DateForTests() {
  const char* text = std::getenv(kTestTodayVariable);
  int year = 0, month = 0, day = 0;
  char rest = 0;
  if (text == nullptr || std::sscanf(text, "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3) return std::nullopt;
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_hour = 12;
  const std::time_t noon = timegm(&date);
  std::tm back{};
  if (noon == -1 || gmtime_r(&noon, &back) == nullptr || back.tm_mday != day || back.tm_mon != month - 1)
    return std::nullopt;
  return CalendarDate{year, month, day, back.tm_wday};
}
}  // namespace
#endif

CalendarDate Today() {
  if (gTodayOverride) return *gTodayOverride;
#ifdef VERLA_TEST_HOOKS
  if (const std::optional<CalendarDate> fixed = DateForTests()) return *fixed;
#endif
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

WallTime Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return WallTime{static_cast<std::int64_t>(now), 0};
  return WallTime{static_cast<std::int64_t>(now), static_cast<int>(local.tm_gmtoff)};
}

void SetTodayOverride(std::optional<CalendarDate> date) { gTodayOverride = date; }

}  // namespace verla
