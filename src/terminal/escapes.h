#pragma once
// The terminal control sequences the program sends, named once.
namespace verla::terminal {

// What every way out sends: colours back to the terminal's own, cursor shown.
inline constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h";
// What a suspend sends: the reset, then the cursor to the first column of the
// last row (a row number past the last is taken as the last) and one line
// further, so the shell's notice comes below what the program showed.
inline constexpr char kSuspendSequence[] = "\x1b[0m\x1b[?25h\x1b[999;1H\r\n";

}  // namespace verla::terminal
