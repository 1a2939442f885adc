/*
 * Tests framed windows drawn over a screen: opening, closing, the growing effect and writing
 * inside. Most tests own a Screen and a WindowKit and pass both to each call; the kit remembers
 * what a window covered, so closing can put it back, last opened first. Tests start from a
 * patterned screen, so a cell that is wrongly changed or restored differs from the expected copy.
 * The last test uses the shared console instead, where a scripted backend counts pauses and
 * flushes and holds typed keys.
 */
#include "console/window_kit.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/screen_compare.h"
#include "support/test_support.h"

namespace verla::console {
namespace {

using testing::ExpectSameScreen;

// A screen where every cell differs from its neighbours, so a cell put back
// in the wrong place shows.
Screen PatternedScreen() {
  Screen s;
  ResetScreen(s);
  // Attributes run from 0x30 to 0x6F. This lets the growth test find a window by its attribute
  // 0x2F alone, and lets a shadow's 0x07 stand out from the cells around it.
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kColumns; ++col)
      s.At(col, row) = Cell{static_cast<std::uint8_t>('!' + (col * 7 + row * 3) % 90),
                            static_cast<std::uint8_t>(0x30 + (col + row) % 0x40)};  // never 0x2F or 7
  s.cursorColumn = 40;
  s.cursorRow = 20;
  s.attr = 0x1F;
  return s;
}

// The size includes the frame. With top 5 and left 15, a 10 x 55 window ends at row 5 + 10 - 1 =
// 14 and column 15 + 55 - 1 = 69, and its interior is 8 x 53.
WindowLayout HelpLike(int height, int width) {
  WindowLayout w;
  w.top = 5;
  w.left = 15;
  w.height = height;
  w.width = width;
  w.textAttribute = 0x2F;
  w.frameAttribute = 0x2F;
  w.frameStyle = 3;
  w.shadowAttribute = 0x07;
  w.shadowKind = 1;
  w.openingEffect = 1;
  return w;
}

TEST(MakeAttribute, BackgroundTimesSixteenPlusForegroundWithBlink) {
  // Foregrounds from 16 up carry blink in bit 0x80: 20 is 16 + 4 and gives 0x84, while 31 on 7
  // gives 0x80 + 0x70 + 0x0F = 0xFF.
  struct Case {
    int fg, bg, attr;
  } const cases[] = {{15, 2, 0x2F}, {7, 0, 0x07}, {0, 7, 0x70}, {16, 1, 0x90}, {31, 7, 0xFF}, {20, 0, 0x84}};
  for (const Case& c : cases) EXPECT_EQ(MakeAttribute(c.fg, c.bg), c.attr) << c.fg << "," << c.bg;
}

TEST(InitWindows, BlanksTheScreenLightGreyAndKeepsTheCursor) {
  Screen s = PatternedScreen();
  // A small window is set first, so that blanking just the current text window would leave
  // patterned cells behind and fail the loop below.
  s.window = TextWindow{10, 10, 20, 20};
  WindowKit kit;
  InitWindows(kit, s);
  for (const Cell& c : s.cells) ASSERT_EQ(c, (Cell{' ', 0x07}));
  EXPECT_EQ(s.window, TextWindow{});
  EXPECT_EQ(s.attr, 0x07);
  EXPECT_EQ(s.cursorColumn, 40);
  EXPECT_EQ(s.cursorRow, 20);
  // The stack holds one entry although no window has been opened yet.
  ASSERT_EQ(kit.stack.size(), 1u);
}

TEST(OpenWindow, DrawsFrameInteriorAndShadowAndTakesTheInteriorAsTextWindow) {
  const Screen before = PatternedScreen();
  Screen s = before;
  WindowKit kit;
  OpenWindow(kit, s, HelpLike(10, 55));
  // Frame rows 5..14, columns 15..69.
  EXPECT_EQ(s.At(15, 5), (Cell{213, 0x2F}));
  EXPECT_EQ(s.At(69, 5), (Cell{184, 0x2F}));
  EXPECT_EQ(s.At(15, 14), (Cell{212, 0x2F}));
  EXPECT_EQ(s.At(69, 14), (Cell{190, 0x2F}));
  for (int col = 16; col <= 68; ++col) {
    EXPECT_EQ(s.At(col, 5), (Cell{205, 0x2F})) << col;
    EXPECT_EQ(s.At(col, 14), (Cell{205, 0x2F})) << col;
  }
  for (int row = 6; row <= 13; ++row) {
    EXPECT_EQ(s.At(15, row), (Cell{179, 0x2F})) << row;
    EXPECT_EQ(s.At(69, row), (Cell{179, 0x2F})) << row;
    for (int col = 16; col <= 68; ++col) ASSERT_EQ(s.At(col, row), (Cell{' ', 0x2F})) << col << "," << row;
  }
  // Shadow: columns 13 and 14 from row 6 to row 15, and row 15 from column
  // 13 to 67, keep their characters in attribute 7.
  for (int row = 6; row <= 15; ++row)
    for (int col : {13, 14}) EXPECT_EQ(s.At(col, row), (Cell{before.At(col, row).ch, 0x07})) << col << "," << row;
  for (int col = 13; col <= 67; ++col) EXPECT_EQ(s.At(col, 15), (Cell{before.At(col, 15).ch, 0x07})) << col;
  // Just outside the shadow nothing changed.
  EXPECT_EQ(s.At(13, 5), before.At(13, 5));
  // The shadow row stops at column 67, two short of the frame's right edge at 69, because the
  // shadow is the frame's outline moved two columns left and one row down.
  EXPECT_EQ(s.At(68, 15), before.At(68, 15));
  EXPECT_EQ(s.At(70, 10), before.At(70, 10));
  EXPECT_EQ(s.At(20, 16), before.At(20, 16));

  // The text window is the area inside the frame, in screen positions, and the cursor starts at
  // its top left cell.
  EXPECT_EQ(s.window, (TextWindow{16, 6, 68, 13}));
  EXPECT_EQ(s.attr, 0x2F);
  EXPECT_EQ(s.cursorColumn, 16);
  EXPECT_EQ(s.cursorRow, 6);
}

TEST(CloseWindow, PutsBackEveryCoveredCellTheCursorAndTheWindowBelow) {
  const Screen before = PatternedScreen();
  Screen s = before;
  WindowKit kit;
  OpenWindow(kit, s, HelpLike(8, 50));
  const Screen withFirst = s;
  WindowLayout second = HelpLike(6, 30);
  // The second window covers rows 9 to 14 and columns 30 to 59, while the first ends at row 12. It
  // thus lies over the first one's interior, frame and shadow and over bare screen, and closing it
  // must restore all of these.
  second.top = 9;
  second.left = 30;
  second.textAttribute = 0x4E;
  OpenWindow(kit, s, second);
  WriteInWindow(kit, s, 1, 1, "over the first window");

  CloseWindow(kit, s);
  ExpectSameScreen(s, withFirst);
  CloseWindow(kit, s);
  // The whole screen is the text window again, in attribute 7.
  Screen expected = before;
  expected.window = TextWindow{};
  expected.attr = 0x07;
  ExpectSameScreen(s, expected);
  // Closing with no window open must change nothing, rather than take an entry from an empty
  // stack.
  CloseWindow(kit, s);  // nothing left to close
  ExpectSameScreen(s, expected);
}

TEST(CloseWindow, RestoresAWindowWhoseShadowFallsOffTheScreen) {
  const Screen before = PatternedScreen();
  Screen s = before;
  WindowKit kit;
  WindowLayout w = HelpLike(6, 20);
  // The frame fills rows 20 to 25 and columns 1 to 20, so the whole shadow falls outside the
  // screen. Neither drawing nor restoring may touch cells there.
  w.top = 20;
  w.left = 1;  // shadow columns -1 and 0, shadow row 26
  OpenWindow(kit, s, w);
  EXPECT_EQ(s.At(1, 20), (Cell{213, 0x2F}));
  EXPECT_EQ(s.At(20, 25), (Cell{190, 0x2F}));
  CloseWindow(kit, s);
  Screen expected = before;
  expected.window = TextWindow{};
  expected.attr = 0x07;
  ExpectSameScreen(s, expected);
}

TEST(OpenWindow, GrowsFromTheCentreDrawingEachStep) {
  struct Step {
    int left, top, right, bottom;
  };
  // The sizes mix odd and even spans. With an even one the centre is not exact, so opposite sides
  // have different distances to go and must stop at their own edges.
  for (const auto& [height, width] : {std::pair{19, 55}, std::pair{8, 60}, std::pair{14, 50}}) {
    Screen s = PatternedScreen();
    WindowKit kit;
    std::vector<Step> steps;
    OpenWindow(kit, s, HelpLike(height, width), [&](const Screen& shown) {
      // The box starts inside out, so the first cell found sets all four sides. The shadow does
      // not widen it, as its attribute is 0x07.
      Step b{kColumns, kRows, 0, 0};
      for (int row = 1; row <= kRows; ++row)
        for (int col = 1; col <= kColumns; ++col)
          if (shown.At(col, row).attr == 0x2F) {
            b.left = std::min(b.left, col);
            b.right = std::max(b.right, col);
            b.top = std::min(b.top, row);
            b.bottom = std::max(b.bottom, row);
          }
      // Each step is a whole frame with a blank interior.
      EXPECT_EQ(shown.At(b.left, b.top).ch, 213);
      EXPECT_EQ(shown.At(b.right, b.bottom).ch, 190);
      EXPECT_EQ(shown.At(b.left + 1, b.top + 1).ch, ' ');
      steps.push_back(b);
    });
    const int right = 15 + width - 1, bottom = 5 + height - 1;
    // For 19 x 55 the right edge is 69 and the centre column 69 - 54 / 2 = 42; the bottom is 23
    // and the centre row 23 - 18 / 2 = 14. The first frame therefore spans columns 41 to 43 and
    // rows 13 to 15.
    const int centreColumn = right - (right - 15) / 2, centreRow = bottom - (bottom - 5) / 2;
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.front().left, centreColumn - 1);
    EXPECT_EQ(steps.front().right, centreColumn + 1);
    EXPECT_EQ(steps.front().top, centreRow - 1);
    EXPECT_EQ(steps.front().bottom, centreRow + 1);
    for (std::size_t i = 1; i < steps.size(); ++i) {
      // Each side moves three columns or one row a step and is held at its final edge once it gets
      // there, so rows and columns may finish at different steps.
      EXPECT_EQ(steps[i].left, std::max(steps[i - 1].left - 3, 15)) << i;
      EXPECT_EQ(steps[i].right, std::min(steps[i - 1].right + 3, right)) << i;
      EXPECT_EQ(steps[i].top, std::max(steps[i - 1].top - 1, 5)) << i;
      EXPECT_EQ(steps[i].bottom, std::min(steps[i - 1].bottom + 1, bottom)) << i;
    }
    EXPECT_EQ(steps.back().left, 15);
    EXPECT_EQ(steps.back().right, right);
    EXPECT_EQ(steps.back().top, 5);
    EXPECT_EQ(steps.back().bottom, bottom);
    // The step before last had not yet arrived.
    const Step& prev = steps[steps.size() - 2];
    // This rules out drawing the finished window twice, which would add a pause with nothing to
    // see.
    EXPECT_TRUE(prev.left != 15 || prev.right != right || prev.top != 5 || prev.bottom != bottom);
  }
}

