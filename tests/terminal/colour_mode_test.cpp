#include "terminal/colour_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/contrast.h"
#include "terminal/linear_light.h"
#include "terminal/terminal_testing.h"

namespace verla::terminal {
namespace {

TEST(ColourMode, PcAttributesAsSgr) {
  const struct {
    std::uint8_t attr;
    ColorMode mode;
    const char* sgr;
  } cases[] = {
      {0x07, ColorMode::kAnsi16, "\x1b[0;37;40m"},   // light grey on black
      {0x01, ColorMode::kAnsi16, "\x1b[0;34;40m"},   // PC 1 is blue
      {0x04, ColorMode::kAnsi16, "\x1b[0;31;40m"},   // PC 4 is red
      {0x03, ColorMode::kAnsi16, "\x1b[0;36;40m"},   // PC 3 is cyan
      {0x06, ColorMode::kAnsi16, "\x1b[0;33;40m"},   // PC 6 is brown
      {0x05, ColorMode::kAnsi16, "\x1b[0;35;40m"},   // magenta stays
      {0x0E, ColorMode::kAnsi16, "\x1b[0;93;40m"},   // yellow
      {0x09, ColorMode::kAnsi16, "\x1b[0;94;40m"},   // light blue
      {0x18, ColorMode::kAnsi16, "\x1b[0;90;44m"},   // dark grey on blue
      {0x1F, ColorMode::kAnsi16, "\x1b[0;97;44m"},   // white on blue
      {0x4F, ColorMode::kAnsi16, "\x1b[0;97;41m"},   // white on red
      {0x60, ColorMode::kAnsi16, "\x1b[0;30;43m"},   // black on brown
      {0x3C, ColorMode::kAnsi16, "\x1b[0;91;46m"},   // light red on cyan
      {0x8F, ColorMode::kAnsi16, "\x1b[0;97;40m"},   // blink bit not shown
      {0x7F, ColorMode::kAnsi16, "\x1b[0;97;100m"},  // white on light grey: on dark grey
      {0x08, ColorMode::kAnsi16, "\x1b[0;37;40m"},   // dark grey on black: light grey
      {0x77, ColorMode::kAnsi16, "\x1b[0;37;47m"},   // the same on the PC stays the same
      {0x2F, ColorMode::kAnsi16, "\x1b[0;30;42m"},   // white on green: black, greens are light
      {0x27, ColorMode::kAnsi16, "\x1b[0;30;42m"},   // light grey too
      {0x3F, ColorMode::kAnsi16, "\x1b[0;30;46m"},   // on cyan and brown too
      {0x6F, ColorMode::kAnsi16, "\x1b[0;30;43m"},
      {0x2E, ColorMode::kAnsi16, "\x1b[0;93;42m"},   // yellow on green stays
      {0x1F, ColorMode::kAnsi16, "\x1b[0;97;44m"},   // white on blue stays
      {0x0F, ColorMode::kAnsi8, "\x1b[0;1;37;40m"},  // bright through bold
      {0x09, ColorMode::kAnsi8, "\x1b[0;1;34;40m"},
      {0x17, ColorMode::kAnsi8, "\x1b[0;37;44m"},
      {0x7F, ColorMode::kAnsi8, "\x1b[0;30;47m"},  // white on light grey: black on it
      {0x08, ColorMode::kAnsi8, "\x1b[0;37;40m"},  // dark grey on black: light grey
      {0x19, ColorMode::kAnsi8, "\x1b[0;37;44m"},  // light blue on blue
      {0x2A, ColorMode::kAnsi8, "\x1b[0;30;42m"},  // light green on green
      {0x2F, ColorMode::kAnsi8, "\x1b[0;30;42m"},  // white on green: black, greens are light
      {0x3F, ColorMode::kAnsi8, "\x1b[0;30;46m"},  // on cyan and brown too
      {0x6F, ColorMode::kAnsi8, "\x1b[0;30;43m"},
      {0x4F, ColorMode::kAnsi8, "\x1b[0;1;37;41m"},  // white on red keeps its bold
      {0x27, ColorMode::kAnsi8, "\x1b[0;30;42m"},    // light grey on green: black
      {0x67, ColorMode::kAnsi8, "\x1b[0;30;43m"},
      {0x7F, ColorMode::k256, "\x1b[0;38;5;231;48;5;248m"},
      {0x1F, ColorMode::k256, "\x1b[0;38;5;231;48;5;19m"},
      {0x2F, ColorMode::k256, "\x1b[0;38;5;231;48;5;34m"},
      {0x06, ColorMode::kTrueColor, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},  // brown, not yellow
      {0x1E, ColorMode::kTrueColor, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {0x70, ColorMode::kTrueColor, "\x1b[0;38;2;0;0;0;48;2;170;170;170m"},
      {0x07, ColorMode::kMonochrome, "\x1b[0m"},
      {0x0F, ColorMode::kMonochrome, "\x1b[0;1m"},
      {0x7F, ColorMode::kMonochrome, "\x1b[0;1;7m"},  // the form: reverse video
      {0x1F, ColorMode::kMonochrome, "\x1b[0;1m"},    // a field stands out of it
      {0x70, ColorMode::kMonochrome, "\x1b[0;7m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AttributeSgr(c.attr, c.mode), c.sgr)
        << "attr 0x" << std::hex << int{c.attr} << " mode " << static_cast<int>(c.mode);
}

// The sixteen PC colours in the 256-colour mode: the nearest entries of the
// fixed cube and grey ramp, never the themable 0..15.
TEST(ColourMode, NearestEntriesOfThe256ColourPalette) {
  const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(Nearest256(pc), expected[pc]) << "PC colour " << pc;
}

using testing::Contrast;
using testing::Rgb;

// Palettes the 16 ANSI colours really have: xterm's, VTE's Tango, Solarized
// dark (whose bright colours are greys), and kitty's and alacritty's as they
// ship (their greens and alacritty's blue are light).
struct Palette {
  const char* name;
  Rgb colours[16];
};
constexpr Palette kPalettes[] = {
    {"xterm",
     {{0, 0, 0},
      {205, 0, 0},
      {0, 205, 0},
      {205, 205, 0},
      {0, 0, 238},
      {205, 0, 205},
      {0, 205, 205},
      {229, 229, 229},
      {127, 127, 127},
      {255, 0, 0},
      {0, 255, 0},
      {255, 255, 0},
      {92, 92, 255},
      {255, 0, 255},
      {0, 255, 255},
      {255, 255, 255}}},
    {"Tango",
     {{46, 52, 54},
      {204, 0, 0},
      {78, 154, 6},
      {196, 160, 0},
      {52, 101, 164},
      {117, 80, 123},
      {6, 152, 154},
      {211, 215, 207},
      {85, 87, 83},
      {239, 41, 41},
      {138, 226, 52},
      {252, 233, 79},
      {114, 159, 207},
      {173, 127, 168},
      {52, 226, 226},
      {238, 238, 236}}},
    {"Solarized dark",
     {{7, 54, 66},
      {220, 50, 47},
      {133, 153, 0},
      {181, 137, 0},
      {38, 139, 210},
      {211, 54, 130},
      {42, 161, 152},
      {238, 232, 213},
      {0, 43, 54},
      {203, 75, 22},
      {88, 110, 117},
      {101, 123, 131},
      {131, 148, 150},
      {108, 113, 196},
      {147, 161, 161},
      {253, 246, 227}}},
    {"kitty",
     {{0, 0, 0},
      {204, 4, 3},
      {25, 203, 0},
      {206, 203, 0},
      {13, 115, 204},
      {203, 30, 209},
      {13, 205, 205},
      {221, 221, 221},
      {118, 118, 118},
      {242, 32, 31},
      {35, 253, 0},
      {255, 253, 0},
      {26, 143, 255},
      {253, 40, 255},
      {20, 255, 255},
      {255, 255, 255}}},
    {"alacritty",
     {{29, 31, 33},
      {204, 102, 102},
      {181, 189, 104},
      {240, 198, 116},
      {129, 162, 190},
      {178, 148, 187},
      {138, 190, 183},
      {197, 200, 198},
      {102, 102, 102},
      {213, 78, 83},
      {185, 202, 74},
      {231, 197, 71},
      {122, 166, 218},
      {195, 151, 216},
      {112, 192, 177},
      {234, 234, 234}}},
};

// The PC pairs the program draws text in: the form, its fields, the help
// windows, their shadow, the analysis heading and the spinner.
constexpr std::uint8_t kProgramPairs[] = {0x7F, 0x1F, 0x2F, 0x07, 0x0F, 0x0E};

// In 16 and 8 colours, whatever the palette, text the program draws never
// comes near its background's colour (bold not brightening in 8 colours):
// below 1.5:1 a text is close to invisible.
TEST(ColourMode, TheProgramsTextStaysReadableInEveryPalette) {
  for (ColorMode mode : {ColorMode::kAnsi16, ColorMode::kAnsi8})
    for (const Palette& p : kPalettes)
      for (std::uint8_t attr : kProgramPairs) {
        const Look look = LookOf(attr, mode);
        const double contrast = Contrast(p.colours[look.fg], p.colours[look.bg]);
        EXPECT_GE(contrast, 1.5) << p.name << " mode " << static_cast<int>(mode) << " attr 0x" << std::hex << int{attr};
      }
}

// Light grey and white text on green, cyan and brown (the help and About
// windows are white on green) read at 3:1 at least in 16 and 8 colours in
// each of the palettes, most of which draw those backgrounds light.
TEST(ColourMode, LightTextOnGreenCyanAndBrownReadsInEveryPalette) {
  for (ColorMode mode : {ColorMode::kAnsi16, ColorMode::kAnsi8})
    for (const Palette& p : kPalettes)
      for (int bg : {2, 3, 6})
        for (int fg : {7, 15}) {
          const Look look = LookOf(static_cast<std::uint8_t>(bg * 16 + fg), mode);
          EXPECT_GE(Contrast(p.colours[look.fg], p.colours[look.bg]), 3.0)
              << p.name << " mode " << static_cast<int>(mode) << " fg " << fg << " bg " << bg;
        }
}

// Every pair that differs on the PC stays apart in 16 and 8 colours: never
// the same terminal colour, nor light grey against white or black against
// dark grey, which many palettes make near-identical.
TEST(ColourMode, NoTextLandsOnItsOwnBackground) {
  auto group = [](int ansi) { return ansi == 15 ? 7 : ansi == 8 ? 0 : ansi; };
  for (ColorMode mode : {ColorMode::kAnsi16, ColorMode::kAnsi8})
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        if (fg == bg) continue;
        const Look look = LookOf(static_cast<std::uint8_t>(bg * 16 + fg), mode);
        // In 8 colours the bold that would brighten is not counted on.
        EXPECT_NE(group(look.fg), group(look.bg)) << "mode " << static_cast<int>(mode) << " fg " << fg << " bg " << bg;
      }
}

Rgb XtermShows(int colour) { return testing::XtermColour(colour, kDirectColour); }

constexpr ColorMode kColourModes[] = {ColorMode::kTrueColor, ColorMode::k256, ColorMode::kAnsi16, ColorMode::kAnsi8};

// The high-contrast colours: every PC pair, in every mode with colours,
// reads at 7:1 or more in xterm's palettes; in 8 colours whether or not bold
// brightens the text.
TEST(ColourMode, HighContrastPairsReachSevenToOne) {
  for (ColorMode mode : kColourModes)
    for (int attr = 0; attr < 128; ++attr) {
      const Look look = LookOf(static_cast<std::uint8_t>(attr), mode, ColourScheme::kHighContrast);
      ASSERT_NE(look.fg, kDefaultColour);
      ASSERT_NE(look.bg, kDefaultColour);
      EXPECT_FALSE(look.reverse);
      const Rgb bg = XtermShows(look.bg);
      EXPECT_GE(Contrast(XtermShows(look.fg), bg), 7.0)
          << "mode " << static_cast<int>(mode) << " attr 0x" << std::hex << attr;
      if (mode == ColorMode::kAnsi8 && look.bold) {
        EXPECT_GE(Contrast(XtermShows(look.fg + 8), bg), 7.0) << "bold drawn bright, attr 0x" << std::hex << attr;
      }
    }
}

// The high-contrast colours keep the screens as they are: the form, its
// fields, the windows and their shadow keep backgrounds of their own, near
// the faithful ones; a pair that reads at 7:1 already keeps its faithful
// colours; with no colour at all nothing changes. The form turns black on
// light grey and the windows black on green.
TEST(ColourMode, HighContrastKeepsTheAreasApart) {
  const struct {
    std::uint8_t attr;
    ColorMode mode;
    const char* sgr;
  } cases[] = {
      {0x7F, ColorMode::kTrueColor, "\x1b[0;38;2;0;0;0;48;2;170;170;170m"},
      {0x7F, ColorMode::k256, "\x1b[0;38;5;16;48;5;248m"},
      {0x7F, ColorMode::kAnsi16, "\x1b[0;30;47m"},  // not on the dark grey of the faithful 16
      {0x7F, ColorMode::kAnsi8, "\x1b[0;30;47m"},
      // White and black on VGA green reach 3.1 and 6.75:1: a green a little
      // lighter takes the black text.
      {0x2F, ColorMode::kTrueColor, "\x1b[0;38;2;0;0;0;48;2;15;175;15m"},
      {0x2F, ColorMode::k256, "\x1b[0;38;5;16;48;5;34m"},
      {0x2F, ColorMode::kAnsi16, "\x1b[0;30;42m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AttributeSgr(c.attr, c.mode, ColourScheme::kHighContrast), c.sgr)
        << "attr 0x" << std::hex << int{c.attr} << " mode " << static_cast<int>(c.mode);

  constexpr std::uint8_t kAreas[] = {0x7F, 0x1F, 0x2F, 0x07};  // form, field, window, shadow
  for (ColorMode mode : kColourModes) {
    for (std::size_t i = 0; i < std::size(kAreas); ++i)
      for (std::size_t j = i + 1; j < std::size(kAreas); ++j)
        EXPECT_NE(LookOf(kAreas[i], mode, ColourScheme::kHighContrast).bg,
                  LookOf(kAreas[j], mode, ColourScheme::kHighContrast).bg)
            << "mode " << static_cast<int>(mode) << " areas " << i << " and " << j;
    for (std::uint8_t attr : {std::uint8_t{0x1F}, std::uint8_t{0x07}, std::uint8_t{0x0F}, std::uint8_t{0x0E}})
      EXPECT_EQ(LookOf(attr, mode, ColourScheme::kHighContrast), LookOf(attr, mode))
          << "mode " << static_cast<int>(mode) << " attr 0x" << std::hex << int{attr};
  }
  for (int attr = 0; attr < 128; ++attr)
    EXPECT_EQ(LookOf(static_cast<std::uint8_t>(attr), ColorMode::kMonochrome, ColourScheme::kHighContrast),
              LookOf(static_cast<std::uint8_t>(attr), ColorMode::kMonochrome));

  EXPECT_EQ(ColourSchemeNamed("high"), ColourScheme::kHighContrast);
  for (const char* other : {static_cast<const char*>(nullptr), "", "HIGH", "low", "1"})
    EXPECT_EQ(ColourSchemeNamed(other), ColourScheme::kFaithful) << (other != nullptr ? other : "unset");
}

TEST(ColourMode, ChosenFromTheSettingsAndTheTerminal) {
  TerminalCaps xterm256;
  xterm256.known = true;
  xterm256.colors = 256;
  TerminalCaps direct = xterm256;
  direct.directColor = true;
  TerminalCaps linux8;
  linux8.known = true;
  linux8.colors = 8;
  TerminalCaps sixteen;
  sixteen.known = true;
  sixteen.colors = 16;
  TerminalCaps vt100;
  vt100.known = true;
  const TerminalCaps unknown;
  const struct {
    const char* name;
    ColourSettings settings;
    const TerminalCaps& caps;
    ColorMode mode;
  } cases[] = {
      {"256 colours from terminfo", {"xterm-256color", nullptr, nullptr, nullptr}, xterm256, ColorMode::k256},
      {"COLORTERM truecolor", {"xterm-256color", "truecolor", nullptr, nullptr}, xterm256, ColorMode::kTrueColor},
      {"COLORTERM 24bit", {"xterm-256color", "24bit", nullptr, nullptr}, xterm256, ColorMode::kTrueColor},
      {"COLORTERM other", {"xterm-256color", "yes", nullptr, nullptr}, xterm256, ColorMode::k256},
      {"RGB flag", {"xterm-direct", nullptr, nullptr, nullptr}, direct, ColorMode::kTrueColor},
      {"16 colours", {"xterm-16color", nullptr, nullptr, nullptr}, sixteen, ColorMode::kAnsi16},
      {"8 colours", {"linux", nullptr, nullptr, nullptr}, linux8, ColorMode::kAnsi8},
      {"no colours announced", {"vt100", nullptr, nullptr, nullptr}, vt100, ColorMode::kAnsi8},
      {"unknown to terminfo: linux by name", {"linux", nullptr, nullptr, nullptr}, unknown, ColorMode::kAnsi8},
      {"unknown to terminfo: other", {"weird", nullptr, nullptr, nullptr}, unknown, ColorMode::kAnsi16},
      {"no TERM at all", {nullptr, nullptr, nullptr, nullptr}, unknown, ColorMode::kAnsi16},
      {"NO_COLOR", {"xterm-256color", "truecolor", nullptr, "1"}, xterm256, ColorMode::kMonochrome},
      {"NO_COLOR empty counts as unset", {"xterm-256color", nullptr, nullptr, ""}, xterm256, ColorMode::k256},
      {"VERLA_COLORS 16", {"xterm-256color", "truecolor", "16", nullptr}, xterm256, ColorMode::kAnsi16},
      {"VERLA_COLORS 8", {"xterm-256color", nullptr, "8", nullptr}, xterm256, ColorMode::kAnsi8},
      {"VERLA_COLORS 256 over NO_COLOR", {"linux", nullptr, "256", "1"}, linux8, ColorMode::k256},
      {"VERLA_COLORS truecolor", {"linux", nullptr, "truecolor", nullptr}, linux8, ColorMode::kTrueColor},
      {"VERLA_COLORS none", {"xterm-256color", nullptr, "none", nullptr}, xterm256, ColorMode::kMonochrome},
      {"VERLA_COLORS unknown is ignored", {"xterm-256color", nullptr, "lots", nullptr}, xterm256, ColorMode::k256},
      // GNU screen passes on its outer terminal's COLORTERM but not 24-bit
      // colour: inside it terminfo tells.
      {"screen (STY) under COLORTERM truecolor",
       {.term = "screen", .colorterm = "truecolor", .sty = "4242.pts-1.host"},
       linux8,
       ColorMode::kAnsi8},
      {"screen-256color (STY) under COLORTERM 24bit",
       {.term = "screen-256color", .colorterm = "24bit", .sty = "4242.pts-1.host"},
       xterm256,
       ColorMode::k256},
      {"screen with an xterm TERM (STY)",
       {.term = "xterm-256color", .colorterm = "truecolor", .sty = "1.x"},
       xterm256,
       ColorMode::k256},
      {"screen by TERM alone (no STY over ssh)",
       {.term = "screen.xterm-256color", .colorterm = "truecolor"},
       xterm256,
       ColorMode::k256},
      {"screen with RGB in its terminfo",
       {.term = "screen", .colorterm = "truecolor", .sty = "1.x"},
       direct,
       ColorMode::kTrueColor},
      {"tmux names itself screen",
       {.term = "screen", .colorterm = "truecolor", .tmux = "/tmp/tmux-0/default,1,0"},
       linux8,
       ColorMode::kTrueColor},
      {"VERLA_COLORS inside screen",
       {.term = "screen", .colorterm = "truecolor", .verlaColors = "truecolor", .sty = "1.x"},
       linux8,
       ColorMode::kTrueColor},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseColorMode(c.settings, c.caps), c.mode) << c.name;
}

// The system's own terminfo entries, read through libtinfo.
TEST(ColourMode, TerminfoEntriesOfTheSystem) {
  const TerminalCaps xterm = ReadTerminalCaps("xterm-256color");
  EXPECT_TRUE(xterm.known);
  EXPECT_EQ(xterm.colors, 256);
  EXPECT_TRUE(xterm.backgroundErase);
  EXPECT_TRUE(xterm.eraseCharacters);
  EXPECT_EQ(xterm.lineDrawingOn, "\x1b(0");
  EXPECT_EQ(xterm.lineDrawingOff, "\x1b(B");
  EXPECT_NE(xterm.acsc.find("qq"), std::string::npos);
  EXPECT_TRUE(xterm.cursorAddressing);
  const TerminalCaps dumb = ReadTerminalCaps("dumb");
  EXPECT_TRUE(dumb.known);
  EXPECT_FALSE(dumb.cursorAddressing) << "a dumb terminal cannot move its cursor";
  EXPECT_EQ(ChooseColorMode({"xterm-256color", nullptr, nullptr, nullptr}, xterm), ColorMode::k256);

  const TerminalCaps linux = ReadTerminalCaps("linux");
  EXPECT_TRUE(linux.known);
  EXPECT_EQ(linux.colors, 8);
  EXPECT_TRUE(linux.backgroundErase);
  EXPECT_EQ(linux.lineDrawingOn, "\x0e");

  const TerminalCaps vt100 = ReadTerminalCaps("vt100");
  EXPECT_TRUE(vt100.known);
  EXPECT_EQ(vt100.lineDrawingOn, "\x0e") << "the padding is dropped";

  // Inside GNU screen started in a truecolor terminal.
  const ColourSettings inScreen{.term = "screen", .colorterm = "truecolor", .sty = "4242.pts-1.host"};
  EXPECT_EQ(ChooseColorMode(inScreen, ReadTerminalCaps("screen")), ColorMode::kAnsi8);
  const ColourSettings inScreen256{.term = "screen-256color", .colorterm = "truecolor", .sty = "4242.pts-1.host"};
  EXPECT_EQ(ChooseColorMode(inScreen256, ReadTerminalCaps("screen-256color")), ColorMode::k256);

  EXPECT_FALSE(ReadTerminalCaps("no-such-terminal").known);
  EXPECT_FALSE(ReadTerminalCaps("").known);
  EXPECT_FALSE(ReadTerminalCaps(nullptr).known);
}

// The program's table of the sRGB curve holds the curve's value at every
// channel value: the contrasts it judges are those the formula gives (to
// the last place or so, as one C library's pow may differ from another's).
TEST(ColourMode, TheLinearLightTableIsTheSrgbCurve) {
  for (int v = 0; v < 256; ++v) {
    const double s = v / 255.0;
    const double curve = s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(kLinearLight[v], curve, curve * 2.3e-16) << "channel value " << v;
  }
}

}  // namespace
}  // namespace verla::terminal
