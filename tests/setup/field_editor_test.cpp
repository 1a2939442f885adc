/*
 * Types scripted keys into EditField and checks what the caller can see afterwards: the text
 * handed back, the cells on the screen, the cursor and the colour attribute. Most behaviour sits
 * in one table of cases run through a single loop, so a new key sequence is a new row there.
 * Separate tests cover a zero width, row and column, a width beyond the buffer, and the caller's
 * foreground. The keys have to be queued before EditField is called, since it reads them until
 * Enter or Esc ends the edit.
 */
#include "setup/field_editor.h"

#include <string>

#include "setup/setup_test_support.h"

namespace verla::testing {
namespace {

using namespace std::string_literals;

class EditFieldTest : public SetupFixture {};

struct EditCase {
  const char* name;
  std::string start;
  int width;
  std::string keys;
  // Exactly width characters, because the loop below indexes it cell by cell: a short default is
  // filled up with code 0, a long one cut. Rows with zeros need the s suffix, or the literal would
  // end at its first zero.
  std::string result;
  int cursorCell;  // edit position on return
};

TEST_F(EditFieldTest, KeySequences) {
  const EditCase cases[] = {
      {"typing over the default", "First Name", 15, "Bob" + kEnterKey, "Bobst Name\0\0\0\0\0"s, 4},
      {"enter at once", "0", 2, kEnterKey, "0\0"s, 1},
      {"default longer than the field", "ABCDEFGHIJ", 4, kEnterKey, "ABCD", 1},
      {"typing into the last cell", "ab", 3, "xyz" + kEnterKey, "xyz", 4},
      {"further characters replace the last cell", "ab", 3, "xyzQR" + kEnterKey, "xyR", 4},
      {"backspace on the first cell", "abc", 3, kBackspaceKey + kEnterKey, " bc", 1},
      {"backspace after the last cell", "abc", 3, "xyz" + kBackspaceKey + kEnterKey, "xy ", 3},
      {"backspace in the middle", "abc", 3, kRightKey + kRightKey + kBackspaceKey + kEnterKey, "a c", 2},
      {"left on the first cell", "abc", 3, kLeftKey + kEnterKey, "abc", 1},
      {"right stops on the last cell", "abc", 3, kRightKey + kRightKey + kRightKey + kEnterKey, "abc", 3},
      {"left after the last cell", "abc", 3, "xyz" + kLeftKey + kEnterKey, "xyz", 3},
      {"right after the last cell", "abc", 3, "xyz" + kRightKey + kEnterKey, "xyz", 3},
      {"right then type", "abc", 3, kRightKey + "Q" + kEnterKey, "aQc", 3},
      {"left then type", "abc", 3, "xy" + kLeftKey + "Q" + kEnterKey, "xQc", 3},
      {"esc keeps the edit", "abc", 3, "Z" + kEscKey, "Zbc", 2},
      {"cursor up and home do nothing", "abc", 3, kUpKey + kHomeKey + "Q" + kEnterKey, "Qbc", 2},
      {"control characters and 255 are stored", "abcd", 4, "\x01\x1a\xff" + kEnterKey,
       "\x01\x1a\xff"
       "d",
       4},
      {"typing past the default's end", "", 4, "ab" + kEnterKey, "ab\0\0"s, 3},
      {"F1 closed by a key, then a character", "abc", 3, kRightKey + kF1Key + "z" + "Q" + kEnterKey, "aQc", 3},
      {"F1 closed by a cursor key takes both codes", "abc", 3, kF1Key + kRightKey + "Q" + kEnterKey, "Qbc", 2},
      {"F2 closed by a function key", "abc", 3, kF2Key + kF1Key + "Q" + kEnterKey, "Qbc", 2},
  };
  constexpr int kRow = 10, kColumn = 32;
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    console::TextBackground(7);
    console::TextColor(15);
    // A failed EXPECT does not leave the loop, so keys one case left over would otherwise be typed
    // into the next.
    keys.keys.clear();
    keys.Type(c.keys);
    WorkingText text;
    text.Assign(c.start);
    EditField(text, static_cast<std::uint8_t>(c.width), kRow, kColumn, 4);
    EXPECT_EQ(std::string(text.View()), c.result);
    EXPECT_TRUE(keys.keys.empty());
    const auto& s = console::TheScreen();
    // The screen shows the result in white on blue, code 0 as it is.
    for (int p = 1; p <= c.width; ++p) {
      EXPECT_EQ(s.At(kColumn + p - 1, kRow), (console::Cell{static_cast<std::uint8_t>(c.result[p - 1]), 0x1F}))
          << "cell " << p;
    }
    // After the last cell is typed the position is width + 1: "xyz" in 3 cells gives 4, column 35,
    // one beyond the field.
    EXPECT_EQ(s.cursorColumn, kColumn + c.cursorCell - 1);
    EXPECT_EQ(s.cursorRow, kRow);
    // The caller's 15 on 7 is back, though the field itself was drawn as 0x1F.
    EXPECT_EQ(s.attr, 0x7F);
  }
}

TEST_F(EditFieldTest, ZeroWidthRowAndColumnMeanTwentyCellsAtTheTopLeft) {
  keys.Type(kEnterKey);
  WorkingText text;
  text.Assign("abc");
  EditField(text, 0, 0, 0, 1);
  EXPECT_EQ(std::string(text.View()), "abc" + std::string(17, '\0'));
  const auto& s = console::TheScreen();
  // Only the background is compared, as this test sets no foreground of its own.
  for (int col = 1; col <= 20; ++col) EXPECT_EQ(s.At(col, 1).attr & 0xF0, 0x10) << col;
  EXPECT_EQ(s.At(21, 1), (console::Cell{' ', 0x07}));
  EXPECT_EQ(s.cursorColumn, 1);
  EXPECT_EQ(s.cursorRow, 1);
}

TEST_F(EditFieldTest, NoFieldIsWiderThanTheEditBuffer) {
  keys.Type(kEnterKey);
  WorkingText text;
  text.Assign(std::string(100, 'w'));
  // The width of 200 is cut to 80, and so are the 100 letters.
  EditField(text, 200, 3, 1, 1);
  EXPECT_EQ(std::string(text.View()), std::string(80, 'w'));
}

TEST_F(EditFieldTest, TheForegroundIsTheCallers) {
  console::TextBackground(0);
  console::TextColor(14);
  keys.Type("x" + kEnterKey);
  WorkingText text;
  EditField(text, 2, 5, 10, 1);
  EXPECT_EQ(console::TheScreen().At(10, 5), (console::Cell{'x', 0x1E}));
  EXPECT_EQ(console::TheScreen().At(11, 5), (console::Cell{0, 0x1E}));
}

}  // namespace
}  // namespace verla::testing