TEST(WriteInWindow, WritesInsideTheTopWindowWithoutMovingTheCursor) {
  Screen s = PatternedScreen();
  WindowKit kit;
  OpenWindow(kit, s, HelpLike(10, 55));
  s.cursorColumn = 20;
  s.cursorRow = 8;
  // Row 3 of an interior that starts at screen row 6 is screen row 8.
  WriteInWindow(kit, s, 3, 1, "Example:");
  EXPECT_EQ(RowText(s, 8, 16, 23), "Example:");
  EXPECT_EQ(s.At(16, 8).attr, 0x2F);
  EXPECT_EQ(s.cursorColumn, 20);
  EXPECT_EQ(s.cursorRow, 8);
  // A text longer than 80 characters is cut to 80; cells past the screen's
  // edge are left out.
  const std::string longText(100, 'x');
  // From column 16 the screen has room for 65 characters. The other 15 of the 80 must be dropped,
  // not carried on to the start of row 10.
  WriteInWindow(kit, s, 4, 1, longText);
  EXPECT_EQ(RowText(s, 9, 16, 80), std::string(65, 'x'));
  EXPECT_EQ(s.At(1, 10).ch, PatternedScreen().At(1, 10).ch);
}

TEST(WriteCentredInWindow, CentresByTheWindowsEdges) {
  struct Case {
    int width;
    std::string text;
    int firstColumn;
  } const cases[] = {{50, "[ VERLA v3.00  Help v1.00 ]", 27},
                     {55, "[ VERLA v3.00  Help v1.00 ]", 29},
                     {60, "[ VERLA v3.00  Help v1.00 ]", 32},
                     {50, " VERLA v3.00 ", 34},
                     {50, "ab", 39}};
  for (const Case& c : cases) {
    Screen s = PatternedScreen();
    WindowKit kit;
    OpenWindow(kit, s, HelpLike(8, c.width));
    WriteCentredInWindow(kit, s, 1, c.text);
    EXPECT_EQ(RowText(s, 6, c.firstColumn, c.firstColumn + static_cast<int>(c.text.size()) - 1), c.text)
        << c.width << " " << c.text;
    EXPECT_EQ(s.At(c.firstColumn - 1, 6).ch, ' ');
  }
}

class WindowKitConsole : public testing::RunFixture {};

TEST_F(WindowKitConsole, EffectIsPacedAndKeysTypedMeanwhileAreKept) {
  InitWindows();
  // The keys are queued before the effect starts, so an effect that read or dropped keys while
  // pausing would lose them.
  backend.Type("ab");
  OpenWindow(5, 15, 19, 55, 0x2F, 0x2F, 3, 7, 1, 1);
  EXPECT_GT(backend.pauses, 1);
  // The whole effect stays well under half a second.
  EXPECT_LT(backend.pauses * kEffectStepMilliseconds, 250);
  // One flush for each pause means that every step reaches the display before the wait that makes
  // it visible.
  EXPECT_EQ(backend.flushes, backend.pauses);
  EXPECT_EQ(backend.keys.size(), 2u);
  EXPECT_EQ(ReadKey(), 'a');
  CloseWindow();
  EXPECT_EQ(TheScreen().window, TextWindow{});
  EXPECT_EQ(TheScreen().attr, 0x07);
}

}  // namespace
}  // namespace verla::console
