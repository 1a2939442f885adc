#include "records/runtime_error.h"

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
  // On the terminal the grid shows the line; where the screen cannot show it
  // the backend writes it out as well.
  console::WriteFailureLine(line);
  stop::StopRun(error);
}

}  // namespace verla
