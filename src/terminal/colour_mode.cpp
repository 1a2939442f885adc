#include "terminal/colour_mode.h"

#include <algorithm>
#include <cstdlib>

#include "terminal/linear_light.h"

namespace verla::terminal {

namespace {

struct Rgb {
  int r, g, b;
};

// The PC's colours as the VGA shows them.
constexpr Rgb kVga[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// xterm's own eight colours, the usual reference for what ANSI 30-37 look like.
constexpr Rgb kXterm8[8] = {
    {0x00, 0x00, 0x00}, {0xCD, 0x00, 0x00}, {0x00, 0xCD, 0x00}, {0xCD, 0xCD, 0x00},
    {0x00, 0x00, 0xEE}, {0xCD, 0x00, 0xCD}, {0x00, 0xCD, 0xCD}, {0xE5, 0xE5, 0xE5},
};

// xterm's sixteen: the palette the high-contrast colours are measured in
// where the terminal's own palette is drawn (16 and 8 colours).
constexpr Rgb kXterm16[16] = {
    {0x00, 0x00, 0x00}, {0xCD, 0x00, 0x00}, {0x00, 0xCD, 0x00}, {0xCD, 0xCD, 0x00},
    {0x00, 0x00, 0xEE}, {0xCD, 0x00, 0xCD}, {0x00, 0xCD, 0xCD}, {0xE5, 0xE5, 0xE5},
    {0x7F, 0x7F, 0x7F}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x5C, 0x5C, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

// The PC numbers its colours blue=1, red=4; ANSI red=1, blue=4.
int AnsiIndex(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

constexpr int kCubeLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

Rgb Palette256(int index) {
  if (index >= 232) {
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  const int i = index - 16;
  return {kCubeLevels[i / 36], kCubeLevels[(i / 6) % 6], kCubeLevels[i % 6]};
}

// Relative luminance (WCAG), of channels 0-255.
double Luminance(const Rgb& c) {
  return 0.2126 * kLinearLight[c.r] + 0.7152 * kLinearLight[c.g] + 0.0722 * kLinearLight[c.b];
}

double Contrast(const Rgb& a, const Rgb& b) {
  const double x = Luminance(a) + 0.05, y = Luminance(b) + 0.05;
  return x > y ? x / y : y / x;
}

// Light grey or white text on green, cyan or brown (ANSI 42, 46, 43). The
// PC draws these backgrounds dark (white on its green is 3.1:1), but the
// common 16-colour palettes draw them light: xterm's green #00CD00, kitty's
// #19CB00, alacritty's #B5BD68, xterm's yellow #CDCD00. In the worst of
// xterm's, VTE's Tango, kitty's and alacritty's palettes white (97) stands at
// 1.7:1 on green and cyan and 1.3:1 on brown, light grey (37, or white in 8
// colours where bold does not brighten) at 1.0-1.2:1: the help and About
// windows (white on green) were all but blank. Black stays at 3.6:1 or more
// on each of them in every one of those palettes (Tango's dark green is the
// lowest), and is the text's colour there.
bool LightTextOnALightColour(int pcFg, int pcBg) { return (pcFg & 7) == 7 && (pcBg == 2 || pcBg == 3 || pcBg == 6); }

bool IsIn(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const auto bar = list.find('|');
    if (list.substr(0, bar) == word) return true;
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
  return false;
}

constexpr double kHighContrast = 7.0;

int Direct(const Rgb& c) { return kDirectColour | (c.r << 16) | (c.g << 8) | c.b; }

// What a terminal colour of a mode looks like (palette indices as xterm
// draws them).
Rgb Shown(int colour) {
  if ((colour & kDirectColour) != 0) return {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
  if (colour < 16) return kXterm16[colour];
  return Palette256(colour);
}

// The contrast a look's text has on its background, at its worst: in 8
// colours a bold text may or may not be drawn bright.
double LookContrast(const Look& look, ColorMode mode) {
  const Rgb bg = Shown(look.bg);
  double c = Contrast(Shown(look.fg), bg);
  if (mode == ColorMode::kAnsi8 && look.bold) c = std::min(c, Contrast(Shown(look.fg + 8), bg));
  return c;
}

// Black and white text as a mode draws them.
struct Extremes {
  int black, white;
};
Extremes ExtremesOf(ColorMode mode) {
  switch (mode) {
    case ColorMode::kTrueColor:
      return {Direct({0, 0, 0}), Direct({0xFF, 0xFF, 0xFF})};
    case ColorMode::k256:
      return {16, 231};
    case ColorMode::kAnsi16:
      return {0, 15};
    default:
      return {0, 7};  // 8 colours: light grey is their white
  }
}

// Black or white text, whichever stands further from the background.
int StrongerText(int bg, ColorMode mode) {
  const Extremes e = ExtremesOf(mode);
  const Rgb back = Shown(bg);
  return Contrast(Shown(e.black), back) >= Contrast(Shown(e.white), back) ? e.black : e.white;
}

long Distance(const Rgb& a, const Rgb& b) {
  return static_cast<long>(a.r - b.r) * (a.r - b.r) + static_cast<long>(a.g - b.g) * (a.g - b.g) +
         static_cast<long>(a.b - b.b) * (a.b - b.b);
}

// The background nearest the PC colour `pcBg` on which black or white text
// reaches the high contrast. In 24-bit colour: the VGA colour taken a step at
// a time towards white or towards black, whichever gets there in fewer
// steps. With a palette: its entry nearest the VGA colour (of the 256
// colours, only the fixed cube and grey ramp).
int HighContrastBackground(int pcBg, ColorMode mode) {
  auto enough = [mode](int candidate) {
    return Contrast(Shown(StrongerText(candidate, mode)), Shown(candidate)) >= kHighContrast;
  };
  const Rgb want = kVga[pcBg];
  if (mode == ColorMode::kTrueColor) {
    constexpr int kSteps = 64;
    for (int step = 1; step <= kSteps; ++step) {
      auto blend = [&](int v, int to) { return v + (to - v) * step / kSteps; };
      const int lighter = Direct({blend(want.r, 0xFF), blend(want.g, 0xFF), blend(want.b, 0xFF)});
      if (enough(lighter)) return lighter;
      const int darker = Direct({blend(want.r, 0), blend(want.g, 0), blend(want.b, 0)});
      if (enough(darker)) return darker;
    }
    return Direct({0, 0, 0});
  }
  const int first = mode == ColorMode::k256 ? 16 : 0;
  const int last = mode == ColorMode::k256 ? 255 : mode == ColorMode::kAnsi16 ? 15 : 7;
  int best = -1;
  for (int i = first; i <= last; ++i)
    if (enough(i) && (best < 0 || Distance(Shown(i), want) < Distance(Shown(best), want))) best = i;
  return best;
}

// The faithful look of a pair with the PC background `pcBg`, brought up to
// the high contrast.
Look HighContrastLook(Look look, ColorMode mode, int pcBg) {
  if (mode == ColorMode::kMonochrome || LookContrast(look, mode) >= kHighContrast) return look;
  look.bold = false;
  look.fg = StrongerText(look.bg, mode);
  if (LookContrast(look, mode) >= kHighContrast) return look;
  look.bg = HighContrastBackground(pcBg, mode);
  look.fg = StrongerText(look.bg, mode);
  return look;
}

}  // namespace

ColourScheme ColourSchemeNamed(const char* verlaContrast) {
  return verlaContrast != nullptr && std::string_view(verlaContrast) == "high" ? ColourScheme::kHighContrast
                                                                               : ColourScheme::kFaithful;
}

std::optional<ColorMode> ColorModeNamed(std::string_view name) {
  if (name == "truecolor" || name == "24bit") return ColorMode::kTrueColor;
  if (name == "256") return ColorMode::k256;
  if (name == "16") return ColorMode::kAnsi16;
  if (name == "8") return ColorMode::kAnsi8;
  if (name == "none") return ColorMode::kMonochrome;
  return std::nullopt;
}

ColorMode ChooseColorMode(const ColourSettings& settings, const TerminalCaps& caps) {
  if (settings.verlaColors != nullptr)
    if (const auto forced = ColorModeNamed(settings.verlaColors)) return *forced;
  if (settings.noColor != nullptr && *settings.noColor != '\0') return ColorMode::kMonochrome;
  const std::string_view ct = settings.colorterm != nullptr ? settings.colorterm : "";
  // GNU screen 4 passes on the COLORTERM of the terminal it was started in
  // (kitty, alacritty and the VTE terminals set it to truecolor) but drops
  // 24-bit colour itself, which left the form with no colour at all. Inside
  // screen (STY is set, or TERM names screen and there is no tmux, whose
  // TERM may be screen too) its terminfo entry alone tells: 256 colours for
  // screen-256color, eight for screen.
  const std::string_view t = settings.term != nullptr ? settings.term : "";
  const bool insideScreen = settings.sty != nullptr || (t.substr(0, 6) == "screen" && settings.tmux == nullptr);
  if ((ct == "truecolor" || ct == "24bit") && !insideScreen) return ColorMode::kTrueColor;
  if (caps.known) {
    if (caps.directColor) return ColorMode::kTrueColor;
    if (caps.colors >= 256) return ColorMode::k256;
    if (caps.colors >= 16) return ColorMode::kAnsi16;
    // Eight colours, and the terminals without any (vt100, dumb): SGR 30-37
    // is the most they may understand.
    return ColorMode::kAnsi8;
  }
  // Terminals known to have only the eight colours (bold brightens).
  if (IsIn("linux|vt100|vt102|vt220|vt320|ansi|cons25|pcansi|sun|dumb", t)) return ColorMode::kAnsi8;
  return ColorMode::kAnsi16;
}

int Nearest256(int pcColour) {
  const Rgb want = kVga[pcColour & 0x0F];
  int best = 16;
  long bestDistance = -1;
  // Only the cube and the grey ramp: entries 0..15 follow the user's theme.
  for (int i = 16; i < 256; ++i) {
    const Rgb c = Palette256(i);
    const long d = static_cast<long>(c.r - want.r) * (c.r - want.r) + static_cast<long>(c.g - want.g) * (c.g - want.g) +
                   static_cast<long>(c.b - want.b) * (c.b - want.b);
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

Look LookOf(std::uint8_t attr, ColorMode mode, ColourScheme scheme) {
  if (scheme == ColourScheme::kHighContrast) return HighContrastLook(LookOf(attr, mode), mode, (attr >> 4) & 0x07);
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  Look look;
  switch (mode) {
    case ColorMode::kTrueColor: {
      const Rgb f = kVga[fg], b = kVga[bg];
      look.fg = kDirectColour | (f.r << 16) | (f.g << 8) | f.b;
      look.bg = kDirectColour | (b.r << 16) | (b.g << 8) | b.b;
      break;
    }
    case ColorMode::k256:
      look.fg = Nearest256(fg);
      look.bg = Nearest256(bg);
      break;
    case ColorMode::kAnsi16:
      look.fg = AnsiIndex(fg & 7) + (fg & 8);
      look.bg = AnsiIndex(bg);
      // Light grey (37/47) and white (97) are near-identical in most
      // 16-colour palettes (xterm #E5E5E5 and #FFFFFF, kitty #DDDDDD,
      // Solarized base2 and base3), black (40) and dark grey (90) in many
      // dark ones (Tango #2E3436 and #555753, Solarized base02 and base03).
      // A text that differs from its background on the PC must not land on
      // one of those pairs. White on light grey keeps its white and takes the
      // nearest grey that stays apart from it, dark grey (100), as its
      // background; dark grey on black takes the nearest lighter grey, light
      // grey, as its foreground.
      if (fg == 15 && bg == 7) look.bg = 8;
      if (fg == 8 && bg == 0) look.fg = 7;
      if (LightTextOnALightColour(fg, bg)) look.fg = 0;
      break;
    case ColorMode::kAnsi8:
      look.fg = AnsiIndex(fg & 7);
      look.bg = AnsiIndex(bg);
      look.bold = (fg & 8) != 0;
      // Many terminals (VTE, alacritty, kitty as shipped) draw bold in the
      // same colour, so a bright colour on its own dim one (white on light
      // grey, dark grey on black) would draw text in its background there.
      // It takes black or light grey instead, whichever stands further from
      // the background.
      if ((fg & 8) != 0 && (fg & 7) == bg) {
        const Rgb back = kXterm8[look.bg];
        look.fg = Contrast(kXterm8[0], back) >= Contrast(kXterm8[7], back) ? 0 : 7;
        look.bold = false;
      }
      // Bright white on green, cyan or brown (ANSI yellow) is, without a
      // bold that brightens, light grey on a colour the common palettes
      // draw light (see LightTextOnALightColour); light grey is the same.
      if (LightTextOnALightColour(fg, bg)) {
        look.fg = 0;
        look.bold = false;
      }
      break;
    case ColorMode::kMonochrome:
      // The terminal's own colours. Bright text is bold and the PC's light
      // grey background, the form's, is reverse video, so the fields (white
      // on blue), the windows and their shadows still stand apart from the
      // form around them.
      look.bold = (fg & 8) != 0;
      look.reverse = bg == 7;
      break;
  }
  return look;
}

std::string LookSgr(const Look& look) {
  std::string out = "\x1b[0";
  if (look.bold) out += ";1";
  if (look.reverse) out += ";7";
  auto colour = [&out](int c, int base, int brightBase, const char* extended) {
    if (c == kDefaultColour) return;
    out += ';';
    if ((c & kDirectColour) != 0) {
      out += extended;
      out += ";2;";
      out += std::to_string((c >> 16) & 0xFF) + ';' + std::to_string((c >> 8) & 0xFF) + ';' + std::to_string(c & 0xFF);
    } else if (c < 8) {
      out += std::to_string(base + c);
    } else if (c < 16) {
      out += std::to_string(brightBase + c - 8);
    } else {
      out += extended;
      out += ";5;";
      out += std::to_string(c);
    }
  };
  colour(look.fg, 30, 90, "38");
  colour(look.bg, 40, 100, "48");
  out += 'm';
  return out;
}

}  // namespace verla::terminal
