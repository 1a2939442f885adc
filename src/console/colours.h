#pragma once
// The sixteen colours of the PC text screen, by the numbers the console
// procedures take. A background takes 0 to 7; an attribute byte is
// background x 16 + foreground.
namespace verla::console {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;

// Background x 16 + foreground; a foreground of 16..31 is a blinking colour
// (the blink bit, 128, set with the colour 16 below it).
constexpr int MakeAttribute(int foreground, int background) {
  int attr = background * 16 + foreground;
  if (foreground >= 16 && foreground <= 31) attr += 112;
  return attr & 0xFF;
}

// Light grey on black: a fresh screen, and a window given no colours.
inline constexpr int kDefaultAttribute = MakeAttribute(kLightGrey, kBlack);
static_assert(kDefaultAttribute == 0x07);

}  // namespace verla::console
