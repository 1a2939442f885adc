#pragma once
// Colours as a terminal draws them and their contrast as WCAG measures it
// (relative luminance), for the tests that judge whether text reads.
#include <cmath>

namespace verla::testing {

struct Rgb {
  int r, g, b;
};

inline double Luminance(Rgb c) {
  auto f = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b);
}

// The ratio of the lighter colour's luminance to the darker's (1 to 21).
inline double Contrast(Rgb a, Rgb b) {
  const double x = Luminance(a) + 0.05, y = Luminance(b) + 0.05;
  return x > y ? x / y : y / x;
}

// xterm's sixteen colours as it ships them.
inline constexpr Rgb kXtermSixteen[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                          {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                          {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                          {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// A terminal colour as xterm draws it: `rgbFlag` | 0xRRGGBB as it is, a
// palette index as its sixteen, the 6x6x6 cube and the grey ramp have it.
inline Rgb XtermColour(int colour, int rgbFlag) {
  if ((colour & rgbFlag) != 0) return {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
  if (colour < 16) return kXtermSixteen[colour];
  if (colour >= 232) return {8 + 10 * (colour - 232), 8 + 10 * (colour - 232), 8 + 10 * (colour - 232)};
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  return {kLevels[(colour - 16) / 36], kLevels[((colour - 16) / 6) % 6], kLevels[(colour - 16) % 6]};
}

}  // namespace verla::testing
