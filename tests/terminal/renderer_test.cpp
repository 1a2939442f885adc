#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/terminal_model.h"
#include "terminal/cp437.h"

namespace verla::terminal {
namespace {

using console::Cell;
using console::kColumns;
using console::kRows;
using testing::ModelCell;
using testing::TerminalModel;

std::size_t At(int column, int row) { return static_cast<std::size_t>((row - 1) * kColumns + (column - 1)); }

// What a cell must look like on the terminal in a mode.
ModelCell Expected(const Cell& cell, ColorMode mode) {
  const Look look = LookOf(cell.attr, mode);
  ModelCell m;
  m.glyph = cell.ch == 0 ? U' ' : Cp437ToUnicode(cell.ch);
  m.fg = look.fg;
  m.bg = look.bg;
  m.bold = look.bold;
  m.reverse = look.reverse;
  return m;
}

std::string Describe(const ModelCell& c) {
  return "glyph U+" + std::to_string(static_cast<unsigned>(c.glyph)) + " fg " + std::to_string(c.fg) + " bg " +
         std::to_string(c.bg) + (c.bold ? " bold" : "") + (c.reverse ? " reverse" : "");
}

void ExpectShows(const TerminalModel& t, const Frame& f, ColorMode mode, const std::string& what) {
  ASSERT_TRUE(t.Faults().empty()) << what << ": " << t.Faults().front();
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) {
      const ModelCell want = Expected(f.cells[At(c, r)], mode);
      ASSERT_TRUE(testing::LooksSame(t.At(c, r), want))
          << what << " at " << c << "," << r << ": " << Describe(t.At(c, r)) << " instead of " << Describe(want);
    }
  EXPECT_EQ(t.CursorColumn(), f.cursorColumn) << what;
  EXPECT_EQ(t.CursorRow(), f.cursorRow) << what;
  EXPECT_EQ(t.CursorVisible(), f.cursorVisible) << what;
}

constexpr ColorMode kModes[] = {ColorMode::kTrueColor, ColorMode::k256, ColorMode::kAnsi16, ColorMode::kAnsi8,
                                ColorMode::kMonochrome};

// The ways of erasing a terminal may have.
struct Eraser {
  const char* name;
  bool backgroundErase, eraseCharacters;
};
constexpr Eraser kErasers[] = {
    {"no erasing in colour", false, false},
    {"erase in colour, no ECH", true, false},
    {"erase in colour and ECH", true, true},
};

Output OutputFor(ColorMode mode, const Eraser& e) {
  Output o;
  o.mode = mode;
  o.backgroundErase = e.backgroundErase;
  o.eraseCharacters = e.eraseCharacters;
  return o;
}

TEST(Renderer, EveryByteGoesOutAsItsGlyphNeverAsAControlCode) {
  for (ColorMode mode : kModes)
    for (const Eraser& e : kErasers) {
      SCOPED_TRACE(e.name);
      Frame f;
      for (std::size_t i = 0; i < f.cells.size(); ++i)
        f.cells[i] = Cell{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>((i / 7) % 128)};
      f.cursorColumn = 80;
      f.cursorRow = 25;
      TerminalModel t({.backgroundErase = e.backgroundErase});
      t.Feed(RenderFrame(nullptr, f, OutputFor(mode, e)).bytes);
      ExpectShows(t, f, mode, "full frame in mode " + std::to_string(static_cast<int>(mode)));
    }
}

// Random changes, blank runs among them, frame after frame: the terminal
// always ends up showing the grid, whatever way of erasing it has.
TEST(Renderer, UpdatesBringTheTerminalToEachNewFrame) {
  for (ColorMode mode : {ColorMode::kAnsi16, ColorMode::k256, ColorMode::kMonochrome})
    for (const Eraser& e : kErasers) {
      SCOPED_TRACE(e.name);
      const Output output = OutputFor(mode, e);
      std::mt19937 rng(12345);
      TerminalModel t({.backgroundErase = e.backgroundErase});
      Rendered r = RenderFrame(nullptr, Frame{}, output);
      t.Feed(r.bytes);
      Frame grid;
      for (int step = 0; step < 80; ++step) {
        Frame next = grid;
        const int changes = static_cast<int>(rng() % 40);
        for (int k = 0; k < changes; ++k) {
          Cell& c = next.cells[rng() % next.cells.size()];
          c.ch = static_cast<std::uint8_t>(rng() % 256);
          if (rng() % 3 == 0) c.attr = static_cast<std::uint8_t>(rng() % 128);
        }
        if (rng() % 4 == 0) {  // a run of blanks, as a window closing leaves
          const int row = 1 + static_cast<int>(rng() % kRows);
          const int from = 1 + static_cast<int>(rng() % kColumns);
          const auto attr = static_cast<std::uint8_t>(rng() % 128);
          for (int c = from; c <= kColumns && c < from + 30; ++c) next.cells[At(c, row)] = Cell{' ', attr};
        }
        if (rng() % 9 == 0) next.cells.fill(Cell{' ', static_cast<std::uint8_t>(rng() % 128)});
        if (rng() % 4 == 0) next.cursorVisible = !next.cursorVisible;
        if (rng() % 2 == 0) {
          next.cursorColumn = 1 + static_cast<int>(rng() % kColumns);
          next.cursorRow = 1 + static_cast<int>(rng() % kRows);
        }
        r = RenderFrame(&r.shown, next, output);
        t.Feed(r.bytes);
        ExpectShows(t, next, mode, "step " + std::to_string(step));
        grid = next;
      }
    }
}

// Typing a character into a field: the terminal's cursor is already on the
// cell and its colours are the field's, so the character is all it takes.
TEST(Renderer, AKeystrokeInAFieldIsItsCharacter) {
  for (ColorMode mode : {ColorMode::kTrueColor, ColorMode::kAnsi16}) {
    Frame field;
    for (int c = 32; c < 47; ++c) field.cells[At(c, 5)] = Cell{'x', 0x1F};
    field.cursorColumn = 32;
    field.cursorRow = 5;
    const Rendered shown = RenderFrame(nullptr, field, OutputFor(mode, kErasers[2]));
    Frame typed = field;
    typed.cells[At(32, 5)] = Cell{'B', 0x1F};
    typed.cursorColumn = 33;
    EXPECT_EQ(RenderFrame(&shown.shown, typed, OutputFor(mode, kErasers[2])).bytes, "B");
  }
}

TEST(Renderer, NothingChangedSendsNothing) {
  Frame f;
  f.cells[5] = Cell{'x', 0x1F};
  const Rendered shown = RenderFrame(nullptr, f, OutputFor(ColorMode::kAnsi16, kErasers[2]));
  EXPECT_EQ(RenderFrame(&shown.shown, f, OutputFor(ColorMode::kAnsi16, kErasers[2])).bytes, "");
  // A blank shows only its background: white or grey text colour on it is
  // the same look.
  Frame g = f;
  g.cells[6] = Cell{' ', 0x0F};
  EXPECT_EQ(RenderFrame(&shown.shown, g, OutputFor(ColorMode::kAnsi16, kErasers[2])).bytes, "");
}

TEST(Renderer, HiddenCursorStaysHiddenWhileDrawing) {
  Frame before;
  before.cursorVisible = false;
  const Rendered shown = RenderFrame(nullptr, before, OutputFor(ColorMode::kAnsi16, kErasers[0]));
  Frame after = before;
  after.cells[At(40, 10)].ch = 'A';
  const std::string out = RenderFrame(&shown.shown, after, OutputFor(ColorMode::kAnsi16, kErasers[0])).bytes;
  EXPECT_NE(out.find('A'), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos) << out;
}

TEST(Renderer, ClipsToASmallerTerminal) {
  Frame f;
  for (Cell& c : f.cells) c.ch = 'x';
  f.cursorColumn = 70;
  f.cursorRow = 20;
  const std::string out = RenderFrame(nullptr, f, ColorMode::kAnsi16, 60, 10);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), 600);
  EXPECT_NE(out.find("\x1b[10;60H"), std::string::npos);
}

