#pragma once
// Dates as the board's log writes them (MM/DD/YY) and the weeks and months
// the history groups them into.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace verla::report {

struct Date {
  int year = 0;   // four digits
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  friend auto operator<=>(const Date&, const Date&) = default;
};

// "03/06/94" as a date. The board writes two-digit years: 80 to 99 are
// 1980 to 1999, 00 to 79 are 2000 to 2079. Anything else than two digits,
// "/", two digits, "/", two digits naming a real day gives nothing.
std::optional<Date> ParseLogDate(std::string_view text);

// Days since 1970-01-01 and back.
std::int64_t DayNumber(const Date& date);
Date DateOfDay(std::int64_t dayNumber);

// "1994-03-06".
std::string IsoText(const Date& date);

// The Monday that opens the week of the date (weeks run Monday to Sunday,
// as ISO 8601 counts them), and the ISO name of that week ("1994-W09").
Date WeekStart(const Date& date);
std::string IsoWeekName(const Date& date);
// The local date and time of a moment with its offset from UTC, as ISO 8601
// writes it: "2027-01-02T11:13:26+01:00" (an offset of part of a minute is
// cut to the whole minutes).
std::string IsoMomentText(std::int64_t unixSeconds, int utcOffsetSeconds);

// "1994-03".
std::string MonthName(const Date& date);

}  // namespace verla::report
