#pragma once
// Test seam of the calendar clock.
#include <optional>

#include "common/clock.h"

namespace verla {

// Tests fix the date; nullopt goes back to the real clock.
void SetTodayOverride(std::optional<CalendarDate> date);

// In a build with the tests (VERLA_BUILD_TESTS, never an installed build),
// the program takes today's date from this variable, YYYY-MM-DD, when it is
// set to a valid date: the end-to-end tests set it for every run they start.
inline constexpr const char kTestTodayVariable[] = "VERLA_TEST_TODAY";

}  // namespace verla
