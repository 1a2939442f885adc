#include "terminal/renderer.h"

#include <algorithm>
#include <map>
#include <vector>

#include "terminal/escapes.h"

namespace verla::terminal {

namespace {

using console::Cell;
using console::kColumns;
using console::kRows;

constexpr int kCells = kColumns * kRows;
using Cells = std::array<Cell, kCells>;

// A shown cell's attribute beyond the PC's 0..127: a blank in the
// terminal's own colours (after a clear in them), or not known at all.
constexpr int kOwnColours = 0x80;
constexpr std::uint8_t kUnknown = 0xFF;

// What a blank cell shows: its background (or, in reverse video, its
// foreground); kOwnBackground for the terminal's own.
constexpr int kOwnBackground = -1;
constexpr int kOwnForeground = -2;
constexpr int kNoErase = -3;

// The looks of the PC attributes 0..127 and of the terminal's own colours
// (index 128), with their SGR sequences, for one mode.
struct Looks {
  std::array<Look, 129> look{};
  std::array<std::string, 129> sgr{};
  std::array<int, 129> blankKey{};
};

const Looks& LooksFor(ColorMode mode, ColourScheme scheme) {
  static const std::array<Looks, 10> all = [] {
    std::array<Looks, 10> tables{};
    for (int m = 0; m < 10; ++m) {
      Looks& t = tables[static_cast<std::size_t>(m)];
      const auto tableMode = static_cast<ColorMode>(m % 5);
      const auto tableScheme = static_cast<ColourScheme>(m / 5);
      for (int a = 0; a <= 128; ++a) {
        const auto i = static_cast<std::size_t>(a);
        t.look[i] = a < 128 ? LookOf(static_cast<std::uint8_t>(a), tableMode, tableScheme) : Look{};
        t.sgr[i] = a < 128 ? LookSgr(t.look[i]) : std::string(kResetColours);
        const Look& l = t.look[i];
        if (l.reverse)
          t.blankKey[i] = l.fg == kDefaultColour ? kOwnForeground : l.fg;
        else
          t.blankKey[i] = l.bg == kDefaultColour ? kOwnBackground : l.bg;
      }
    }
    return tables;
  }();
  return all[static_cast<std::size_t>(mode) + 5 * static_cast<std::size_t>(scheme)];
}

bool Blank(const Cell& c) { return c.ch == ' ' || c.ch == 0; }

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// Draws the changes from what the terminal shows to a frame.
class Painter {
 public:
  Painter(const Output& output, const GlyphSet& glyphs, const Cells& shown, int pen, int atColumn, int atRow)
      : output_(output),
        looks_(LooksFor(output.mode, output.scheme)),
        glyphs_(glyphs),
        shown_(shown),
        pen_(pen),
        atColumn_(atColumn),
        atRow_(atRow) {}

  void Paint(const Frame& current) {
    const int columns = std::clamp(output_.columns, 0, kColumns);
    const int rows = std::clamp(output_.rows, 0, kRows);
    for (int row = 1; row <= rows; ++row) {
      int column = 1;
      while (column <= columns) {
        const Cell& cell = current.cells[Index(column, row)];
        if (Same(shown_[Index(column, row)], cell)) {
          ++column;
          continue;
        }
        column = Blank(cell) ? PaintBlanks(current, column, row, columns) : PaintCell(current, column, row);
      }
    }
    CharsetOff();
  }

  std::string out;
  bool jumped = false;  // the cursor was moved about while drawing

  const Cells& Shown() const { return shown_; }
  int Pen() const { return pen_; }
  int AtColumn() const { return atColumn_; }
  int AtRow() const { return atRow_; }

