#include "common/clock.h"

#include <ctime>

namespace verla {

namespace {
std::optional<CalendarDate> g_override;
}

CalendarDate Today() {
  if (g_override) return *g_override;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

void SetTodayOverride(std::optional<CalendarDate> date) { g_override = date; }

}  // namespace verla
