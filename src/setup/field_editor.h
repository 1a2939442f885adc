#pragma once
// The one-line overwrite field of the setup form.
#include <cstdint>

#include "common/counted_string.h"

namespace verla {

// The working texts of the setup form.
using WorkingText = CountedString<255>;

// The largest field: the edit buffer's size.
inline constexpr int kEditBufferCells = 80;

// Edits text in a field of width cells at (column, row), white on blue,
// starting from text; F1 shows the help of helpTopic, F2 the About window,
// Enter or Esc ends the edit. On return text holds exactly width characters
// (code 0 in cells never typed into past the end of the starting text) and
// the colours are white on light grey. A width, row or column of 0 means
// 20, 1 and 1; a width above 80 is taken as 80. The field and the column
// past it must lie on the screen row.
void EditField(WorkingText& text, std::uint8_t width, std::uint8_t row, std::uint8_t column, std::uint8_t helpTopic);

}  // namespace verla