  void MoveTo(const Frame& current, int column, int row) {
    if (atRow_ == row && atColumn_ == column) return;
    const bool sameRowAhead = atRow_ == row && atColumn_ > 0 && atColumn_ < column;
    int best = 4 + Digits(row) + Digits(column);  // CUP
    enum { kCup, kForward, kRewrite } how = kCup;
    if (sameRowAhead) {
      const int forward = 3 + (column - atColumn_ == 1 ? 0 : Digits(column - atColumn_));
      if (forward < best) best = forward, how = kForward;
      // Cells already right that the pen and character set in force draw
      // as they are: cheaper to write again than to jump over.
      int rewrite = 0;
      for (int c = atColumn_; c < column && rewrite < best; ++c) {
        const Cell& cell = current.cells[Index(c, row)];
        const Glyph& g = glyphs_.glyphs[cell.ch];
        if (!Same(shown_[Index(c, row)], cell) || !PenDraws(cell) || g.lineDrawing != lineDrawing_) {
          rewrite = best;
          break;
        }
        rewrite += g.length;
      }
      if (rewrite < best) how = kRewrite;
    }
    switch (how) {
      case kRewrite:
        for (int c = atColumn_; c < column; ++c) out += glyphs_.glyphs[current.cells[Index(c, row)].ch].Text();
        break;
      case kForward:
        AppendCursorForward(out, column - atColumn_);
        jumped = true;
        break;
      case kCup:
        AppendCursorMove(out, column, row);
        jumped = true;
        break;
    }
    atColumn_ = column;
    atRow_ = row;
  }

 private:
  static std::size_t Index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }

  int Attr(const Cell& c) const { return c.attr == kUnknown ? -1 : (c.attr & 0x80) != 0 ? kOwnColours : c.attr; }

  // Whether the terminal's cell looks as the grid's does.
  bool Same(const Cell& shown, const Cell& cell) const {
    const int s = Attr(shown);
    if (s < 0) return false;
    const auto a = static_cast<std::size_t>(cell.attr & 0x7F);
    if (Blank(cell)) return Blank(shown) && looks_.blankKey[static_cast<std::size_t>(s)] == looks_.blankKey[a];
    return shown.ch == cell.ch && s != kOwnColours && looks_.look[static_cast<std::size_t>(s)] == looks_.look[a];
  }

  // Whether the pen in force draws the cell as the grid has it.
  bool PenDraws(const Cell& cell) const {
    if (pen_ < 0) return false;
    const auto a = static_cast<std::size_t>(cell.attr & 0x7F);
    const auto p = static_cast<std::size_t>(pen_);
    return Blank(cell) ? looks_.blankKey[p] == looks_.blankKey[a] : looks_.look[p] == looks_.look[a];
  }

  // What an erase leaves while a pen is in force.
  int EraseKey(int pen) const {
    if (pen < 0) return kNoErase;
    const Look& l = looks_.look[static_cast<std::size_t>(pen)];
    if (l.reverse) return kNoErase;
    if (l.bg == kDefaultColour || !output_.backgroundErase) return kOwnBackground;
    return l.bg;
  }

  void SelectPen(int attr) {
    out += looks_.sgr[static_cast<std::size_t>(attr)];
    pen_ = attr;
  }

  void CharsetOff() {
    if (!lineDrawing_) return;
    out += glyphs_.lineDrawingOff;
    lineDrawing_ = false;
  }

  int PaintCell(const Frame& current, int column, int row) {
    const Cell& cell = current.cells[Index(column, row)];
    MoveTo(current, column, row);
    if (!PenDraws(cell)) SelectPen(cell.attr & 0x7F);
    const Glyph& g = glyphs_.glyphs[cell.ch];
    if (g.lineDrawing != lineDrawing_) {
      out += g.lineDrawing ? glyphs_.lineDrawingOn : glyphs_.lineDrawingOff;
      lineDrawing_ = g.lineDrawing;
    }
    out += g.Text();
    shown_[Index(column, row)] = Cell{cell.ch, static_cast<std::uint8_t>(Blank(cell) ? pen_ : (cell.attr & 0x7F))};
    // After the last column the terminal's cursor waits to wrap: it is
    // placed explicitly again before the next cell.
    atColumn_ = column < kColumns ? column + 1 : -1;
    atRow_ = row;
    return column + 1;
  }

