// verla-test: the program's own entry linked with the tests' seams
// (tests/support/seams), the program that the tests start. Today's date comes
// from VERLA_TEST_TODAY=YYYY-MM-DD when it is set to a valid date, so the
// tests that run the program never depend on the real weekday nor on a day
// that changes during a run; the terminal's notes and render pace come from
// the variables of support/seams/sent_notes.cpp.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "run/run_sequence.h"
#include "support/seams/fixed_today.h"

namespace {

std::optional<verla::CalendarDate> DateFrom(const char* text) {
  int year = 0, month = 0, day = 0;
  char rest = 0;
  if (text == nullptr || std::sscanf(text, "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3) return std::nullopt;
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_hour = 12;
  const std::time_t noon = timegm(&date);
  std::tm back{};
  if (noon == -1 || gmtime_r(&noon, &back) == nullptr || back.tm_mday != day || back.tm_mon != month - 1)
    return std::nullopt;
  return verla::CalendarDate{year, month, day, back.tm_wday};
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<verla::CalendarDate> date = DateFrom(std::getenv(verla::kTestTodayVariable)))
    verla::SetTodayOverride(*date);
  return verla::run::Main(argc, argv);
}
