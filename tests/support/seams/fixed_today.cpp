// The calendar clock of the tests, linked in place of the program's
// common/today.cpp.
#include "support/seams/fixed_today.h"

#include <ctime>

namespace verla {

namespace {
std::optional<CalendarDate> gTodayOverride;
}  // namespace

CalendarDate Today() {
  if (gTodayOverride) return *gTodayOverride;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

void SetTodayOverride(std::optional<CalendarDate> date) { gTodayOverride = date; }

}  // namespace verla
