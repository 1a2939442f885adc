#pragma once
// The terminal control sequences the program sends, named once. Every byte
// the program sends that is not a cell's glyph comes from here (or, for the
// line-drawing switch, from the terminal's own description).
#include <string>
#include <string_view>

namespace verla::terminal {

// Colours and attributes back to the terminal's own.
inline constexpr std::string_view kResetColours = "\x1b[0m";
// Cursor to the top left corner, then the whole screen erased (in the colours
// in force where the terminal erases in the background colour).
inline constexpr std::string_view kClear = "\x1b[H\x1b[2J";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
// Erase from the cursor to the end of its line; the cursor stays.
inline constexpr std::string_view kEraseToLineEnd = "\x1b[K";
// The terminal's own line-drawing set off (G0 back to ASCII).
inline constexpr std::string_view kAsciiCharset = "\x1b(B";

// What every way out sends: colours back to the terminal's own, cursor shown.
inline constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h";
// xterm's "meta sends escape" (private mode 1036): with it off, as Debian's
// xterm ships, Alt-1 arrives as the 8-bit byte 0xB1, which the locale reads as
// a typed plus-minus sign instead of the Alt key. While the program runs it saves
// the terminal's setting (XTSAVE) and turns it on, so Alt with a key arrives
// as Esc and the key; every way out and a suspend put the saved setting back
// (XTRESTORE), and a resume saves and turns it on again. Terminals that do
// not know the mode ignore all three, and nothing on the screen changes.
inline constexpr char kMetaSendsEscapeOn[] = "\x1b[?1036s\x1b[?1036h";
inline constexpr char kMetaSendsEscapeBack[] = "\x1b[?1036r";
// What a suspend sends: the reset, then the cursor to the first column of the
// last row (a row number past the last is taken as the last) and one line
// further, so the shell's notice comes below what the program showed.
inline constexpr char kSuspendSequence[] = "\x1b[0m\x1b[?25h\x1b[999;1H\r\n";
// The screen cleared in the terminal's own colours.
inline constexpr char kClearInOwnColours[] = "\x1b[0m\x1b[H\x1b[2J";

// Cursor to (column, row), both from 1.
inline void AppendCursorMove(std::string& out, int column, int row) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}
inline std::string CursorMove(int column, int row) {
  std::string out;
  AppendCursorMove(out, column, row);
  return out;
}
// Cursor `n` columns to the right on its line.
inline void AppendCursorForward(std::string& out, int n) {
  out += "\x1b[";
  if (n != 1) out += std::to_string(n);
  out += 'C';
}
// Erase `n` cells from the cursor on; the cursor stays.
inline void AppendEraseCharacters(std::string& out, int n) {
  out += "\x1b[";
  if (n != 1) out += std::to_string(n);
  out += 'X';
}

}  // namespace verla::terminal
