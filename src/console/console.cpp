#include "console/console.h"

#include <csignal>

#include "stop/stop.h"

namespace verla::console {

namespace {
Screen g_screen{};
Backend* g_backend = nullptr;
volatile std::sig_atomic_t g_break = 0;

void Changed() {
  if (g_backend != nullptr) g_backend->ScreenChanged(g_screen);
}
}  // namespace

Screen& TheScreen() { return g_screen; }
void SetBackend(Backend* backend) { g_backend = backend; }
Backend* CurrentBackend() { return g_backend; }

void RequestBreak() { g_break = 1; }
bool BreakRequested() { return g_break != 0; }
void ClearBreak() { g_break = 0; }

void CheckBreak() {
  if (g_break == 0) return;
  g_break = 0;
  if (g_backend != nullptr) g_backend->DiscardKeys();
  PutText(g_screen, "^C");
  NewLine(g_screen);
  Changed();
  stop::StopRun(255);
}

void ClrScr() {
  CheckBreak();
  ClearScreen(g_screen);
  Changed();
}
void TextColor(int foreground) { SetForeground(g_screen, foreground); }
void TextBackground(int background) { SetBackground(g_screen, background); }
void TextAttr(std::uint8_t attr) { SetAttribute(g_screen, attr); }
std::uint8_t CurrentAttr() { return g_screen.attr; }

void GotoXY(int column, int row) {
  MoveCursor(g_screen, column, row);
  Changed();
}
void Write(std::string_view text) {
  CheckBreak();
  PutText(g_screen, text);
  Changed();
}
void WriteChar(std::uint8_t ch) {
  CheckBreak();
  PutChar(g_screen, ch);
  Changed();
}
void WriteLn() {
  CheckBreak();
  NewLine(g_screen);
  Changed();
}
void WriteLn(std::string_view text) {
  Write(text);
  WriteLn();
}

int ReadKey() {
  for (;;) {
    CheckBreak();
    if (g_backend == nullptr) stop::StopRun(1);
    const int b = g_backend->ReadByte(g_screen);
    if (b >= 0) return b & 0xFF;
  }
}

void Pause(int milliseconds) {
  if (g_backend != nullptr) g_backend->Pause(g_screen, milliseconds);
}

void Flush() {
  if (g_backend != nullptr) g_backend->Flush(g_screen);
}

void HideCursor() {
  console::HideCursor(g_screen);
  Changed();
}
void ShowCursor() {
  console::ShowCursor(g_screen);
  Changed();
}

}  // namespace verla::console
