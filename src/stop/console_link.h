#pragma once
// The calls the layers below the console make up to it. The stop layer looks
// for Ctrl-Break during long work, and the file layer draws text bound for
// the program's own terminal on the screen and reads that terminal as the
// lines typed at the console, so that no byte reaches the terminal, and no
// key leaves it, behind the console's back. All of them go through this one
// interface, which the program's entry wires at start-up
// (run/program_console.h); until one is wired nothing goes up: PollBreak does
// nothing and a terminal opened as a file is read and written through its
// descriptor.
#include <cstddef>
#include <string_view>

namespace verla::stop {

class ConsoleLink {
 public:
  virtual ~ConsoleLink() = default;

  // A look at the keyboard for Ctrl-Break; when it was pressed the run ends
  // there with "^C" and exit code 255.
  virtual void PollForBreak() = 0;

  // Whether descriptor fd is the program's own terminal.
  virtual bool IsTheConsole(int fd) = 0;

  // Whether text written to the program's terminal is drawn on the screen
  // (ShowText) instead of sent to the descriptor.
  virtual bool DrawsText() = 0;
  virtual void ShowText(std::string_view text) = 0;

  // Whether the program's terminal, opened for reading, is read as the lines
  // typed at the console: ReadTyped fills buffer with the next bytes typed,
  // at most capacity, and returns their number (0: the input has ended).
  virtual bool ReadsTyped() = 0;
  virtual std::size_t ReadTyped(char* buffer, std::size_t capacity) = 0;
};

// nullptr: nothing wired (a fresh process).
void WireConsoleLink(ConsoleLink* link);
ConsoleLink* WiredConsoleLink();

}  // namespace verla::stop
