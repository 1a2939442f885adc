/*
 * Checks that text gives its number only when everything after the leading spaces is an optional
 * sign and decimal digits, or hexadecimal ones after a dollar sign; "7 " gives 0, not 7.
 */
#include "common/text_to_integer.h"

#include <gtest/gtest.h>

namespace verla {
namespace {

struct Case {
  const char* text;
  std::int32_t value;
};

TEST(TextToInteger, SkipsSpacesTakesSignDecimalOrDollarHexElseZero) {
  const Case cases[] = {
      {"7", 7},      {"12", 12}, {"  42", 42}, {"+5", 5}, {"-3", -3}, {"$A", 10},       {"$a", 10}, {"$ff", 255},
      {"-$10", -16}, {"", 0},    {" ", 0},     {"x", 0},  {"7x", 0},  {"7 ", 0},        {"+", 0},   {"-", 0},
      {"$", 0},      {"$g", 0},  {"1a", 0},    {"0", 0},  {"- 1", 0}, {"32768", 32768},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInteger(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace verla
