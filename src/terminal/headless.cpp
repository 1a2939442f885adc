#include "terminal/headless.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "stop/stop.h"
#include "terminal/cp437.h"
#include "terminal/terminal_signals.h"
#include "terminal/terminal_state.h"

namespace verla::terminal {

namespace {

// False when the bytes could not all be written.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;  // nobody reads the messages any more; the run goes on
    }
  }
  return true;
}

}  // namespace

std::string PlainLine(std::string_view cp437Text) {
  std::string out;
  out.reserve(cp437Text.size());  // one allocation for an ASCII line
  std::size_t kept = 0;           // length of out up to its last non-blank glyph
  for (const char ch : cp437Text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    const char32_t glyph = Cp437ToUnicode(byte);
    if (glyph >= 0x21 && glyph < 0x7F) {
      out += static_cast<char>(glyph);
    } else {
      AppendUtf8(out, glyph);
    }
    if (glyph != U' ') kept = out.size();
  }
  out.resize(kept);
  return out;
}

void HeadlessBackend::TextWritten(const console::Screen& screen, std::string_view text) {
  if (!inPiece_) {
    inPiece_ = true;
    isLine_ = screen.cursorColumn == screen.window.left;
  }
  isWarning_ = isWarning_ || console::WritingWarning();
  piece_.append(text);
}

void HeadlessBackend::LineEnded(const console::Screen& screen) {
  // A line end with nothing before it is an empty line when the cursor
  // stood at the first column.
  if (!inPiece_) {
    inPiece_ = true;
    isLine_ = screen.cursorColumn == screen.window.left;
  }
  isWarning_ = isWarning_ || console::WritingWarning();
  EndPiece();
}

void HeadlessBackend::TextInterrupted(const console::Screen&) { EndPiece(); }

void HeadlessBackend::EndPiece() {
  if (inPiece_ && isLine_ && (isWarning_ || !warningsOnly_)) PrintLine(piece_);
  piece_.clear();
  inPiece_ = false;
  isLine_ = false;
  isWarning_ = false;
}

void HeadlessBackend::PrintLine(std::string_view cp437Text) {
  std::string line = PlainLine(cp437Text);
  line += '\n';
  // The work goes on; the run's exit code tells that its report is missing.
  if (!WriteAll(linesFd_, line)) stop::NoteLostReport();
}

void HeadlessBackend::FailureLine(std::string_view line) {
  EndPiece();  // what the failed operation was doing comes first
  std::string out = PlainLine(line);
  out += '\n';
  WriteAll(failuresFd_, out);
}

int HeadlessBackend::ReadByte(const console::Screen&) { stop::StopRun(1); }

void HeadlessBackend::Shutdown(const console::Screen&, bool) { EndPiece(); }

namespace {
void ShutdownHeadless(bool clearedScreen) {
  if (auto* backend = console::CurrentBackend()) backend->Shutdown(console::TheScreen(), clearedScreen);
}
}  // namespace

HeadlessBackend& StartHeadless(int linesFd, int failuresFd) {
  delete gTerminal.headless;
  gTerminal.headless = new HeadlessBackend(linesFd, failuresFd);
  console::SetBackend(gTerminal.headless);
  InstallHeadlessSignalHandlers();
  stop::AddExitTask(&ShutdownHeadless);
  return *gTerminal.headless;
}

}  // namespace verla::terminal
