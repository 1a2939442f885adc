#pragma once
// The calendar clock: today's local date with its day of the week.
namespace verla {

struct CalendarDate {
  int year;       // four digits
  int month;      // 1..12
  int day;        // 1..31
  int dayOfWeek;  // 0 = Sunday .. 6 = Saturday
};

CalendarDate Today();

}  // namespace verla
