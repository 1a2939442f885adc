#include "records/runtime_error.h"

#include <unistd.h>

#include <cstdio>

#include "console/console.h"
#include "stop/stop.h"

namespace verla {

std::string RuntimeErrorLine(int error, Location where) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", error,
                static_cast<unsigned>(where.segment), static_cast<unsigned>(where.offset));
  return line;
}

void RuntimeError(int error, Location where) {
  const std::string line = RuntimeErrorLine(error, where);
  auto& screen = console::TheScreen();
  console::PutText(screen, line);
  console::NewLine(screen);
  if (auto* backend = console::CurrentBackend()) backend->ScreenChanged(screen);
  // On the terminal the grid shows the line; when standard output goes
  // elsewhere (a pipe, a file) the line is written there as well.
  if (!isatty(STDOUT_FILENO)) {
    std::fputs(line.c_str(), stdout);
    std::fputs("\r\n", stdout);
    std::fflush(stdout);
  }
  stop::StopRun(error);
}

}  // namespace verla
