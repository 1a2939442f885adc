#pragma once
// The terminal control sequences the program sends, named once.
namespace verla::terminal {

// What every way out sends: colours back to the terminal's own, cursor shown.
inline constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h";

}  // namespace verla::terminal
