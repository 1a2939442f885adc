// Every run of the program that the end-to-end tests start takes the same
// date for today (form_driver.h: kTestToday), through the test program's
// VERLA_TEST_TODAY, set here before any test runs: no test depends on the
// real weekday, nor on a day that changes during a run.
#include "support/seams/fixed_today.h"

#include <cstdlib>
#include <string>

#include "e2e/form_driver.h"

namespace verla::e2e::acceptance {
namespace {

[[maybe_unused]] const bool kTodayFixed = [] {
  const std::string date =
      std::to_string(kTestToday.year) + "-" + std::to_string(kTestToday.month) + "-" + std::to_string(kTestToday.day);
  return setenv(kTestTodayVariable, date.c_str(), 1) == 0;
}();

}  // namespace
}  // namespace verla::e2e::acceptance
