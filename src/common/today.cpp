// The program's calendar date. The tests link one of their own in place of
// this file, whose date a test can fix (top CMakeLists.txt:
// VERLA_REPLACED_BY_TESTS).
#include <ctime>

#include "common/clock.h"

namespace verla {

CalendarDate Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

}  // namespace verla
