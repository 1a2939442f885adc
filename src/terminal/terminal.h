#pragma once
// The terminal backend: renders the screen grid on the controlling terminal
// and reads its keys as the PC keyboard gives them.

namespace verla::terminal {

// Opens the controlling terminal (/dev/tty), sets it up for the program,
// installs the signal handlers and makes it the console's backend. Returns
// false, after one line on standard error, when there is no terminal.
bool StartTerminal();

// Descriptors the terminal keeps open while the program runs: /dev/tty and
// the two ends of the pipe that wakes the key wait.
inline constexpr int kTerminalDescriptors = 3;

// Whether fd is the program's own terminal (the controlling terminal,
// opened any way): a log read from it is read as typed lines.
bool IsTheTerminal(int fd);

}  // namespace verla::terminal
