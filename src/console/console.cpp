/*
 * Holds the program's one text screen and keeps it in step with the installed backend, if there is
 * one. Text output and clearing first act on a pending break, then tell the backend what is
 * coming, change the screen and report the change. A break is only a flag until one of these
 * calls, a key read or a poll reaches CheckBreak, which ends the run. Without a backend the screen
 * is still kept up to date, but a key read ends the run.
 */
#include "console/console.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "stop/stop.h"

namespace verla::console {

namespace {
Screen gScreen{};
Backend* gConsoleBackend = nullptr;
// Set from a signal handler and read by the threads that read files too:
// an atomic that takes no lock serves both.
std::atomic<int> gBreakRequested{0};
static_assert(std::atomic<int>::is_always_lock_free);
bool gWritingWarning = false;

void Changed() {
  if (gConsoleBackend != nullptr) gConsoleBackend->ScreenChanged(gScreen);
}

// Writes nothing when standard output is a terminal. The flush puts the line out at once, ahead of
// whatever ends the run.
void FailureLineOnStandardOutput(std::string_view line) {
  if (isatty(STDOUT_FILENO)) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}
}  // namespace

void Backend::FailureLine(std::string_view line) { FailureLineOnStandardOutput(line); }

void WriteFailureLine(std::string_view line) {
  if (gConsoleBackend != nullptr) {
    gConsoleBackend->FailureLine(line);
  } else {
    FailureLineOnStandardOutput(line);
  }
}

// The previous value is put back at the end, so an inner object leaves the flag set until the
// outer one goes.
WarningLines::WarningLines() : before_(gWritingWarning) { gWritingWarning = true; }
WarningLines::~WarningLines() { gWritingWarning = before_; }
bool WritingWarning() { return gWritingWarning; }

Screen& TheScreen() { return gScreen; }
void SetBackend(Backend* backend) { gConsoleBackend = backend; }
Backend* CurrentBackend() { return gConsoleBackend; }

// Only stores to the lock-free atomic, so a signal handler can call it; the screen work waits for
// CheckBreak.
void RequestBreak() { gBreakRequested = 1; }
bool BreakRequested() { return gBreakRequested != 0; }
void ClearBreak() { gBreakRequested = 0; }

void CheckBreak() {
  if (gBreakRequested == 0) return;
  // Cleared first, or a console call made while the run stops would come in here again.
  gBreakRequested = 0;
  if (gConsoleBackend != nullptr) gConsoleBackend->DiscardKeys();
  PutText(gScreen, "^C");
  NewLine(gScreen);
  Changed();
  stop::StopRun(255);
}

void PollForBreak() {
  // A break raised during the poll is acted on by the check right after it.
  if (gBreakRequested == 0 && gConsoleBackend != nullptr) gConsoleBackend->Poll(gScreen);
  CheckBreak();
}

void ClrScr() {
  CheckBreak();
  if (gConsoleBackend != nullptr) gConsoleBackend->TextInterrupted(gScreen);
  ClearScreen(gScreen);
  Changed();
}
void TextColor(int foreground) { SetForeground(gScreen, foreground); }
void TextBackground(int background) { SetBackground(gScreen, background); }
void TextAttr(std::uint8_t attr) { SetAttribute(gScreen, attr); }
std::uint8_t CurrentAttr() { return gScreen.attr; }

void GotoXY(int column, int row) {
  if (gConsoleBackend != nullptr) gConsoleBackend->TextInterrupted(gScreen);
  MoveCursor(gScreen, column, row);
  Changed();
}
void Write(std::string_view text) {
  CheckBreak();
  // Told before PutText, so the backend still sees the cursor where the text will start.
  if (gConsoleBackend != nullptr) gConsoleBackend->TextWritten(gScreen, text);
  PutText(gScreen, text);
  Changed();
}
void WriteChar(std::uint8_t ch) {
  CheckBreak();
  if (gConsoleBackend != nullptr) {
    const char c = static_cast<char>(ch);
    gConsoleBackend->TextWritten(gScreen, std::string_view(&c, 1));
  }
  PutChar(gScreen, ch);
  Changed();
}
void WriteLn() {
  CheckBreak();
  if (gConsoleBackend != nullptr) gConsoleBackend->LineEnded(gScreen);
  NewLine(gScreen);
  Changed();
}
void WriteLn(std::string_view text) {
  // Both calls check for a break, so one arriving between them stops the run before the line end.
  Write(text);
  WriteLn();
}

int ReadKey() {
  for (;;) {
    CheckBreak();
    if (gConsoleBackend == nullptr) stop::StopRun(1);
    const int b = gConsoleBackend->ReadByte(gScreen);
    // A negative result is no key: the loop checks for a break and reads again.
    if (b >= 0) return b & 0xFF;
  }
}

void Pause(int milliseconds) {
  if (gConsoleBackend != nullptr) gConsoleBackend->Pause(gScreen, milliseconds);
}

void Flush() {
  if (gConsoleBackend != nullptr) gConsoleBackend->Flush(gScreen);
}

void HideCursor() {
  console::HideCursor(gScreen);
  Changed();
}
void ShowCursor() {
  console::ShowCursor(gScreen);
  Changed();
}

}  // namespace verla::console