  // A run of blanks from `column`: written as spaces or erased, whichever
  // is shorter. Returns the column after the part it dealt with.
  int PaintBlanks(const Frame& current, int column, int row, int columns) {
    const auto a = static_cast<std::size_t>(current.cells[Index(column, row)].attr & 0x7F);
    const int key = looks_.blankKey[a];
    int end = column;
    while (end < columns && Blank(current.cells[Index(end + 1, row)]) &&
           looks_.blankKey[static_cast<std::size_t>(current.cells[Index(end + 1, row)].attr & 0x7F)] == key)
      ++end;
    int last = column;
    for (int c = column; c <= end; ++c)
      if (!Same(shown_[Index(c, row)], current.cells[Index(c, row)])) last = c;
    const int count = last - column + 1;

    const int penCost = PenDraws(current.cells[Index(column, row)]) ? 0 : static_cast<int>(looks_.sgr[a].size());
    const int spaces = count + penCost;
    int erasePen = -1;
    if (EraseKey(pen_) == key)
      erasePen = pen_;
    else if (EraseKey(static_cast<int>(a)) == key)
      erasePen = static_cast<int>(a);
    const int erasePenCost = erasePen == pen_ ? 0 : static_cast<int>(looks_.sgr[a].size());
    // Erasing to the line's end works when the grid's last column is the
    // terminal's: no cell beyond the grid is touched.
    const bool toLineEnd = end == kColumns && output_.columns == kColumns;
    constexpr int kMoveAfterErase = 4;  // the cursor stays: the next cell needs a jump
    int best = spaces;
    enum { kSpaces, kEraseLine, kEraseCharacters } how = kSpaces;
    if (erasePen >= 0 && toLineEnd && erasePenCost + 3 < best) best = erasePenCost + 3, how = kEraseLine;
    if (erasePen >= 0 && output_.eraseCharacters) {
      const int ech = erasePenCost + 3 + (count == 1 ? 0 : Digits(count)) + (last < columns ? kMoveAfterErase : 0);
      if (ech < best) best = ech, how = kEraseCharacters;
    }
    if (how == kSpaces) {
      for (int c = column; c <= last; ++c) PaintCell(current, c, row);
      return last + 1;
    }
    MoveTo(current, column, row);
    if (erasePen != pen_) SelectPen(erasePen);
    const int through = how == kEraseLine ? kColumns : last;
    if (how == kEraseLine)
      out += kEraseToLineEnd;
    else
      AppendEraseCharacters(out, count);
    const auto left = static_cast<std::uint8_t>(
        EraseKey(pen_) == looks_.blankKey[static_cast<std::size_t>(pen_)] ? pen_ : kOwnColours);
    for (int c = column; c <= through; ++c) shown_[Index(c, row)] = Cell{' ', left};
    return through + 1;
  }

  const Output& output_;
  const Looks& looks_;
  const GlyphSet& glyphs_;
  Cells shown_;
  int pen_;
  int atColumn_, atRow_;
  bool lineDrawing_ = false;
};

struct Candidate {
  std::string bytes;
  Cells shown;
  int pen;
  int atColumn, atRow;
  bool jumped;
};

Candidate Paint(const Output& output, const GlyphSet& glyphs, std::string prefix, const Cells& from, int pen,
                int atColumn, int atRow, const Frame& current) {
  Painter p(output, glyphs, from, pen, atColumn, atRow);
  p.Paint(current);
  return {prefix + p.out, p.Shown(), p.Pen(), p.AtColumn(), p.AtRow(), p.jumped || !prefix.empty()};
}

// The PC attribute whose erase leaves the most blank cells of the frame as
// they should be; -1 when no attribute's erase leaves any.
int BestEraseAttribute(const Output& output, const Frame& current) {
  const Looks& looks = LooksFor(output.mode, output.scheme);
  std::map<int, int> count;
  for (const Cell& c : current.cells)
    if (Blank(c)) ++count[looks.blankKey[static_cast<std::size_t>(c.attr & 0x7F)]];
  int best = -1, bestCount = 0;
  for (const Cell& c : current.cells) {
    if (!Blank(c)) continue;
    const auto a = static_cast<std::size_t>(c.attr & 0x7F);
    const Look& l = looks.look[a];
    if (l.reverse || l.bg == kDefaultColour) continue;
    const int n = count[looks.blankKey[a]];
    if (n > bestCount) best = static_cast<int>(a), bestCount = n;
  }
  return best;
}

}  // namespace

