#pragma once
// The file layer's bridge to the console: what the program writes to its own
// terminal, and what it reads from it, goes through the console instead of
// the terminal's descriptor, by the console link the program's entry wires
// (stop/console_link.h).
//
// Text written to standard output while that is a terminal, or to the
// program's own terminal opened by its name (such as /dev/tty), is drawn on
// the console's screen, so no byte of it reaches the terminal as a control
// code. A file opened for reading that is the program's own terminal
// (standard input, or a name such as /dev/tty) is read as the lines typed at
// the console, and no key is taken from the terminal behind its back; a
// Ctrl-Z among them ends the terminal's input there, for the rest of the run.
namespace verla::file {

// A fresh process's state: the terminal's input not yet ended by a Ctrl-Z.
void ForgetConsoleInputEnd();

}  // namespace verla::file
