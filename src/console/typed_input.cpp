#include "console/typed_input.h"

#include <algorithm>
#include <cstdint>

#include "console/console.h"

namespace verla::console {

namespace {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kCtrlZ = 26;

// Takes the character before the cursor off the screen, across the start of
// a row the line has wrapped over.
void EraseBehindCursor() {
  Screen& s = TheScreen();
  const int width = s.window.right - s.window.left + 1;
  int column = s.cursorColumn - s.window.left + 1;
  int row = s.cursorRow - s.window.top + 1;
  if (column > 1) {
    --column;
  } else if (row > 1) {
    --row;
    column = width;
  } else {
    return;
  }
  GotoXY(column, row);
  WriteChar(' ');
  GotoXY(column, row);
}

}  // namespace

std::size_t ReadTypedLine(char* buffer, std::size_t capacity) {
  if (capacity < 2) return 0;
  const std::size_t longest = std::min(kTypedLineLength, capacity - 2);
  std::size_t length = 0;
  for (;;) {
    const int key = ReadKey();
    if (key == 0) {
      ReadKey();  // the scan code of a function or cursor key
      continue;
    }
    if (key == kEnter) {
      WriteLn();
      buffer[length++] = '\r';
      buffer[length++] = '\n';
      return length;
    }
    if (key == kCtrlZ) {
      Write("^Z");
      WriteLn();
      buffer[length++] = static_cast<char>(kCtrlZ);
      return length;
    }
    if (key == kBackspace) {
      if (length > 0) {
        --length;
        EraseBehindCursor();
      }
      continue;
    }
    if (length == longest) continue;
    buffer[length++] = static_cast<char>(key);
    WriteChar(static_cast<std::uint8_t>(key));
  }
}

}  // namespace verla::console
