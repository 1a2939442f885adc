#include "common/clock.h"

#include "common/clock_testing.h"

#include <ctime>

namespace verla {

// The date tests fixed, if any (see run/process_state.h).
std::optional<CalendarDate> gTodayOverride;

CalendarDate Today() {
  if (gTodayOverride) return *gTodayOverride;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

void SetTodayOverride(std::optional<CalendarDate> date) { gTodayOverride = date; }

}  // namespace verla
