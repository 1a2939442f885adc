#include <fcntl.h>

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "terminal/terminal.h"
#include "file/file_ops.h"
#include "run/run_sequence.h"

namespace verla::run {

namespace {
// A bulletin written to standard output on the terminal appears on the
// screen, line by line, as it would on the PC.
void WriteToScreen(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      console::WriteLn();
      ++i;
    } else {
      console::WriteChar(static_cast<std::uint8_t>(text[i]));
    }
  }
}

// A standard stream closed by whoever started us must not be taken by the
// terminal's descriptor: an empty path would then read or write the terminal
// behind the screen's back.
void KeepStandardStreamsApart() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}
}  // namespace

int Main() {
  KeepStandardStreamsApart();
  if (!terminal::StartTerminal()) return 1;
  file::SetConsoleSink(&WriteToScreen);
  RunSequence();
}

}  // namespace verla::run
