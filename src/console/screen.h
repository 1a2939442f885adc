#pragma once
// The PC text screen held in memory: 80 x 25 cells, each a code-page-437
// character and a colour attribute (background x 16 + foreground), with the
// text window, cursor and current colours of the PC console. Everything the
// program shows is drawn here; the terminal backend only renders this grid.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/colours.h"

namespace verla::console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kDefaultAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Cursor shape as the video BIOS keeps it: start and end scan lines. Bit 5 of
// the start line switches the cursor off.
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};
inline constexpr std::uint8_t kCursorOffBit = 0x20;

// A text window in absolute screen coordinates, 1-based, inclusive.
struct TextWindow {
  int left = 1;
  int top = 1;
  int right = kColumns;
  int bottom = kRows;
  friend bool operator==(const TextWindow&, const TextWindow&) = default;
};

struct Screen {
  std::array<Cell, kColumns * kRows> cells{};
  TextWindow window{};
  int cursorColumn = 1;  // absolute
  int cursorRow = 1;     // absolute
  std::uint8_t attr = kDefaultAttribute;
  CursorShape cursor{};
  // Bumped on every change (MarkChanged), so a renderer can tell whether to
  // draw.
  std::uint64_t generation = 0;

  static std::size_t IndexOf(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  Cell& At(int column, int row) { return cells[IndexOf(column, row)]; }
  const Cell& At(int column, int row) const { return cells[IndexOf(column, row)]; }
};

// The whole screen blank in light grey on black, full window, cursor home.
void ResetScreen(Screen& s);

// Clear the current window to spaces in the current colours; cursor home.
void ClearScreen(Screen& s);
// Foreground 0..15 (16..31 blink), keeping the background.
void SetForeground(Screen& s, int foreground);
// Background 0..7, keeping the foreground.
void SetBackground(Screen& s, int background);
void SetAttribute(Screen& s, std::uint8_t attr);
// Cursor to (column, row) within the current window; a position outside
// the window is ignored, as on the PC console.
void MoveCursor(Screen& s, int column, int row);
int CursorColumnInWindow(const Screen& s);
// Write one character at the cursor in the current colours. Every byte is
// stored as it is (no byte is a control code here); past the window's last
// column the text wraps, past its last row the window scrolls up.
void PutChar(Screen& s, std::uint8_t ch);
void PutText(Screen& s, std::string_view text);
// Line end: cursor to the window's first column of the next row, scrolling
// the window up when the cursor is on its last row.
void NewLine(Screen& s);
// Make a window the current text window and home the cursor in it.
void SetWindow(Screen& s, TextWindow w);
void ScrollWindowUp(Screen& s);

// Every procedure that changes the grid calls this.
void MarkChanged(Screen& s);

void HideCursor(Screen& s);
void ShowCursor(Screen& s);
bool CursorVisible(const Screen& s);

// The characters of one row, columns from..to inclusive (handy in tests).
std::string RowText(const Screen& s, int row, int from = 1, int to = kColumns);

}  // namespace verla::console
