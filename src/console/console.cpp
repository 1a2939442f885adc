#include "console/console.h"

#include <csignal>

#include "stop/stop.h"

namespace verla::console {

namespace {
Screen gScreen{};
Backend* gConsoleBackend = nullptr;
volatile std::sig_atomic_t gBreakRequested = 0;

void Changed() {
  if (gConsoleBackend != nullptr) gConsoleBackend->ScreenChanged(gScreen);
}
}  // namespace

Screen& TheScreen() { return gScreen; }
void SetBackend(Backend* backend) { gConsoleBackend = backend; }
Backend* CurrentBackend() { return gConsoleBackend; }

void RequestBreak() { gBreakRequested = 1; }
bool BreakRequested() { return gBreakRequested != 0; }
void ClearBreak() { gBreakRequested = 0; }

void CheckBreak() {
  if (gBreakRequested == 0) return;
  gBreakRequested = 0;
  if (gConsoleBackend != nullptr) gConsoleBackend->DiscardKeys();
  PutText(gScreen, "^C");
  NewLine(gScreen);
  Changed();
  stop::StopRun(255);
}

void ClrScr() {
  CheckBreak();
  ClearScreen(gScreen);
  Changed();
}
void TextColor(int foreground) { SetForeground(gScreen, foreground); }
void TextBackground(int background) { SetBackground(gScreen, background); }
void TextAttr(std::uint8_t attr) { SetAttribute(gScreen, attr); }
std::uint8_t CurrentAttr() { return gScreen.attr; }

void GotoXY(int column, int row) {
  MoveCursor(gScreen, column, row);
  Changed();
}
void Write(std::string_view text) {
  CheckBreak();
  PutText(gScreen, text);
  Changed();
}
void WriteChar(std::uint8_t ch) {
  CheckBreak();
  PutChar(gScreen, ch);
  Changed();
}
void WriteLn() {
  CheckBreak();
  NewLine(gScreen);
  Changed();
}
void WriteLn(std::string_view text) {
  Write(text);
  WriteLn();
}

int ReadKey() {
  for (;;) {
    CheckBreak();
    if (gConsoleBackend == nullptr) stop::StopRun(1);
    const int b = gConsoleBackend->ReadByte(gScreen);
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
