#pragma once
// The terminal's character set, both ways. Under a UTF-8 locale every CP437
// byte goes out as the UTF-8 form of its glyph and typed UTF-8 comes back as
// CP437. Under any other locale the box, line and shade glyphs go out through
// the terminal's line-drawing set (DEC special graphics, switched in and out
// as its terminfo entry says), the other glyphs as the locale's character set
// has them or as a plain ASCII stand-in, and typed bytes are read in the
// locale's character set. No byte in 0x80..0x9F, which terminals take for C1
// controls, is ever sent outside UTF-8.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/colour_mode.h"

namespace verla::terminal {

// How one CP437 byte goes out: up to four bytes, sent in the line-drawing
// set or in the terminal's normal one.
struct Glyph {
  char bytes[4] = {};
  std::uint8_t length = 0;
  bool lineDrawing = false;
  std::string_view Text() const { return {bytes, length}; }
};

struct GlyphSet {
  std::array<Glyph, 256> glyphs{};
  // Empty unless some glyph uses the line-drawing set.
  std::string lineDrawingOn, lineDrawingOff, lineDrawingEnable;
};

// The LC_CTYPE codeset the environment (LC_ALL, LC_CTYPE, LANG) names, as
// the C library spells it ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"); the C
// locale's when the environment names no locale the system has.
std::string EnvironmentCodeset();
bool IsUtf8(std::string_view codeset);

// Every glyph as UTF-8.
const GlyphSet& Utf8Glyphs();
// The glyphs for a codeset (UTF-8 gives Utf8Glyphs) on a terminal whose
// line-drawing set `caps` describes.
GlyphSet GlyphsFor(std::string_view codeset, const TerminalCaps& caps);

// Typed bytes of 0x80..0xFF in a single-byte codeset: the CP437 byte each
// one stands for, or -1 when it stands for nothing CP437 has. `utf8` says
// the bytes are UTF-8 instead (the table is then unused).
struct KeyCharset {
  bool utf8 = true;
  std::array<std::int16_t, 128> high{};
};
KeyCharset KeyCharsetFor(std::string_view codeset);

}  // namespace verla::terminal
