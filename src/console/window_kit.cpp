/*
 * Keeps a stack of framed windows over the text screen. Opening one saves the cells it will cover
 * and the cursor, draws the frame and shadow, and makes its interior the current text window;
 * closing puts all that back. Because each entry holds what lay beneath it at that moment, windows
 * close in the reverse of the order they were opened. The bottom entry stands for the bare screen
 * and is never closed. The overloads without a kit argument work on one process-wide kit and the
 * console's screen, and tell the backend afterwards.
 */
#include "console/window_kit.h"

#include <algorithm>

#include "console/console.h"

namespace verla::console {

namespace {

struct FrameChars {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, side, topBottom;
};

// Styles 1 to 4: single, double, double top and bottom with single sides,
// single top and bottom with double sides (code page 437 box characters).
constexpr FrameChars kFrames[] = {
    {218, 191, 192, 217, 179, 196},
    {201, 187, 200, 188, 186, 205},
    {213, 184, 212, 190, 179, 205},
    {214, 183, 211, 189, 186, 196},
};

const FrameChars& FrameFor(int style) {
  if (style >= 1 && style <= 4) return kFrames[style - 1];
  // Any style outside 1 to 4 gets this frame, so a bad number never indexes past the table.
  return kFrames[kFrameDoubleTopSingleSide - 1];
}

bool OnScreen(int column, int row) { return column >= 1 && column <= kColumns && row >= 1 && row <= kRows; }

void Put(Screen& s, int column, int row, std::uint8_t ch, std::uint8_t attr) {
  // Screen::At checks no bounds: column 81 of row 1 would land on column 1 of row 2. Windows may
  // therefore hang over the screen's edge and are simply cut off there.
  if (OnScreen(column, row)) s.At(column, row) = Cell{ch, attr};
}

struct Box {
  int left, top, right, bottom;
};

// The frame of the box with its interior blanked.
void DrawBox(Screen& s, const Box& b, const FrameChars& f, std::uint8_t frameAttr, std::uint8_t textAttr) {
  for (int row = b.top; row <= b.bottom; ++row) {
    for (int col = b.left; col <= b.right; ++col) {
      const bool top = row == b.top, bottom = row == b.bottom;
      const bool left = col == b.left, right = col == b.right;
      std::uint8_t ch = ' ';
      std::uint8_t attr = frameAttr;
      // Corners are tested before edges because a corner cell also counts as top or bottom and as
      // left or right. Only cells on no edge take the text attribute.
      if (top && left)
        ch = f.topLeft;
      else if (top && right)
        ch = f.topRight;
      else if (bottom && left)
        ch = f.bottomLeft;
      else if (bottom && right)
        ch = f.bottomRight;
      else if (top || bottom)
        ch = f.topBottom;
      else if (left || right)
        ch = f.side;
      else
        attr = textAttr;
      Put(s, col, row, ch, attr);
    }
  }
  MarkChanged(s);
}

void Shade(Screen& s, int column, int row, std::uint8_t attr) {
  // Changes the colours only, so the text under a shadow stays readable.
  if (OnScreen(column, row)) s.At(column, row).attr = attr;
}

void DrawShadow(Screen& s, const WindowLayout& w, std::uint8_t attr) {
  // The shadow falls to the left and below, starting one row down. With left 10, top 5, width 20
  // and height 6 it shades columns 8 and 9 on rows 6 to 11, then columns 8 to 27 of row 11.
  for (int row = w.top + 1; row <= w.top + w.height; ++row) {
    Shade(s, w.left - 2, row, attr);
    Shade(s, w.left - 1, row, attr);
  }
  for (int col = w.left - 2; col <= w.left + w.width - 3; ++col) Shade(s, col, w.top + w.height, attr);
  MarkChanged(s);
}

TextWindow Clipped(int left, int top, int right, int bottom) {
  // A box wholly off the screen comes out with its edges crossed, which IsEmpty detects.
  return TextWindow{std::max(left, 1), std::max(top, 1), std::min(right, kColumns), std::min(bottom, kRows)};
}

bool IsEmpty(const TextWindow& w) { return w.left > w.right || w.top > w.bottom; }

void EnsureBase(WindowKit& kit) {
  // CloseWindow needs an entry below the one it closes, so a window opened before InitWindows
  // still gets a base.
  if (kit.stack.empty()) kit.stack.push_back(KeptWindow{});
}

// Draws the opening effect: from a 3 x 3 box round the centre cell outward,
// three columns and one row a side per step, each step drawn.
void GrowFromCentre(Screen& s, const Box& full, const FrameChars& f, std::uint8_t frameAttr, std::uint8_t textAttr,
                    const EffectStep& step) {
  // With an even width the centre is the right one of the two middle cells. Columns 10 to 29 give
  // centre 20, and the box grows through 19 to 21, 16 to 24 and 13 to 27 to 10 to 29.
  const int centreColumn = full.right - (full.right - full.left) / 2;
  const int centreRow = full.bottom - (full.bottom - full.top) / 2;
  Box b{std::max(centreColumn - 1, full.left), std::max(centreRow - 1, full.top),
        std::min(centreColumn + 1, full.right), std::min(centreRow + 1, full.bottom)};
  for (;;) {
    DrawBox(s, b, f, frameAttr, textAttr);
    if (step) step(s);
    // Each side stops at its own limit, so a wide, low box reaches full height first and goes on
    // growing sideways. The clamping below makes these equal tests certain to be met.
    if (b.left == full.left && b.right == full.right && b.top == full.top && b.bottom == full.bottom) break;
    b.left = std::max(b.left - 3, full.left);
    b.right = std::min(b.right + 3, full.right);
    b.top = std::max(b.top - 1, full.top);
    b.bottom = std::min(b.bottom + 1, full.bottom);
  }
}

}  // namespace

void InitWindows(WindowKit& kit, Screen& s) {
  kit.stack.clear();
  KeptWindow base;
  base.cursorColumn = s.cursorColumn;
  base.cursorRow = s.cursorRow;
  kit.stack.push_back(base);
  // The whole screen blank in light grey on black; the cursor stays put.
  s.cells.fill(Cell{' ', kDefaultAttribute});
  // Set directly because SetWindow would home the cursor.
  s.window = base.interior;
  s.attr = base.textAttribute;
  MarkChanged(s);
}

void OpenWindow(WindowKit& kit, Screen& s, const WindowLayout& layout, const EffectStep& step) {
  EnsureBase(kit);
  KeptWindow w;
  w.top = layout.top;
  w.left = layout.left;
  w.height = layout.height;
  w.width = layout.width;
  w.textAttribute = static_cast<std::uint8_t>(layout.textAttribute);
  // The interior leaves out the frame: left 10 and width 20 put the frame on columns 10 and 29 and
  // the text on 11 to 28.
  w.interior =
      TextWindow{layout.left + 1, layout.top + 1, layout.left + layout.width - 2, layout.top + layout.height - 2};
  // This is the cursor of the window underneath, which CloseWindow restores.
  w.cursorColumn = s.cursorColumn;
  w.cursorRow = s.cursorRow;

  const bool shadow = layout.shadowKind != 0;
  const int right = layout.left + layout.width - 1;
  const int bottom = layout.top + layout.height - 1;
  // Must take in every cell DrawShadow touches, two columns to the left and one row below, or
  // closing would leave traces of the shadow.
  w.covered = Clipped(shadow ? layout.left - 2 : layout.left, layout.top, right, shadow ? bottom + 1 : bottom);
  if (!IsEmpty(w.covered)) {
    // Copied before anything is drawn, row by row; CloseWindow reads the cells back in the same
    // order.
    for (int row = w.covered.top; row <= w.covered.bottom; ++row)
      for (int col = w.covered.left; col <= w.covered.right; ++col) w.under.push_back(s.At(col, row));
  }

  const FrameChars& f = FrameFor(layout.frameStyle);
  const auto frameAttr = static_cast<std::uint8_t>(layout.frameAttribute);
  const Box full{layout.left, layout.top, right, bottom};
  if (layout.openingEffect != 0) GrowFromCentre(s, full, f, frameAttr, w.textAttribute, step);
  DrawBox(s, full, f, frameAttr, w.textAttribute);
  // The shadow waits until the box has its full size, so the opening effect runs without it.
  if (shadow) DrawShadow(s, layout, static_cast<std::uint8_t>(layout.shadowAttribute));

  kit.stack.push_back(std::move(w));
  const KeptWindow& top = kit.stack.back();
  SetWindow(s, top.interior);  // homes the cursor on the interior's first cell
  s.attr = top.textAttribute;
}

// Row and column count from the frame's corner: 0 is the frame itself and 1, 1 the first interior
// cell. Text is cut at the screen's edge but not at the window's, so a long one runs over the
// frame. The cursor stays where it is.
void WriteInWindow(const WindowKit& kit, Screen& s, int row, int column, std::string_view text) {
  const KeptWindow base;
  const KeptWindow& w = kit.stack.empty() ? base : kit.stack.back();
  if (text.size() > static_cast<std::size_t>(kColumns)) text = text.substr(0, kColumns);
  const int screenRow = w.top + row;
  int screenColumn = w.left + column;
  for (char c : text) Put(s, screenColumn++, screenRow, static_cast<std::uint8_t>(c), w.textAttribute);
  MarkChanged(s);
}

void WriteCentredInWindow(const WindowKit& kit, Screen& s, int row, std::string_view text) {
  const KeptWindow base;
  const KeptWindow& w = kit.stack.empty() ? base : kit.stack.back();
  if (text.size() > static_cast<std::size_t>(kColumns)) text = text.substr(0, kColumns);
  // With left 10, width 20 and five characters this is 40 / 2 - 2 = 18, so the text fills columns
  // 18 to 22. WriteInWindow adds the left edge again, hence the subtraction in the call.
  const int firstColumn = (2 * w.left + w.width) / 2 - static_cast<int>(text.size()) / 2;
  WriteInWindow(kit, s, row, firstColumn - w.left, text);
}

void CloseWindow(WindowKit& kit, Screen& s) {
  // With only the base left there is nothing to close.
  if (kit.stack.size() < 2) return;
  // Moved out first, because pop_back destroys the entry whose saved cells are still needed.
  const KeptWindow w = std::move(kit.stack.back());
  kit.stack.pop_back();
  if (!IsEmpty(w.covered)) {
    std::size_t i = 0;
    for (int row = w.covered.top; row <= w.covered.bottom; ++row)
      for (int col = w.covered.left; col <= w.covered.right; ++col) s.At(col, row) = w.under[i++];
  }
  const KeptWindow& below = kit.stack.back();
  SetWindow(s, below.interior);
  s.attr = below.textAttribute;
  // Has to follow SetWindow, which homes the cursor.
  s.cursorColumn = w.cursorColumn;
  s.cursorRow = w.cursorRow;
  MarkChanged(s);
}

// ---- The process-wide kit ----

namespace {
WindowKit gWindowKit;

void Changed() {
  // Without a backend the grid still changes, but nobody is told.
  if (Backend* b = CurrentBackend()) b->ScreenChanged(TheScreen());
}

// Each step of an opening effect is shown before the next is drawn.
void ShowStep(const Screen&) {
  Flush();
  Pause(kEffectStepMilliseconds);
}
}  // namespace

WindowKit& TheWindowKit() { return gWindowKit; }

void InitWindows() {
  InitWindows(gWindowKit, TheScreen());
  Changed();
}

void OpenWindow(int top, int left, int height, int width, int textAttribute, int frameAttribute, int frameStyle,
                int shadowAttribute, int shadowKind, int openingEffect) {
  // Filled by position, and all the values are plain ints, so a swapped pair would compile
  // unnoticed; keep this order in step with WindowLayout's fields.
  const WindowLayout layout{
      top, left, height, width, textAttribute, frameAttribute, frameStyle, shadowAttribute, shadowKind, openingEffect};
  OpenWindow(gWindowKit, TheScreen(), layout, &ShowStep);
  Changed();
}

void WriteInWindow(int row, int column, std::string_view text) {
  WriteInWindow(gWindowKit, TheScreen(), row, column, text);
  Changed();
}

void WriteCentredInWindow(int row, std::string_view text) {
  WriteCentredInWindow(gWindowKit, TheScreen(), row, text);
  Changed();
}

void CloseWindow() {
  CloseWindow(gWindowKit, TheScreen());
  Changed();
}

}  // namespace verla::console
