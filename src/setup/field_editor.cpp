/*
 * Runs one form field as a key loop over a fixed cell buffer that mirrors what stands on the
 * screen. Keys move the 1-based position p or overwrite a single cell, so the rest of the field
 * never shifts. The text is written back only after the loop, and Esc keeps the edits just as
 * Enter does.
 */
#include "setup/field_editor.h"

#include <algorithm>
#include <array>

#include "console/colours.h"
#include "console/console.h"
#include "setup/help_windows.h"

namespace verla {

namespace {
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kBackspace = 8;
constexpr int kDefaultWidth = 20;
}  // namespace

void EditField(WorkingText& text, std::uint8_t width8, std::uint8_t row8, std::uint8_t column8,
               std::uint8_t helpTopic) {
  const int width = std::min(width8 == 0 ? kDefaultWidth : int{width8}, kEditBufferCells);
  const int row = row8 == 0 ? 1 : row8;
  const int column = column8 == 0 ? 1 : column8;

  std::array<char, kEditBufferCells> buffer{};  // cell p is buffer[p - 1]
  const auto cellColumn = [&](int p) { return column + p - 1; };
  const auto within = [&](int p) { return std::clamp(p, 1, width); };
  const auto cell = [&](int p) -> char& { return buffer[static_cast<std::size_t>(p - 1)]; };

  console::TextBackground(console::kBlue);
  const std::string_view start = text.View();
  for (int p = 1; p <= width; ++p) {
    cell(p) = p <= static_cast<int>(start.size()) ? start[static_cast<std::size_t>(p - 1)] : '\0';
    console::GotoXY(cellColumn(p), row);
    console::WriteChar(static_cast<std::uint8_t>(cell(p)));
  }
  int p = 1;
  console::GotoXY(cellColumn(p), row);
  // Cleared only now, since start is a view of text and the loop above reads through it.
  text.Assign("");

  for (;;) {
    const int key = console::ReadKey();
    if (key == kEnter || key == kEsc) break;
    if (key == kBackspace) {
      // At the first cell p stays 1 and that cell is blanked; elsewhere the cell to the left is.
      p = within(p - 1);
      console::GotoXY(cellColumn(p), row);
      console::WriteChar(' ');
      cell(p) = ' ';
      console::GotoXY(cellColumn(p), row);
    } else if (key == 0) {
      switch (console::ReadKey()) {
        case console::kScanF1:
          ShowFieldHelp(helpTopic);
          break;
        case console::kScanF2:
          ShowAbout();
          break;
        case console::kScanLeft:
          p = within(p - 1);
          console::GotoXY(cellColumn(p), row);
          break;
        case console::kScanRight:
          p = within(p + 1);
          console::GotoXY(cellColumn(p), row);
          break;
        default:  // other function and cursor keys do nothing here
          break;
      }
    } else {
      // After the last cell is typed p stands at width + 1. In a field of 20 the next character is
      // pulled back from 21 to 20 and overwrites it.
      p = within(p);
      console::GotoXY(cellColumn(p), row);
      console::WriteChar(static_cast<std::uint8_t>(key));
      cell(p) = static_cast<char>(key);
      ++p;
      console::GotoXY(cellColumn(p), row);
    }
  }

  text.Assign(std::string_view(buffer.data(), static_cast<std::size_t>(width)));
  console::TextBackground(console::kLightGrey);
  console::TextColor(console::kWhite);
}

}  // namespace verla
