#pragma once
// The console without a screen, for unattended runs. What the stages write
// from the first column and end with a line end comes out as one plain line
// on a stream; whatever is drawn elsewhere on the screen (the spinner in the
// top right corner) shows nowhere. Lines are UTF-8: every byte appears as the
// glyph the PC screen shows for it (code 0 as a blank), so no byte written is
// a control code; blanks at the end of a line are left out.
#include <string>
#include <string_view>

#include "console/console.h"

namespace verla::terminal {

// One line of text as the console shows it, without the blanks at its end.
std::string PlainLine(std::string_view cp437Text);

class HeadlessBackend final : public console::Backend {
 public:
  // Lines go to linesFd, the "Runtime error" line to failuresFd.
  HeadlessBackend(int linesFd, int failuresFd) : linesFd_(linesFd), failuresFd_(failuresFd) {}

  void TextWritten(const console::Screen& screen, std::string_view text) override;
  void LineEnded(const console::Screen& screen) override;
  void TextInterrupted(const console::Screen& screen) override;
  void FailureLine(std::string_view line) override;
  // No key can be read without a terminal: the run stops (exit code 1).
  int ReadByte(const console::Screen& screen) override;
  // Text left standing at the first column without its line end (the
  // run stopped half way through it) is still printed.
  void Shutdown(const console::Screen& screen, bool clearedScreen) override;

  // Lines go to this stream from here on.
  void SetLinesFd(int fd) { linesFd_ = fd; }
  // From here on only the warnings are printed (console::WarningLines); the
  // lines of the report are left out.
  void PrintWarningsOnly() { warningsOnly_ = true; }
  // Writes a whole line on the lines stream at once.
  void PrintLine(std::string_view cp437Text);

 private:
  void EndPiece();

  int linesFd_;
  int failuresFd_;
  std::string piece_;       // the text written since the last line end or move
  bool inPiece_ = false;    // something was written since then
  bool isLine_ = false;     // and it began at the window's first column
  bool isWarning_ = false;  // and some of it was written as a warning
  bool warningsOnly_ = false;
};

// Makes a headless backend the console's backend: lines on linesFd, the
// failure line on failuresFd. Installs the signal handling of a run without a
// terminal (an ending signal still removes temporary files).
HeadlessBackend& StartHeadless(int linesFd, int failuresFd);

}  // namespace verla::terminal
