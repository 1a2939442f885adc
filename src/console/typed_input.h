#pragma once
// Lines typed at the console, read as a file: what the program reads as
// standard input when that is its own terminal (an empty log path). As at
// the DOS prompt, the keys show at the cursor as they are typed: Enter ends
// a line, Backspace takes back the last character, Ctrl-Z ends the input
// (shown as ^Z); function and cursor keys are no part of a line, and a line
// holds at most kTypedLineLength characters (the keys past that are not
// taken). Ctrl-C is Ctrl-Break, as in every key read.
#include <cstddef>

namespace verla::console {

inline constexpr std::size_t kTypedLineLength = 127;

// Waits for the next line typed and puts its characters into buffer,
// followed by CR LF for Enter or by Ctrl-Z (26) when that ended it; returns
// the number of bytes put. buffer holds at least kTypedLineLength + 2 bytes
// (a smaller one shortens the line). The file layer's console source.
std::size_t ReadTypedLine(char* buffer, std::size_t capacity);

}  // namespace verla::console
