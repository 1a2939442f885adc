#pragma once
// The file layer's bridge to the console: what the program writes to its own
// terminal, and what it reads from it, goes through the console instead of
// the terminal's descriptor. The program's entry sets both ends.
#include <cstddef>
#include <string_view>

namespace verla::file {

// Text written to standard output while that is a terminal, or to the
// program's own terminal opened by its name (such as /dev/tty; told apart by
// the isConsole of SetConsoleSource), goes to this sink instead (the
// console's screen), so it is drawn like everything else and no byte of it
// reaches the terminal as a control code.
using ConsoleSink = void (*)(std::string_view text);
void SetConsoleSink(ConsoleSink sink);

// A file opened for reading that is the program's own terminal (standard
// input, or a name such as /dev/tty) is read through this source instead of
// its descriptor: the console shows the keys as they are typed, and no key
// is taken from the terminal behind the console's back. The source fills
// buffer with the next bytes typed, at most capacity, and returns their
// number; a Ctrl-Z among them ends the terminal's input there, for the rest
// of the run. isConsole tells whether a descriptor is that terminal.
using ConsoleSource = std::size_t (*)(char* buffer, std::size_t capacity);
using ConsoleCheck = bool (*)(int fd);
void SetConsoleSource(ConsoleSource source, ConsoleCheck isConsole);

}  // namespace verla::file
