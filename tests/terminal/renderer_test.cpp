#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "terminal/cp437.h"

namespace verla::terminal {
namespace {

using namespace verla::console;

TEST(Renderer, PcColoursMapToTerminalColours) {
  const struct {
    std::uint8_t attr;
    ColorMode mode;
    const char* sgr;
  } cases[] = {
      {0x07, ColorMode::kAnsi16, "\x1b[0;37;40m"},   // light grey on black
      {0x01, ColorMode::kAnsi16, "\x1b[0;34;40m"},   // PC 1 is blue
      {0x04, ColorMode::kAnsi16, "\x1b[0;31;40m"},   // PC 4 is red
      {0x03, ColorMode::kAnsi16, "\x1b[0;36;40m"},   // PC 3 is cyan
      {0x06, ColorMode::kAnsi16, "\x1b[0;33;40m"},   // PC 6 is brown
      {0x05, ColorMode::kAnsi16, "\x1b[0;35;40m"},   // magenta stays
      {0x0E, ColorMode::kAnsi16, "\x1b[0;93;40m"},   // yellow
      {0x09, ColorMode::kAnsi16, "\x1b[0;94;40m"},   // light blue
      {0x08, ColorMode::kAnsi16, "\x1b[0;90;40m"},   // dark grey
      {0x1F, ColorMode::kAnsi16, "\x1b[0;97;44m"},   // white on blue
      {0x4F, ColorMode::kAnsi16, "\x1b[0;97;41m"},   // white on red
      {0x60, ColorMode::kAnsi16, "\x1b[0;30;43m"},   // black on brown
      {0x3C, ColorMode::kAnsi16, "\x1b[0;91;46m"},   // light red on cyan
      {0x8F, ColorMode::kAnsi16, "\x1b[0;97;40m"},   // blink bit not shown
      {0x0F, ColorMode::kAnsi8, "\x1b[0;1;37;40m"},  // bright through bold
      {0x09, ColorMode::kAnsi8, "\x1b[0;1;34;40m"},
      {0x17, ColorMode::kAnsi8, "\x1b[0;37;44m"},
      {0x06, ColorMode::kTrueColor, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},  // brown, not yellow
      {0x1E, ColorMode::kTrueColor, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {0x70, ColorMode::kTrueColor, "\x1b[0;38;2;0;0;0;48;2;170;170;170m"},
  };
  for (const auto& c : cases) EXPECT_EQ(AttributeSgr(c.attr, c.mode), c.sgr) << "attr 0x" << std::hex << int{c.attr};
}

// Every PC colour in each mode: its ANSI number (red and blue bits swapped),
// and its exact VGA value as 24-bit colour, as foreground and, for 0 to 7,
// as background.
TEST(Renderer, EachPcColourInEachMode) {
  const struct {
    int pc;
    const char* name;
    int ansi;  // 0..7, bright ones 8..15 as 90..97
    int r, g, b;
  } colours[] = {
      {0, "black", 0, 0x00, 0x00, 0x00},         {1, "blue", 4, 0x00, 0x00, 0xAA},
      {2, "green", 2, 0x00, 0xAA, 0x00},         {3, "cyan", 6, 0x00, 0xAA, 0xAA},
      {4, "red", 1, 0xAA, 0x00, 0x00},           {5, "magenta", 5, 0xAA, 0x00, 0xAA},
      {6, "brown", 3, 0xAA, 0x55, 0x00},         {7, "light grey", 7, 0xAA, 0xAA, 0xAA},
      {8, "dark grey", 8, 0x55, 0x55, 0x55},     {9, "light blue", 12, 0x55, 0x55, 0xFF},
      {10, "light green", 10, 0x55, 0xFF, 0x55}, {11, "light cyan", 14, 0x55, 0xFF, 0xFF},
      {12, "light red", 9, 0xFF, 0x55, 0x55},    {13, "light magenta", 13, 0xFF, 0x55, 0xFF},
      {14, "yellow", 11, 0xFF, 0xFF, 0x55},      {15, "white", 15, 0xFF, 0xFF, 0xFF},
  };
  for (const auto& c : colours) {
    SCOPED_TRACE(c.name);
    const auto fg = static_cast<std::uint8_t>(c.pc);
    const int low = c.ansi & 7;
    const bool bright = c.ansi >= 8;
    EXPECT_EQ(AttributeSgr(fg, ColorMode::kAnsi16), "\x1b[0;" + std::to_string((bright ? 90 : 30) + low) + ";40m");
    EXPECT_EQ(AttributeSgr(fg, ColorMode::kAnsi8),
              std::string("\x1b[0;") + (bright ? "1;" : "") + std::to_string(30 + low) + ";40m");
    char rgb[32];
    std::snprintf(rgb, sizeof rgb, "%d;%d;%d", c.r, c.g, c.b);
    EXPECT_EQ(AttributeSgr(fg, ColorMode::kTrueColor), std::string("\x1b[0;38;2;") + rgb + ";48;2;0;0;0m");
    if (c.pc >= 8) continue;
    const auto bg = static_cast<std::uint8_t>(c.pc << 4);
    EXPECT_EQ(AttributeSgr(bg, ColorMode::kAnsi16), "\x1b[0;30;" + std::to_string(40 + low) + "m");
    EXPECT_EQ(AttributeSgr(bg, ColorMode::kAnsi8), "\x1b[0;30;" + std::to_string(40 + low) + "m");
    EXPECT_EQ(AttributeSgr(bg, ColorMode::kTrueColor), std::string("\x1b[0;38;2;0;0;0;48;2;") + rgb + "m");
  }
}

TEST(Renderer, ColourModeFollowsTheTerminalsAnnouncement) {
  const struct {
    const char* term;
    const char* colorterm;
    ColorMode mode;
  } cases[] = {
      {"xterm-256color", nullptr, ColorMode::kAnsi16}, {"xterm-256color", "truecolor", ColorMode::kTrueColor},
      {"tmux-256color", "24bit", ColorMode::kTrueColor}, {"screen", "", ColorMode::kAnsi16},
      {"linux", nullptr, ColorMode::kAnsi8},            {"vt220", nullptr, ColorMode::kAnsi8},
      {"xterm", "yes", ColorMode::kAnsi16},             {nullptr, nullptr, ColorMode::kAnsi16},
      {"linux", "truecolor", ColorMode::kTrueColor},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseColorMode(c.term, c.colorterm), c.mode)
        << (c.term ? c.term : "(none)") << " / " << (c.colorterm ? c.colorterm : "(none)");
}

// A strict little terminal: it knows only what the renderer may send (cursor
// position, SGR, cursor on/off, clear) and printable UTF-8. Anything else,
// a control byte above all, fails the test. It never wraps: text past the
// last column fails too.
struct FakeTerminal {
  char32_t glyph[kRows][kColumns];
  std::string sgr[kRows][kColumns];
  std::string currentSgr = "\x1b[0m";
  int column = 1, row = 1;
  bool cursorVisible = true;

  FakeTerminal() { Clear(); }
  void Clear() {
    for (auto& r : glyph)
      for (auto& g : r) g = U'?';  // nothing drawn yet
    for (auto& r : sgr)
      for (auto& s : r) s.clear();
  }

  void Apply(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are expected";
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) ++j;
        ASSERT_LT(j, bytes.size());
        const std::string params = bytes.substr(i + 2, j - i - 2);
        const char final = bytes[j];
        if (final == 'H') {
          ASSERT_EQ(2, std::sscanf(params.c_str(), "%d;%d", &row, &column)) << params;
        } else if (final == 'm') {
          currentSgr = bytes.substr(i, j - i + 1);
        } else if (final == 'h' && params == "?25") {
          cursorVisible = true;
        } else if (final == 'l' && params == "?25") {
          cursorVisible = false;
        } else if (final == 'J' && params == "2") {
          Clear();
        } else {
          FAIL() << "unexpected sequence ESC [" << params << final;
        }
        i = j + 1;
        continue;
      }
      ASSERT_GE(b, 0x20) << "control byte " << int{b} << " reached the terminal";
      ASSERT_NE(b, 0x7f) << "DEL reached the terminal";
      char32_t cp = b;
      int extra = 0;
      if (b >= 0xF0) cp = b & 0x07, extra = 3;
      else if (b >= 0xE0) cp = b & 0x0F, extra = 2;
      else if (b >= 0xC0) cp = b & 0x1F, extra = 1;
      else ASSERT_LT(b, 0x80) << "stray continuation byte";
      for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      ASSERT_FALSE(cp >= 0x80 && cp < 0xA0) << "C1 control reached the terminal";
      i += 1 + extra;
      ASSERT_TRUE(column >= 1 && column <= kColumns && row >= 1 && row <= kRows)
          << "text at " << column << "," << row;
      glyph[row - 1][column - 1] = cp;
      sgr[row - 1][column - 1] = currentSgr;
      ++column;
    }
  }

