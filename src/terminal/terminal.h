#pragma once
// The terminal backend: renders the screen grid on the controlling terminal
// and reads its keys as the PC keyboard gives them.

#include <cstddef>

namespace verla::terminal {

// Opens the controlling terminal (/dev/tty), sets it up for the program,
// installs the signal handlers and makes it the console's backend. Returns
// false, after one line on standard error, when there is no terminal.
bool StartTerminal();

// Whether the terminal TERM names can show the form. False, after one line on
// standard error that points at --batch, for a terminal that cannot put the
// cursor on a cell: TERM=dumb, or any type whose terminfo entry has no `cup`
// (a type terminfo does not know is taken to have it, as its colours are
// taken from its name).
bool TerminalCanShowTheForm();

// Descriptors the terminal keeps open while the program runs: /dev/tty and
// the two ends of the pipe that wakes the key wait.
inline constexpr int kTerminalDescriptors = 3;

// Whether fd is the program's own terminal (the controlling terminal,
// opened any way): a log read from it is read as typed lines.
bool IsTheTerminal(int fd);

// A line of a log typed at the terminal (console::ReadTypedLine). Ctrl-Z
// ends such a log, as it ends a file on the PC, so while one is typed the
// terminal's suspend character is a key like the others.
std::size_t ReadTypedLogLine(char* buffer, std::size_t capacity);

}  // namespace verla::terminal
