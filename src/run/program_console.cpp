#include "run/program_console.h"

#include <cstdint>

#include "console/console.h"
#include "terminal/terminal.h"

namespace verla::run {

// Until the console has a keyboard (a backend) there is nothing to look at.
void ProgramConsole::PollForBreak() {
  if (console::CurrentBackend() != nullptr) console::PollForBreak();
}

bool ProgramConsole::IsTheConsole(int fd) { return terminal::IsTheTerminal(fd); }

// A bulletin written to standard output on the terminal appears on the
// screen, line by line, as it would on the PC.
void ProgramConsole::ShowText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      console::WriteLn();
      ++i;
    } else {
      console::WriteChar(static_cast<std::uint8_t>(text[i]));
    }
  }
}

// Ctrl-Z ends a log typed at the terminal, so there it is no suspend.
std::size_t ProgramConsole::ReadTyped(char* buffer, std::size_t capacity) {
  return terminal::ReadTypedLogLine(buffer, capacity);
}

}  // namespace verla::run
