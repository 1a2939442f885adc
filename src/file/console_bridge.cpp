// The bridge between the file layer and the console: the program's own
// terminal, opened as a file, is read as the lines typed at the console and
// written as text drawn on its screen, through the wired console link.
#include "file/console_bridge.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "file/stream_input.h"
#include "stop/console_link.h"

namespace verla::file {

namespace {

constexpr char kCtrlZ = 26;

// A Ctrl-Z typed ends the terminal's input for the rest of the run.
bool gConsoleInputEnded = false;

stop::ConsoleLink* Link() { return stop::WiredConsoleLink(); }

}  // namespace

bool ReadsTheConsole(int fd) { return Link() != nullptr && Link()->ReadsTyped() && Link()->IsTheConsole(fd); }

bool WritesTheConsole(int fd) { return Link() != nullptr && Link()->DrawsText() && Link()->IsTheConsole(fd); }

std::size_t ReadTyped(void* data, std::size_t want) {
  if (gConsoleInputEnded || Link() == nullptr || !Link()->ReadsTyped()) return 0;
  char* text = static_cast<char*>(data);
  std::size_t n = std::min(Link()->ReadTyped(text, want), want);
  if (const void* z = std::memchr(text, kCtrlZ, n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(z) - text);
    gConsoleInputEnded = true;
  }
  if (n == 0) gConsoleInputEnded = true;
  return n;
}

// Text for the program's terminal goes to the screen, drawn like everything
// else, never as bytes of its own.
bool GoesToScreen(const FileState& f) {
  return Link() != nullptr && Link()->DrawsText() &&
         (f.writesConsole || (f.fd == STDOUT_FILENO && !f.ownsFd && isatty(STDOUT_FILENO)));
}

void SendToScreen(std::string_view text) { Link()->ShowText(text); }

void ForgetConsoleInputEnd() { gConsoleInputEnded = false; }

}  // namespace verla::file
