#pragma once
// Turns the screen grid into the bytes that bring a terminal up to date: a
// pure function of what the terminal shows now (or nothing known) and what
// the grid holds. The grid stands at the terminal's top-left corner. Every
// cell goes out as the UTF-8 form of its CP437 glyph, so no byte of a cell is
// ever sent as a control code.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/screen.h"

namespace verla::terminal {

enum class ColorMode {
  kAnsi16,     // SGR 30-37, 90-97 foreground, 40-47 background
  kAnsi8,      // SGR 30-37 with bold for the bright foregrounds, 40-47
  kTrueColor,  // the VGA palette as 24-bit colour
};

// The colour mode a terminal announces through TERM and COLORTERM (either
// may be null).
ColorMode ChooseColorMode(const char* term, const char* colorterm);

// What the terminal shows: the cells, the cursor and whether it is visible.
struct Frame {
  std::array<console::Cell, console::kColumns * console::kRows> cells{};
  int cursorColumn = 1;
  int cursorRow = 1;
  bool cursorVisible = true;
};
Frame FrameOf(const console::Screen& screen);

// SGR sequence selecting a PC attribute (background x 16 + foreground; the
// blink bit is not shown).
std::string AttributeSgr(std::uint8_t attr, ColorMode mode);

// The bytes that turn the terminal from `previous` (nullptr: unknown, draw
// everything) into `current`. Only the first `columns` x `rows` cells are
// drawn (a terminal narrower than the grid). The output ends with the
// cursor on the grid's cursor and shown or hidden as the grid says.
std::string RenderFrame(const Frame* previous, const Frame& current, ColorMode mode,
                        int columns = console::kColumns, int rows = console::kRows);

}  // namespace verla::terminal