  void ExpectShows(const Frame& f, ColorMode mode, const std::string& what) {
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c) {
        const Cell& cell = f.cells[(r - 1) * kColumns + (c - 1)];
        ASSERT_EQ(glyph[r - 1][c - 1], Cp437ToUnicode(cell.ch)) << what << " at " << c << "," << r;
        ASSERT_EQ(sgr[r - 1][c - 1], AttributeSgr(cell.attr, mode)) << what << " at " << c << "," << r;
      }
    EXPECT_EQ(column, f.cursorColumn) << what;
    EXPECT_EQ(row, f.cursorRow) << what;
    EXPECT_EQ(cursorVisible, f.cursorVisible) << what;
  }
};

TEST(Renderer, EveryByteGoesOutAsItsGlyphNeverAsAControlCode) {
  for (ColorMode mode : {ColorMode::kAnsi16, ColorMode::kAnsi8, ColorMode::kTrueColor}) {
    Frame f;
    for (std::size_t i = 0; i < f.cells.size(); ++i)
      f.cells[i] = Cell{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>((i / 7) % 128)};
    f.cursorColumn = 80;
    f.cursorRow = 25;
    FakeTerminal t;
    t.Apply(RenderFrame(nullptr, f, mode));
    t.ExpectShows(f, mode, "full frame");
  }
}

