/*
 * Turns log dates and Unix times into calendar dates and ISO-style labels. Week arithmetic goes
 * from a date to a day count from 1970-01-01, shifts it and converts back, so month and year ends
 * need no special case. ParseLogDate is where dates are validated; the other functions take month
 * and day as given.
 */
#include "report/calendar.h"

#include <cstdio>

namespace verla::report {

namespace {

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; ParseLogDate tests it first.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The caller makes sure that two characters exist at this position.
bool TwoDigits(std::string_view text, std::size_t at, int& value) {
  const char a = text[at], b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  value = (a - '0') * 10 + (b - '0');
  return true;
}

// 0 Monday .. 6 Sunday.
int IsoWeekday(std::int64_t dayNumber) {
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((dayNumber % 7) + 7 + 3) % 7);
}

}  // namespace

std::optional<Date> ParseLogDate(std::string_view text) {
  if (text.size() != 8 || text[2] != '/' || text[5] != '/') return std::nullopt;
  int month = 0, day = 0, year = 0;
  if (!TwoDigits(text, 0, month) || !TwoDigits(text, 3, day) || !TwoDigits(text, 6, year)) return std::nullopt;
  // 80 to 99 become 1980 to 1999, 00 to 79 become 2000 to 2079. The full year is needed before the
  // day check, for 29 February.
  year += year >= 80 ? 1900 : 2000;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return Date{year, month, day};
}

// The civil-calendar conversions of H. Hinnant's date algorithms.
std::int64_t DayNumber(const Date& date) {
  // Years are counted from March, so a leap day comes last and January and February belong to the
  // year before.
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first to round down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (date.month + 9) % 12;
  // With March as 0, April has mp 1 and (153 + 2) / 5 = 31 days before it.
  const std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date DateOfDay(std::int64_t dayNumber) {
  const std::int64_t z = dayNumber + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365, which keeps the year within 0 to 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return Date{year, month, day};
}

std::string IsoText(const Date& date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buf;
}

Date WeekStart(const Date& date) {
  const std::int64_t n = DayNumber(date);
  return DateOfDay(n - IsoWeekday(n));
}

std::string IsoWeekName(const Date& date) {
  // The week belongs to the year of its Thursday.
  const std::int64_t thursday = DayNumber(WeekStart(date)) + 3;
  const Date t = DateOfDay(thursday);
  // 2021-01-01 is a Friday; its week's Thursday is 2020-12-31, 365 days after 1 January, so the
  // name is 2020-W53.
  const std::int64_t week = (thursday - DayNumber(Date{t.year, 1, 1})) / 7 + 1;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-W%02d", t.year, static_cast<int>(week));
  return buf;
}

std::string IsoMomentText(std::int64_t unixSeconds, int utcOffsetSeconds) {
  // Whole minutes of offset: ISO 8601 has no seconds in one.
  const int offsetMinutes = utcOffsetSeconds / 60;
  // The clock uses the same whole-minute offset as the printed suffix, so both describe one
  // instant.
  const std::int64_t local = unixSeconds + std::int64_t{offsetMinutes} * 60;
  std::int64_t day = local / 86400, second = local % 86400;
  // One second before 1970 at offset 0 gives day 0, second -1, which becomes day -1, second 86399.
  if (second < 0) {
    second += 86400;
    day -= 1;
  }
  const Date d = DateOfDay(day);
  // The sign is printed separately: -90 minutes gives -01:30.
  const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", d.year, d.month, d.day,
                static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60), static_cast<int>(second % 60),
                offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return buf;
}

std::string MonthName(const Date& date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", date.year, date.month);
  return buf;
}

}  // namespace verla::report
