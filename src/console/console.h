#pragma once
// The program's console: one process-wide screen grid, the keyboard, and
// Ctrl-Break. Stages draw through these procedures; a backend (the real
// terminal, or a scripted one in tests) renders the grid and supplies keys.
#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace verla::console {

// PC scan codes of the keys the program acts on.
inline constexpr int kScanF1 = 59;
inline constexpr int kScanF2 = 60;
inline constexpr int kScanLeft = 75;
inline constexpr int kScanRight = 77;

class Backend {
 public:
  virtual ~Backend() = default;
  // The grid changed; the backend may render now or later (it keeps the
  // terminal at most a fraction of a second behind).
  virtual void ScreenChanged(const Screen&) {}
  // Bring the terminal up to date with the grid now.
  virtual void Flush(const Screen&) {}
  // Next byte of the PC keyboard stream, waiting for one: a character, or 0
  // followed (on the next call) by a scan code. Returns -1 when the wait was
  // interrupted by Ctrl-Break.
  virtual int ReadByte(const Screen&) = 0;
  virtual void DiscardKeys() {}
  // Long work looks at the keyboard (stop::PollBreak): take in what was
  // typed, so a Ctrl-C raises the break flag, and keep the terminal up to
  // date. Cheap when called often; the backend decides how often to look.
  virtual void Poll(const Screen&) {}
  // Wait a little while drawing an effect; keys typed meanwhile are kept.
  virtual void Pause(const Screen&, int /*milliseconds*/) {}
  // The run is over: leave the terminal as it was found. clearedScreen tells
  // whether the run ended on its final clear screen.
  virtual void Shutdown(const Screen&, bool /*clearedScreen*/) {}

  // Each console write and line end as the stages make them, just before the
  // grid takes it (the cursor stands where the text begins). A backend with
  // no screen prints its lines from these; the terminal draws the grid.
  virtual void TextWritten(const Screen&, std::string_view /*text*/) {}
  virtual void LineEnded(const Screen&) {}
  // The cursor was moved or the window cleared: what is written next does
  // not continue the text written before.
  virtual void TextInterrupted(const Screen&) {}
  // The "Runtime error" line of a stopped run, already drawn on the grid.
  // By default it is written on standard output too when that is not the
  // terminal (a pipe, a file), where the screen cannot show it.
  virtual void FailureLine(std::string_view line);
};

Screen& TheScreen();
// The backend in use; none means keys cannot be read (ReadKey stops the run).
// With a backend, long work's stop::PollBreak looks at its keyboard.
void SetBackend(Backend* backend);
Backend* CurrentBackend();

// Ctrl-Break: RequestBreak only raises a flag (safe in a signal handler);
// the next screen write or key read empties the key buffer, writes "^C" and
// a line end, and ends the run with exit code 255.
void RequestBreak();
bool BreakRequested();
void ClearBreak();
void CheckBreak();
// What stop::PollBreak does once a backend is set: a look at the keyboard,
// then CheckBreak.
void PollForBreak();

// Sends the failure line of a stopped run where the backend in use wants it
// (without a backend: as the default of Backend::FailureLine).
void WriteFailureLine(std::string_view line);

// The console procedures the stages use. Positions are within the current
// text window; colours as on the PC text screen.
void ClrScr();
void TextColor(int foreground);
void TextBackground(int background);
void TextAttr(std::uint8_t attr);
std::uint8_t CurrentAttr();
void GotoXY(int column, int row);
void Write(std::string_view text);
void WriteChar(std::uint8_t ch);
void WriteLn();
void WriteLn(std::string_view text);
int ReadKey();
void Pause(int milliseconds);
void Flush();

// What the stages write is the run's report, or a warning where a
// WarningLines lives: something the sysop should look at (a refused backup,
// a log kept although its deletion was asked for). The screen shows both
// alike; a backend without a screen may print the warnings alone (an
// unattended run told to be quiet).
class WarningLines {
 public:
  WarningLines();
  ~WarningLines();
  WarningLines(const WarningLines&) = delete;
  WarningLines& operator=(const WarningLines&) = delete;

 private:
  bool before_;
};
bool WritingWarning();

// Hardware cursor off and on, keeping its shape.
void HideCursor();
void ShowCursor();

}  // namespace verla::console
