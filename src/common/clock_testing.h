#pragma once
// Test seam of the calendar clock.
#include <optional>

#include "common/clock.h"

namespace verla {

// Tests fix the date; nullopt goes back to the real clock.
void SetTodayOverride(std::optional<CalendarDate> date);

}  // namespace verla
