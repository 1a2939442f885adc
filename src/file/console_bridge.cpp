// The bridge between the file layer and the console: the program's own
// terminal, opened as a file, is read as the lines typed at the console and
// written as text drawn on its screen.
#include "file/console_bridge.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "file/stream_input.h"

namespace verla::file {

namespace {

constexpr char kCtrlZ = 26;

ConsoleSource gConsoleSource = nullptr;
ConsoleCheck gIsConsole = nullptr;
bool gConsoleInputEnded = false;  // a Ctrl-Z was typed
ConsoleSink gConsoleSink = nullptr;

}  // namespace

bool ReadsTheConsole(int fd) { return gConsoleSource != nullptr && gIsConsole != nullptr && gIsConsole(fd); }

bool WritesTheConsole(int fd) { return gConsoleSink != nullptr && gIsConsole != nullptr && gIsConsole(fd); }

std::size_t ReadTyped(void* data, std::size_t want) {
  if (gConsoleInputEnded || gConsoleSource == nullptr) return 0;
  char* text = static_cast<char*>(data);
  std::size_t n = std::min(gConsoleSource(text, want), want);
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
  return gConsoleSink != nullptr &&
         (f.writesConsole || (f.fd == STDOUT_FILENO && !f.ownsFd && isatty(STDOUT_FILENO)));
}

void SendToScreen(std::string_view text) { gConsoleSink(text); }

void SetConsoleSink(ConsoleSink sink) { gConsoleSink = sink; }

void SetConsoleSource(ConsoleSource source, ConsoleCheck isConsole) {
  gConsoleSource = source;
  gIsConsole = isConsole;
  gConsoleInputEnded = false;
}

}  // namespace verla::file
