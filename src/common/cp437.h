#pragma once
// Code page 437, the PC's character set, and Unicode. One table serves the
// screen (every cell goes out as the glyph the PC shows for its byte), the
// keyboard (a typed character becomes the byte that shows it) and the board
// file (its UTF-8 text becomes the bytes the bulletin stores).
#include <cstdint>
#include <string>
#include <string_view>

namespace verla {

// The glyph the PC shows for a byte: the standard CP437 glyphs, including
// the symbols of 0x01..0x1F and 0x7F. Code 0 shows as a blank (a space).
char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte that shows a character, or -1 when CP437 has none. ASCII
// maps to itself (control codes included); the symbol glyphs of the control
// range map to their bytes 0x01..0x1F and 0x7F.
int UnicodeToCp437(char32_t ch);

// Appends the UTF-8 form of a code point (U+0000..U+10FFFF).
void AppendUtf8(std::string& out, char32_t ch);

// Code page 437 text in UTF-8, each byte as the glyph the PC shows for it.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace verla
