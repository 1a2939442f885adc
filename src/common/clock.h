#pragma once
// The calendar clock: today's local date with its day of the week, and the
// moment now with the local offset from UTC.
#include <cstdint>

namespace verla {

struct CalendarDate {
  int year;       // four digits
  int month;      // 1..12
  int day;        // 1..31
  int dayOfWeek;  // 0 = Sunday .. 6 = Saturday
};

CalendarDate Today();

// A moment: seconds since 1970-01-01 UTC and the local clock's offset from
// UTC at that moment (east positive).
struct WallTime {
  std::int64_t unixSeconds = 0;
  int utcOffsetSeconds = 0;
};

WallTime Now();

}  // namespace verla
