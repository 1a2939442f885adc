#pragma once
// The program's console as the layers below it reach it (stop/console_link.h):
// Ctrl-Break looked for at the console's keyboard and, in an interactive run,
// the program's own terminal, opened as a file, written on the screen and
// read as the lines typed there. The program's entry wires one at start-up.
#include <cstddef>
#include <string_view>

#include "stop/console_link.h"

namespace verla::run {

class ProgramConsole final : public stop::ConsoleLink {
 public:
  // throughTheScreen: the terminal read and written through the console (an
  // interactive run); otherwise only Ctrl-Break goes up (an unattended run).
  explicit ProgramConsole(bool throughTheScreen) : throughTheScreen_(throughTheScreen) {}

  void PollForBreak() override;
  bool IsTheConsole(int fd) override;
  bool DrawsText() override { return throughTheScreen_; }
  void ShowText(std::string_view text) override;
  bool ReadsTyped() override { return throughTheScreen_; }
  std::size_t ReadTyped(char* buffer, std::size_t capacity) override;

 private:
  bool throughTheScreen_;
};

}  // namespace verla::run
