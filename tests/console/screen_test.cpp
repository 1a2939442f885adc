/*
 * Checks the screen model in memory: what writing, moving, scrolling and colour changes do to its
 * cells, cursor and attribute. The fixture resets one Screen before each test, and the steps
 * within a test build on the state left by those before. MoveCursor takes positions within the
 * window, while At, RowText and the cursor fields count from the corner of the whole screen.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

namespace verla::console {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetScreen(s); }
  Screen s;
};

TEST_F(ScreenTest, WritesInTheCurrentColoursAndAdvances) {
  SetBackground(s, 7);
  SetForeground(s, 15);
  MoveCursor(s, 4, 3);
  PutText(s, "Hi");
  // Background 7 in the high half and foreground 15 in the low half make 0x7F.
  EXPECT_EQ(s.At(4, 3), (Cell{'H', 0x7F}));
  EXPECT_EQ(s.At(5, 3), (Cell{'i', 0x7F}));
  EXPECT_EQ(s.cursorColumn, 6);
  EXPECT_EQ(s.cursorRow, 3);
}

TEST_F(ScreenTest, ColourChangesKeepTheOtherHalf) {
  struct Step {
    bool background;
    int value;
    std::uint8_t attr;
  };
  // Each step starts from the attribute the last one left. Foreground 18 keeps its low four bits,
  // 2, and sets the top bit: 0x82. Background 9 keeps its low three, 1, and leaves that top bit
  // alone: 0x92.
  const Step steps[] = {
      {false, 14, 0x0E}, {true, 1, 0x1E}, {false, 7, 0x17},      {true, 7, 0x77},
      {false, 15, 0x7F}, {true, 0, 0x0F}, {false, 16 + 2, 0x82}, {true, 9, 0x92},
  };
  for (const Step& st : steps) {
    if (st.background)
      SetBackground(s, st.value);
    else
      SetForeground(s, st.value);
    EXPECT_EQ(s.attr, st.attr) << (st.background ? "background " : "foreground ") << st.value;
  }
}

TEST_F(ScreenTest, EveryByteIsStoredAsACharacter) {
  MoveCursor(s, 1, 1);
  // The length is given because the text starts with a zero byte, which would otherwise end it.
  PutText(s, std::string("\0\a\b\n\r\x1b", 6));
  const char expected[] = {0, 7, 8, 10, 13, 27};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.At(i + 1, 1).ch, static_cast<std::uint8_t>(expected[i]));
  EXPECT_EQ(s.cursorRow, 1);
  EXPECT_EQ(s.cursorColumn, 7);
}

TEST_F(ScreenTest, WindowPositionsWrapAndScroll) {
  SetWindow(s, TextWindow{16, 6, 20, 8});  // 5 columns, 3 rows
  EXPECT_EQ(s.cursorColumn, 16);
  EXPECT_EQ(s.cursorRow, 6);
  SetAttribute(s, 0x2F);
  ClearScreen(s);
  EXPECT_EQ(s.At(16, 6), (Cell{' ', 0x2F}));
  EXPECT_EQ(s.At(20, 8), (Cell{' ', 0x2F}));
  EXPECT_EQ(s.At(15, 6), (Cell{' ', 0x07}));  // outside stays
  EXPECT_EQ(s.At(21, 8), (Cell{' ', 0x07}));

  MoveCursor(s, 2, 1);
  EXPECT_EQ(CursorColumnInWindow(s), 2);
  // Column 2 of a window that starts at column 16 is screen column 17.
  EXPECT_EQ(s.cursorColumn, 17);
  MoveCursor(s, 6, 1);  // outside the window: ignored
  EXPECT_EQ(s.cursorColumn, 17);
  MoveCursor(s, 1, 4);
  EXPECT_EQ(s.cursorRow, 6);

  MoveCursor(s, 1, 1);
  PutText(s, "abcdefg");  // wraps after 5 columns
  EXPECT_EQ(RowText(s, 6, 16, 20), "abcde");
  EXPECT_EQ(RowText(s, 7, 16, 17), "fg");
  MoveCursor(s, 1, 3);
  PutText(s, "xyz");
  NewLine(s);  // on the last row: the window scrolls
  EXPECT_EQ(RowText(s, 6, 16, 17), "fg");
  EXPECT_EQ(RowText(s, 7, 16, 18), "xyz");
  EXPECT_EQ(RowText(s, 8, 16, 20), "     ");
  EXPECT_EQ(s.At(16, 8).attr, 0x2F);
  EXPECT_EQ(s.cursorColumn, 16);
  EXPECT_EQ(s.cursorRow, 8);
  EXPECT_EQ(s.At(15, 6).ch, ' ');  // scrolling stays in the window
}

TEST_F(ScreenTest, LastCellOfTheScreenScrollsTheWholeScreen) {
  MoveCursor(s, 1, 1);
  PutText(s, "top");
  MoveCursor(s, 80, 25);
  // Filling the last cell moves the cursor on at once, so the scroll has already lifted the z to
  // row 24.
  PutChar(s, 'z');
  EXPECT_EQ(s.At(80, 24).ch, 'z');
  EXPECT_EQ(RowText(s, 25), std::string(80, ' '));
  EXPECT_EQ(s.cursorRow, 25);
  EXPECT_EQ(s.cursorColumn, 1);
  EXPECT_NE(RowText(s, 1, 1, 3), "top");
}

TEST_F(ScreenTest, CursorOffBitKeepsTheShape) {
  s.cursor = CursorShape{0x0B, 0x0C};
  HideCursor(s);
  EXPECT_FALSE(CursorVisible(s));
  // Hiding sets bit 0x20 of the first value, 0x0B to 0x2B; a second call must not flip it back.
  EXPECT_EQ(s.cursor, (CursorShape{0x2B, 0x0C}));
  HideCursor(s);
  EXPECT_EQ(s.cursor, (CursorShape{0x2B, 0x0C}));
  ShowCursor(s);
  EXPECT_TRUE(CursorVisible(s));
  EXPECT_EQ(s.cursor, (CursorShape{0x0B, 0x0C}));
}

}  // namespace
}  // namespace verla::console