// Where the terminal erases in the background colour, blanks go out as
// erase sequences: a screen cleared in colour is one clear, a row of blanks
// one erase. Without that, or on a terminal larger than the grid (an erase
// would colour cells beyond it), they go out as spaces.
TEST(Renderer, BlanksGoOutAsErasesWhereTheTerminalErasesInColour) {
  Frame form;  // white on light grey, a field in white on blue
  for (Cell& c : form.cells) c = Cell{' ', 0x7F};
  for (int c = 32; c < 62; ++c) form.cells[At(c, 9)] = Cell{'p', 0x1F};
  Frame cleared;
  for (Cell& c : cleared.cells) c = Cell{' ', 0x0F};

  const struct {
    const char* name;
    Eraser eraser;
    int columns, rows;
    std::size_t atMostForTheForm;   // bytes of the first screen
    std::size_t atMostForTheClear;  // bytes of the form cleared
  } cases[] = {
      {"erase in colour", {"", true, true}, 80, 25, 100, 40},
      {"erase in colour, no ECH", {"", true, false}, 80, 25, 100, 40},
      {"no erasing in colour", {"", false, false}, 80, 25, 2300, 2300},
      // ECH, which touches only its cells, still works there.
      {"a larger terminal", {"", true, true}, 100, 30, 500, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Output o = OutputFor(ColorMode::kAnsi16, c.eraser);
    o.columns = c.columns;
    o.rows = c.rows;
    const Rendered first = RenderFrame(nullptr, form, o);
    EXPECT_LE(first.bytes.size(), c.atMostForTheForm);
    const Rendered second = RenderFrame(&first.shown, cleared, o);
    EXPECT_LE(second.bytes.size(), c.atMostForTheClear);
    const bool exact = c.columns == kColumns && c.rows == kRows;
    for (const std::string& out : {first.bytes, second.bytes}) {
      // The only clear in the terminal's own colours, and the erases only
      // where the terminal erases in colour (to the line's end only where
      // that is the grid's last column).
      const std::size_t clear = out.find("\x1b[2J");
      if (clear != std::string::npos && !(c.eraser.backgroundErase && exact)) {
        EXPECT_EQ(out.rfind("\x1b[0m\x1b[H", clear), clear - 7) << "a clear in colour";
      }
      if (!c.eraser.backgroundErase || !exact) {
        EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
      }
      if (!c.eraser.backgroundErase) {
        EXPECT_EQ(out.find('X'), std::string::npos);
      }
    }
    TerminalModel t({.columns = c.columns, .rows = c.rows, .backgroundErase = c.eraser.backgroundErase});
    t.Feed(first.bytes);
    t.Feed(second.bytes);
    ASSERT_TRUE(t.Faults().empty()) << t.Faults().front();
    for (int r = 1; r <= c.rows; ++r)
      for (int col = 1; col <= c.columns; ++col) {
        const ModelCell want =
            col <= kColumns && r <= kRows ? Expected(cleared.cells[At(col, r)], o.mode) : ModelCell{};
        ASSERT_TRUE(testing::LooksSame(t.At(col, r), want)) << col << "," << r << ": " << Describe(t.At(col, r));
      }
  }
}

// A row that ends in blanks of one colour ends with one erase to the line's
// end; blanks inside a row with one ECH.
TEST(Renderer, RunsOfBlanksWithinARow) {
  const Output o = OutputFor(ColorMode::kAnsi16, kErasers[2]);
  Frame text;
  for (int c = 1; c <= kColumns; ++c) text.cells[At(c, 3)] = Cell{'t', 0x7F};
  const Rendered shown = RenderFrame(nullptr, text, o);
  Frame blanked = text;
  for (int c = 10; c < 50; ++c) blanked.cells[At(c, 3)] = Cell{' ', 0x7F};
  for (int c = 60; c <= kColumns; ++c) blanked.cells[At(c, 3)] = Cell{' ', 0x7F};
  const std::string out = RenderFrame(&shown.shown, blanked, o).bytes;
  EXPECT_NE(out.find("\x1b[40X"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[K"), std::string::npos) << out;
  EXPECT_LT(out.size(), 40u) << out;
  TerminalModel t;
  t.Feed(shown.bytes);
  t.Feed(out);
  ExpectShows(t, blanked, o.mode, "blanked");
}

// Outside UTF-8 the frame and shade glyphs go through the line-drawing set
// and are switched back out before the render ends; no byte of 0x80..0x9F.
TEST(Renderer, LineDrawingGlyphsGoThroughTheTerminalsSet) {
  TerminalCaps caps;
  caps.known = true;
  caps.lineDrawingOn = "\x1b(0";
  caps.lineDrawingOff = "\x1b(B";
  caps.acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  const GlyphSet glyphs = GlyphsFor("ISO-8859-1", caps);
  Output o = OutputFor(ColorMode::kAnsi16, kErasers[2]);
  o.glyphs = &glyphs;
  Frame f;
  const std::uint8_t row[] = {0xD5, 0xCD, 0xCD, 0xB8, ' ', 0x82, 0xB1, 0xB3, 'A'};
  for (std::size_t i = 0; i < sizeof row; ++i) f.cells[i] = Cell{row[i], 0x2F};
  const std::string out = RenderFrame(nullptr, f, o).bytes;
  for (unsigned char b : out) EXPECT_FALSE(b >= 0x80 && b < 0xA0) << int{b};
  EXPECT_NE(out.find("\x1b(0lqqk"), std::string::npos) << out;
  EXPECT_NE(out.find("\xE9"), std::string::npos) << "e acute as Latin-1";
  EXPECT_EQ(out.rfind("\x1b(B"), out.rfind("\x1b(")) << "ends in the normal set";
  TerminalModel t({.utf8 = false});
  t.Feed(out);
  ASSERT_TRUE(t.Faults().empty()) << t.Faults().front();
  EXPECT_EQ(t.Text(1, 1, 9), "\u250C\u2500\u2500\u2510 \u00E9\u2592\u2502A");
  EXPECT_TRUE(t.At(1, 1).lineDrawing);
  EXPECT_FALSE(t.At(6, 1).lineDrawing);
}

}  // namespace
}  // namespace verla::terminal
