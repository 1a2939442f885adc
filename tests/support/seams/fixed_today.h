#pragma once
// The calendar clock as the tests link it (fixed_today.cpp, in place of the
// program's common/today.cpp): today's date is the one a test fixed, if any.
#include <optional>

#include "common/clock.h"

namespace verla {

// Tests fix the date; nullopt goes back to the real clock.
void SetTodayOverride(std::optional<CalendarDate> date);

// The test program that the end-to-end tests run (verla-test) fixes today's
// date from this variable, YYYY-MM-DD, when it is set to a valid date; the
// end-to-end tests set it for every run they start. The installed program
// never reads it.
inline constexpr const char kTestTodayVariable[] = "VERLA_TEST_TODAY";

}  // namespace verla