Frame FrameOf(const console::Screen& screen) {
  Frame f;
  for (std::size_t i = 0; i < f.cells.size(); ++i)
    f.cells[i] = Cell{screen.cells[i].ch, static_cast<std::uint8_t>(screen.cells[i].attr & 0x7F)};
  f.cursorColumn = screen.cursorColumn;
  f.cursorRow = screen.cursorRow;
  f.cursorVisible = console::CursorVisible(screen);
  return f;
}

Rendered RenderFrame(const Frame* previous, const Frame& current, const Output& output) {
  const GlyphSet& glyphs = output.glyphs != nullptr ? *output.glyphs : Utf8Glyphs();
  const Looks& looks = LooksFor(output.mode, output.scheme);
  std::vector<Candidate> candidates;
  if (previous != nullptr)
    candidates.push_back(Paint(output, glyphs, "", previous->cells, previous->pen, previous->cursorColumn,
                               previous->cursorRow, current));
  // The whole screen erased in the colours most of its blanks have, where
  // the terminal erases in the background colour and has exactly the grid's
  // size (a larger one would take the colour beyond the grid too).
  const bool exactSize = output.columns == kColumns && output.rows == kRows;
  const int eraseAttr = output.backgroundErase && exactSize ? BestEraseAttribute(output, current) : -1;
  const std::string enable = previous == nullptr ? glyphs.lineDrawingEnable : std::string();
  if (eraseAttr >= 0) {
    Cells blank;
    blank.fill(Cell{' ', static_cast<std::uint8_t>(eraseAttr)});
    candidates.push_back(Paint(output, glyphs,
                               enable + looks.sgr[static_cast<std::size_t>(eraseAttr)] + std::string(kClear), blank,
                               eraseAttr, 1, 1, current));
  }
  if (previous == nullptr) {
    Cells own;
    own.fill(Cell{' ', static_cast<std::uint8_t>(kOwnColours)});
    candidates.push_back(Paint(output, glyphs, enable + kClearInOwnColours, own, kOwnColours, 1, 1, current));
  }
  const Candidate& best =
      *std::min_element(candidates.begin(), candidates.end(),
                        [](const Candidate& a, const Candidate& b) { return a.bytes.size() < b.bytes.size(); });

  Rendered r;
  // The cursor stays out of sight while the drawing moves it about.
  const bool wasVisible = previous == nullptr || previous->cursorVisible;
  bool visible = previous != nullptr && previous->cursorVisible;
  if (best.jumped && wasVisible) {
    r.bytes = kHideCursor;
    visible = false;
  }
  r.bytes += best.bytes;
  const int cursorColumn = std::clamp(current.cursorColumn, 1, std::max(std::min(output.columns, kColumns), 1));
  const int cursorRow = std::clamp(current.cursorRow, 1, std::max(std::min(output.rows, kRows), 1));
  if (best.atColumn != cursorColumn || best.atRow != cursorRow) AppendCursorMove(r.bytes, cursorColumn, cursorRow);
  if (previous == nullptr || visible != current.cursorVisible)
    r.bytes += current.cursorVisible ? kShowCursor : kHideCursor;

  r.shown = current;
  r.shown.cells = best.shown;
  r.shown.pen = best.pen;
  r.shown.cursorColumn = cursorColumn;
  r.shown.cursorRow = cursorRow;
  return r;
}

std::string RenderFrame(const Frame* previous, const Frame& current, ColorMode mode, int columns, int rows) {
  Output output;
  output.mode = mode;
  output.columns = columns;
  output.rows = rows;
  return RenderFrame(previous, current, output).bytes;
}

}  // namespace verla::terminal
