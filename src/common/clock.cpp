#include "common/clock.h"

#include <ctime>

namespace verla {

// Today() is in today.cpp, which the tests replace.

WallTime Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return WallTime{static_cast<std::int64_t>(now), 0};
  return WallTime{static_cast<std::int64_t>(now), static_cast<int>(local.tm_gmtoff)};
}

}  // namespace verla
