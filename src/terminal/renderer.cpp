#include "terminal/renderer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "terminal/cp437.h"

namespace verla::terminal {

using console::Cell;
using console::kColumns;
using console::kRows;
using console::Screen;

namespace {

// The PC numbers its colours blue=1, red=4; ANSI red=1, blue=4.
int AnsiIndex(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

struct Rgb {
  int r, g, b;
};
constexpr Rgb kVga[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

constexpr int kMaxGap = 6;

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void MoveTo(std::string& out, int column, int row) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

bool IsIn(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const auto bar = list.find('|');
    if (list.substr(0, bar) == word) return true;
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
  return false;
}

}  // namespace

ColorMode ChooseColorMode(const char* term, const char* colorterm) {
  const std::string_view ct = colorterm != nullptr ? colorterm : "";
  if (ct == "truecolor" || ct == "24bit") return ColorMode::kTrueColor;
  const std::string_view t = term != nullptr ? term : "";
  // Terminals known to have only the eight colours (bold brightens).
  if (IsIn("linux|vt100|vt102|vt220|vt320|ansi|cons25|pcansi|sun|dumb", t)) return ColorMode::kAnsi8;
  return ColorMode::kAnsi16;
}

Frame FrameOf(const Screen& screen) {
  Frame f;
  f.cells = screen.cells;
  f.cursorColumn = screen.cursorColumn;
  f.cursorRow = screen.cursorRow;
  f.cursorVisible = CursorVisible(screen);
  return f;
}

std::string AttributeSgr(std::uint8_t attr, ColorMode mode) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  std::string out = "\x1b[0;";
  switch (mode) {
    case ColorMode::kAnsi16:
      AppendNumber(out, (fg & 8 ? 90 : 30) + AnsiIndex(fg & 7));
      out += ';';
      AppendNumber(out, 40 + AnsiIndex(bg));
      break;
    case ColorMode::kAnsi8:
      if (fg & 8) out += "1;";
      AppendNumber(out, 30 + AnsiIndex(fg & 7));
      out += ';';
      AppendNumber(out, 40 + AnsiIndex(bg));
      break;
    case ColorMode::kTrueColor: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "38;2;%d;%d;%d;48;2;%d;%d;%d", kVga[fg].r, kVga[fg].g, kVga[fg].b,
                    kVga[bg].r, kVga[bg].g, kVga[bg].b);
      out += buf;
      break;
    }
  }
  out += 'm';
  return out;
}

std::string RenderFrame(const Frame* previous, const Frame& current, ColorMode mode, int columns, int rows) {
  columns = std::clamp(columns, 0, kColumns);
  rows = std::clamp(rows, 0, kRows);
  std::string out;
  // The cursor stays out of sight while cells are drawn.
  const bool cursorWasVisible = previous == nullptr || previous->cursorVisible;
  bool drew = false;
  int attr = -1;                     // colours in force (-1: unknown)
  int atColumn = -1, atRow = -1;     // where the terminal's cursor is (-1: unknown)

  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
      const Cell& cell = current.cells[i];
      if (previous != nullptr && previous->cells[i] == cell) continue;
      if (!drew) {
        if (cursorWasVisible) out += "\x1b[?25l";
        drew = true;
      }
      // A short run of unchanged cells in the same colours is cheaper to
      // write again than to jump over.
      if (atRow == row && atColumn > 0 && atColumn < column && column - atColumn <= kMaxGap) {
        bool sameColours = true;
        for (int c = atColumn; c < column; ++c)
          if ((current.cells[static_cast<std::size_t>((row - 1) * kColumns + (c - 1))].attr & 0x7F) != attr)
            sameColours = false;
        if (sameColours) {
          for (int c = atColumn; c < column; ++c)
            AppendUtf8(out, Cp437ToUnicode(current.cells[static_cast<std::size_t>((row - 1) * kColumns + (c - 1))].ch));
          atColumn = column;
        }
      }
      if (atColumn != column || atRow != row) MoveTo(out, column, row);
      if (attr != (cell.attr & 0x7F)) {
        attr = cell.attr & 0x7F;
        out += AttributeSgr(static_cast<std::uint8_t>(attr), mode);
      }
      AppendUtf8(out, Cp437ToUnicode(cell.ch));
      // After the last column the terminal's cursor waits to wrap: place it
      // explicitly again before the next cell.
      atColumn = column < kColumns ? column + 1 : -1;
      atRow = row;
    }
  }

  const int cursorColumn = std::clamp(current.cursorColumn, 1, std::max(columns, 1));
  const int cursorRow = std::clamp(current.cursorRow, 1, std::max(rows, 1));
  const bool moved = previous == nullptr || previous->cursorColumn != current.cursorColumn ||
                     previous->cursorRow != current.cursorRow;
  if (drew || moved) MoveTo(out, cursorColumn, cursorRow);
  // After drawing the cursor is hidden; bring it to what the grid says.
  const bool terminalShows = drew ? false : (previous != nullptr && previous->cursorVisible);
  if (previous == nullptr || terminalShows != current.cursorVisible)
    out += current.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
  return out;
}

}  // namespace verla::terminal