TEST(Renderer, UpdatesBringTheTerminalToEachNewFrame) {
  std::mt19937 rng(12345);
  const ColorMode mode = ColorMode::kAnsi16;
  Frame shown;
  FakeTerminal t;
  t.Apply(RenderFrame(nullptr, shown, mode));
  t.ExpectShows(shown, mode, "first frame");
  for (int step = 0; step < 60; ++step) {
    Frame next = shown;
    const int changes = static_cast<int>(rng() % 40);
    for (int k = 0; k < changes; ++k) {
      Cell& c = next.cells[rng() % next.cells.size()];
      c.ch = static_cast<std::uint8_t>(rng() % 256);
      if (rng() % 3 == 0) c.attr = static_cast<std::uint8_t>(rng() % 256);
    }
    if (rng() % 4 == 0) next.cursorVisible = !next.cursorVisible;
    if (rng() % 2 == 0) {
      next.cursorColumn = 1 + static_cast<int>(rng() % kColumns);
      next.cursorRow = 1 + static_cast<int>(rng() % kRows);
    }
    t.Apply(RenderFrame(&shown, next, mode));
    t.ExpectShows(next, mode, "step " + std::to_string(step));
    shown = next;
  }
}

TEST(Renderer, NothingChangedSendsNothing) {
  Frame f;
  f.cells[5] = Cell{'x', 0x1F};
  EXPECT_EQ(RenderFrame(&f, f, ColorMode::kAnsi16), "");
}

TEST(Renderer, HiddenCursorStaysHiddenWhileDrawing) {
  Frame before;
  before.cursorVisible = false;
  Frame after = before;
  after.cells[0].ch = 'A';
  const std::string out = RenderFrame(&before, after, ColorMode::kAnsi16);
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

}  // namespace
}  // namespace verla::terminal
