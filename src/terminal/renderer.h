#pragma once
// Turns the screen grid into the bytes that bring a terminal up to date: a
// pure function of what the terminal shows now (or nothing known) and what
// the grid holds. The grid stands at the terminal's top-left corner. Every
// cell goes out as its glyph in the terminal's character set (see
// charset.h), so no byte of a cell is ever sent as a control code.
//
// Few bytes: only cells that look different are sent (a blank cell looks
// only of its background), the colours only when they change, runs of
// blanks as erase sequences where the terminal erases in the background
// colour, and the whole screen as one erase when that is shorter.
#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"
#include "terminal/charset.h"
#include "terminal/colour_mode.h"

namespace verla::terminal {

// What the terminal shows: the cells, the cursor and whether it is visible,
// and the PC attribute whose colours it has selected.
struct Frame {
  std::array<console::Cell, console::kColumns * console::kRows> cells{};
  int cursorColumn = 1;
  int cursorRow = 1;
  bool cursorVisible = true;
  int pen = -1;  // -1: not known
};
Frame FrameOf(const console::Screen& screen);

// How to talk to the terminal.
struct Output {
  ColorMode mode = ColorMode::kAnsi16;
  ColourScheme scheme = ColourScheme::kFaithful;
  const GlyphSet* glyphs = nullptr;  // nullptr: UTF-8
  bool backgroundErase = false;      // erasing fills in the background colour
  bool eraseCharacters = false;      // ECH is there
  int columns = console::kColumns;   // the terminal's size
  int rows = console::kRows;
};

struct Rendered {
  std::string bytes;
  Frame shown;  // what the terminal shows once the bytes are through
};

// The bytes that turn the terminal from `previous` (nullptr: unknown, the
// screen is cleared first) into `current`. Only the cells within the
// terminal's size are drawn (a terminal smaller than the grid). The output
// ends with the cursor on the grid's cursor and shown or hidden as the grid
// says, and the terminal's normal character set in force.
Rendered RenderFrame(const Frame* previous, const Frame& current, const Output& output);

// The same in a mode with UTF-8 glyphs and no erase sequences but the clear,
// giving the bytes only.
std::string RenderFrame(const Frame* previous, const Frame& current, ColorMode mode, int columns = console::kColumns,
                        int rows = console::kRows);

}  // namespace verla::terminal
