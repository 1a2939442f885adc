/*
 * Edits the in-memory character grid and never draws anything itself. Text enters at the cursor
 * through PutText and PutChar, which call NewLine at the window's right edge, and that calls
 * ScrollWindowUp on its last row. The cursor is stored in absolute screen coordinates, while
 * MoveCursor takes positions relative to the window. Colour changes leave the generation count
 * alone, since they alter no cell until something is written.
 */
#include "console/screen.h"

#include <algorithm>
#include <string>

namespace verla::console {

void MarkChanged(Screen& s) { ++s.generation; }

void ResetScreen(Screen& s) {
  s.cells.fill(Cell{' ', kDefaultAttribute});
  s.window = TextWindow{};
  s.cursorColumn = 1;
  s.cursorRow = 1;
  s.attr = kDefaultAttribute;
  MarkChanged(s);
}

void ClearScreen(Screen& s) {
  for (int row = s.window.top; row <= s.window.bottom; ++row)
    for (int col = s.window.left; col <= s.window.right; ++col) s.At(col, row) = Cell{' ', s.attr};
  s.cursorColumn = s.window.left;
  s.cursorRow = s.window.top;
  MarkChanged(s);
}

void SetForeground(Screen& s, int foreground) {
  std::uint8_t a = static_cast<std::uint8_t>((s.attr & 0x70) | (foreground & 0x0F));
  // Bit 7 is the blink bit: foreground 20 on attribute 0x1F gives 0x10 | 0x04 | 0x80 = 0x94. A
  // foreground of 15 or less clears it.
  if (foreground > 0x0F) a |= 0x80;
  s.attr = a;
}

void SetBackground(Screen& s, int background) {
  s.attr = static_cast<std::uint8_t>((s.attr & 0x8F) | ((background << 4) & 0x70));
}

void SetAttribute(Screen& s, std::uint8_t attr) { s.attr = attr; }

void MoveCursor(Screen& s, int column, int row) {
  const int c = s.window.left + column - 1;
  const int r = s.window.top + row - 1;
  if (column < 1 || row < 1 || c > s.window.right || r > s.window.bottom) return;
  s.cursorColumn = c;
  s.cursorRow = r;
  MarkChanged(s);
}

int CursorColumnInWindow(const Screen& s) { return s.cursorColumn - s.window.left + 1; }

void ScrollWindowUp(Screen& s) {
  // Going from the top down, each row is read before it is overwritten.
  for (int row = s.window.top; row < s.window.bottom; ++row)
    for (int col = s.window.left; col <= s.window.right; ++col) s.At(col, row) = s.At(col, row + 1);
  for (int col = s.window.left; col <= s.window.right; ++col) s.At(col, s.window.bottom) = Cell{' ', s.attr};
  MarkChanged(s);
}

void NewLine(Screen& s) {
  s.cursorColumn = s.window.left;
  // Also catches a cursor already below the window and pulls it back to the last row.
  if (s.cursorRow >= s.window.bottom) {
    s.cursorRow = s.window.bottom;
    ScrollWindowUp(s);
  } else {
    ++s.cursorRow;
  }
  MarkChanged(s);
}

void PutChar(Screen& s, std::uint8_t ch) {
  s.At(s.cursorColumn, s.cursorRow) = Cell{ch, s.attr};
  // The wrap happens at once, so filling the window's bottom right cell scrolls it.
  if (s.cursorColumn >= s.window.right) {
    NewLine(s);
  } else {
    ++s.cursorColumn;
  }
  MarkChanged(s);
}

void PutText(Screen& s, std::string_view text) {
  for (char c : text) PutChar(s, static_cast<std::uint8_t>(c));
}

void SetWindow(Screen& s, TextWindow w) {
  w.left = std::clamp(w.left, 1, kColumns);
  // Uses the left edge just clamped, so left never exceeds right: 90 to 85 becomes 80 to 80.
  w.right = std::clamp(w.right, w.left, kColumns);
  w.top = std::clamp(w.top, 1, kRows);
  w.bottom = std::clamp(w.bottom, w.top, kRows);
  s.window = w;
  s.cursorColumn = w.left;
  s.cursorRow = w.top;
  MarkChanged(s);
}

void HideCursor(Screen& s) {
  s.cursor.start |= kCursorOffBit;
  MarkChanged(s);
}

void ShowCursor(Screen& s) {
  s.cursor.start &= static_cast<std::uint8_t>(~kCursorOffBit);
  MarkChanged(s);
}

bool CursorVisible(const Screen& s) { return (s.cursor.start & kCursorOffBit) == 0; }

std::string RowText(const Screen& s, int row, int from, int to) {
  std::string text;
  for (int col = from; col <= to; ++col) text.push_back(static_cast<char>(s.At(col, row).ch));
  return text;
}

}  // namespace verla::console
