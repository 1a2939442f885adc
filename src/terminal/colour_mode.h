#pragma once
// How the sixteen PC colours reach a terminal: the colour depth the terminal
// has (from its terminfo entry, COLORTERM, or the sysop's VERLA_COLORS and
// NO_COLOR), and for each PC attribute the terminal colours and attributes
// that show it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace verla::terminal {

enum class ColorMode {
  kTrueColor,   // the VGA palette as 24-bit colour
  k256,         // the fixed 6x6x6 cube and grey ramp of 256-colour terminals
  kAnsi16,      // SGR 30-37 and 90-97, backgrounds 40-47 (100-107 where needed)
  kAnsi8,       // SGR 30-37 with bold for the bright foregrounds, 40-47
  kMonochrome,  // no colour at all (NO_COLOR): bold and reverse video only
};

// What a terminal's terminfo entry says about it, as far as the program uses
// it. Everything is off for a terminal terminfo does not know.
struct TerminalCaps {
  bool known = false;             // terminfo has an entry for the terminal
  int colors = -1;                // `colors`, -1 when absent
  bool directColor = false;       // `RGB` or `Tc`: 24-bit colour
  bool backgroundErase = false;   // `bce`: erasing fills in the background colour
  bool eraseCharacters = false;   // `ech`
  bool cursorAddressing = false;  // `cup`: the cursor can be put on any cell
  // The line-drawing set: `smacs`/`rmacs` switch it in and out, `enacs`
  // makes it available once at start, `acsc` pairs each VT100 line-drawing
  // character with the one the terminal wants. Empty when the terminal has
  // none that the program can use.
  std::string lineDrawingOn, lineDrawingOff, lineDrawingEnable, acsc;
};

// Reads the terminfo entry of the terminal type `term` (null or empty: none).
TerminalCaps ReadTerminalCaps(const char* term);

// Which colours the PC attributes take. The faithful ones are the PC's own
// (as near as each mode has them): the form is white on light grey, which
// reads at 2.3:1. The high-contrast ones keep every area where and as it is
// and each pair the faithful colours draw at 7:1 or more (relative
// luminance, as WCAG measures it); a pair that falls short takes black or
// white text, whichever stands further from its background, and where
// neither reaches 7:1 the background moves to the nearest colour of the mode
// on which one does. The 16 and 8 colours are measured in xterm's palette;
// with no colour at all the terminal's own colours are drawn in either.
enum class ColourScheme { kFaithful, kHighContrast };

// VERLA_CONTRAST: `high` chooses the high-contrast colours; unset or any
// other value, the faithful ones.
ColourScheme ColourSchemeNamed(const char* verlaContrast);

// The settings that choose the mode; any of them may be null.
struct ColourSettings {
  const char* term = nullptr;
  const char* colorterm = nullptr;
  const char* verlaColors = nullptr;  // VERLA_COLORS: truecolor, 256, 16, 8 or none
  const char* noColor = nullptr;      // NO_COLOR: set and not empty means no colour
  const char* sty = nullptr;          // STY: set inside GNU screen
  const char* tmux = nullptr;         // TMUX: set inside tmux
};

// A mode's name as VERLA_COLORS spells it; nullopt for anything else.
std::optional<ColorMode> ColorModeNamed(std::string_view name);

// VERLA_COLORS first (the sysop's word for this program), then NO_COLOR, then
// what the terminal announces: COLORTERM truecolor or 24bit (not inside GNU
// screen, see the definition), terminfo's RGB or Tc, its `colors`. A terminal terminfo does not know is taken by its
// name as before: the eight-colour families by name, 16 colours otherwise.
ColorMode ChooseColorMode(const ColourSettings& settings, const TerminalCaps& caps);

// A terminal colour: kDefaultColour (the terminal's own), a palette index
// 0..255, or kDirectColour | 0xRRGGBB.
inline constexpr int kDefaultColour = -1;
inline constexpr int kDirectColour = 1 << 24;

// The terminal colours and attributes that show one PC attribute.
struct Look {
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool bold = false;
  bool reverse = false;
  friend bool operator==(const Look&, const Look&) = default;
};

// The look of a PC attribute (background x 16 + foreground; the blink bit is
// not shown) in a mode.
Look LookOf(std::uint8_t attr, ColorMode mode, ColourScheme scheme = ColourScheme::kFaithful);
// The palette index of the 256-colour cube or grey ramp nearest a PC colour.
int Nearest256(int pcColour);

// The SGR sequence that selects a look, from a reset ("ESC [ 0 ; ... m").
std::string LookSgr(const Look& look);

}  // namespace verla::terminal
