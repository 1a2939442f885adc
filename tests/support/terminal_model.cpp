/*
 * Takes the byte stream a program writes to its terminal and replays it into a grid of cells that
 * tests can read back. Feed cuts the bytes into escape sequences, control bytes and characters;
 * Csi and Sgr act on the sequences, Put and Erase write the cells. They share the pen, the cursor
 * and the pending wrap, so the result depends on the order of the bytes but not on how they are
 * split over calls. Columns and rows count from 1, and what is not understood becomes a fault,
 * after which reading goes on.
 */
#include "support/terminal_model.h"

#include <algorithm>
#include <cstdlib>

namespace verla::testing {

namespace {

// The VT100 line-drawing set: what the bytes 0x5F..0x7E show (and '0', the
// solid block some terminals add).
char32_t LineDrawingGlyph(unsigned char b) {
  switch (b) {
    case '`':
      return U'\u25C6';
    case 'a':
      return U'\u2592';
    case 'f':
      return U'\u00B0';
    case 'g':
      return U'\u00B1';
    case 'j':
      return U'\u2518';
    case 'k':
      return U'\u2510';
    case 'l':
      return U'\u250C';
    case 'm':
      return U'\u2514';
    case 'n':
      return U'\u253C';
    case 'q':
      return U'\u2500';
    case 't':
      return U'\u251C';
    case 'u':
      return U'\u2524';
    case 'v':
      return U'\u2534';
    case 'w':
      return U'\u252C';
    case 'x':
      return U'\u2502';
    case 'y':
      return U'\u2264';
    case 'z':
      return U'\u2265';
    case '{':
      return U'\u03C0';
    case '|':
      return U'\u2260';
    case '}':
      return U'\u00A3';
    case '~':
      return U'\u00B7';
    case '0':
      return U'\u2588';
    default:
      return b;
  }
}

// Picks the shortest UTF-8 form by the size of the code point. U+2500 takes the three-byte branch:
// 0xE0 | 2, 0x80 | 0x14, 0x80 | 0, which is E2 94 80.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// An empty field counts as 0 and an empty string gives one 0, so the result has at least one
// element and Csi may read p[0] unchecked. "5;" gives 5 and 0.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> n;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = params.find(';', start);
    const std::string field(params.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    n.push_back(field.empty() ? 0 : std::atoi(field.c_str()));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return n;
}

}  // namespace

// The cells lie row after row, 80 by 25 making 2000, and start as blanks with drawn false, which
// tells untouched cells from erased ones.
TerminalModel::TerminalModel(const ModelOptions& options)
    : options_(options), cells_(static_cast<std::size_t>(options.columns * options.rows)) {}

// Only the first 20 messages are kept, so one bad stream cannot fill the list without end;
// c1Bytes_ goes on counting after that.
void TerminalModel::Fault(const std::string& what) {
  if (faults_.size() < 20) faults_.push_back(what);
}

std::string TerminalModel::Text(int column, int row, int length) const {
  std::string s;
  for (int c = column; c < column + length && c <= options_.columns; ++c) AppendUtf8(s, At(c, row).glyph);
  return s;
}

// A glyph in the last column leaves the cursor there with the wrap pending. Only another glyph
// makes it a fault and goes to column 1 of the next row; a cursor move in between clears it, so
// filling column 80 exactly is allowed. On the last row nothing scrolls: the text goes on in that
// same row.
void TerminalModel::Put(char32_t glyph) {
  if (wrapPending_) {
    Fault("text past the last column of row " + std::to_string(row_));
    wrapPending_ = false;
    column_ = 1;
    if (row_ < options_.rows) ++row_;
  }
  ModelCell c = pen_;
  c.drawn = true;
  // SO and SI choose which of the two sets is in force; ESC ( and ESC ) choose what each set
  // holds. Both must agree before a byte is translated.
  const bool lineDrawing = shifted_ ? g1LineDrawing_ : g0LineDrawing_;
  if (lineDrawing && glyph >= 0x5F && glyph <= 0x7E) {
    c.glyph = LineDrawingGlyph(static_cast<unsigned char>(glyph));
    c.lineDrawing = true;
  } else if (lineDrawing && glyph == '0') {
    c.glyph = LineDrawingGlyph('0');
    c.lineDrawing = true;
  } else {
    c.glyph = glyph;
  }
  cells_[static_cast<std::size_t>((row_ - 1) * options_.columns + (column_ - 1))] = c;
  if (column_ == options_.columns)
    wrapPending_ = true;
  else
    ++column_;
}

// Both columns are inclusive, and the part past the right edge is dropped. The blank takes at most
// the pen's background, never its foreground, bold or reverse, and the cursor stays where it is.
void TerminalModel::Erase(int fromColumn, int toColumn, int row) {
  ModelCell blank;
  blank.drawn = true;
  if (options_.backgroundErase) blank.bg = pen_.bg;
  for (int c = fromColumn; c <= toColumn && c <= options_.columns; ++c)
    cells_[static_cast<std::size_t>((row - 1) * options_.columns + (c - 1))] = blank;
}

// The parameters work from left to right on the pen: "0;1;37;40" resets it, then sets bold,
// foreground 7 and background 0. A bare ESC [ m reads as 0 and so resets too.
void TerminalModel::Sgr(std::string_view params) {
  const std::vector<int> p = Numbers(params);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      pen_ = ModelCell{};
    } else if (v == 1) {
      pen_.bold = true;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v >= 30 && v <= 37) {
      pen_.fg = v - 30;
    } else if (v >= 40 && v <= 47) {
      pen_.bg = v - 40;
    } else if (v >= 90 && v <= 97) {
      // Bright colours follow the eight plain ones in the palette: 93 becomes 93 - 90 + 8 = 11.
      pen_.fg = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      pen_.bg = v - 100 + 8;
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? pen_.fg : pen_.bg) = p[i + 2];
      // Steps over the 5 and the index, which would otherwise be read as codes of their own: the 7
      // of "38;5;7" would turn on reverse.
      i += 2;
    } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      (v == 38 ? pen_.fg : pen_.bg) = kRgbColour | (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
      // 170;85;0 is stored as kRgbColour | 0xAA5500; the extra bit keeps a dark RGB value such as
      // 0x000005 apart from palette index 5.
      i += 4;
    } else {
      // A 38 or 48 with too few numbers after it ends here as well, and those numbers are then
      // read as separate codes.
      Fault("SGR parameter " + std::to_string(v));
    }
  }
}

void TerminalModel::Csi(std::string_view params, char final) {
  if (final == 'm') return Sgr(params);
  if (params == "?25" && (final == 'h' || final == 'l')) {
    cursorVisible_ = final == 'h';
    return;
  }
  // There is one saved value, so a second save replaces the first, and a restore without a save
  // gives the initial off.
  if (params == "?1036" && (final == 's' || final == 'h' || final == 'l' || final == 'r')) {
    if (final == 's')
      savedMetaSendsEscape_ = metaSendsEscape_;
    else if (final == 'r')
      metaSendsEscape_ = savedMetaSendsEscape_;
    else
      metaSendsEscape_ = final == 'h';
    return;
  }
  // This has to come before Numbers: atoi reads "?1" as 0, so "?1K" would otherwise erase like a
  // plain K.
  if (!params.empty() && params[0] == '?') return Fault("private mode " + std::string(params) + final);
  const std::vector<int> p = Numbers(params);
  // For moves and erases a missing count and 0 both mean 1.
  const int n = p[0] == 0 ? 1 : p[0];
  switch (final) {
    case 'H': {
      const int row = p[0] == 0 ? 1 : p[0];
      const int column = p.size() < 2 || p[1] == 0 ? 1 : p[1];
      if (row > options_.rows || column > options_.columns)
        Fault("cursor moved off the screen to " + std::to_string(column) + "," + std::to_string(row));
      // Clamped after the fault, so that later writes still index inside cells_.
      row_ = std::min(row, options_.rows);
      column_ = std::min(column, options_.columns);
      wrapPending_ = false;
      return;
    }
    case 'C':
      column_ = std::min(column_ + n, options_.columns);
      wrapPending_ = false;
      return;
    case 'X':
      // With the cursor in column 5 and a count of 3 this blanks columns 5 to 7.
      Erase(column_, column_ + n - 1, row_);
      wrapPending_ = false;
      return;
    case 'K':
      if (p[0] != 0) return Fault("EL " + std::string(params));
      Erase(column_, options_.columns, row_);
      wrapPending_ = false;
      return;
    case 'J':
      if (p[0] != 2) return Fault("ED " + std::string(params));
      for (int r = 1; r <= options_.rows; ++r) Erase(1, options_.columns, r);
      return;
    default:
      Fault(std::string("CSI ") + std::string(params) + final);
  }
}

void TerminalModel::Feed(std::string_view input) {
  // What the last call left unfinished goes in front, so "ESC [ 3" followed by "1m" is read as one
  // sequence.
  std::string bytes = pending_ + std::string(input);
  pending_.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      if (i + 1 >= bytes.size()) {
        pending_ = bytes.substr(i);
        return;
      }
      const char next = bytes[i + 1];
      if (next == '[') {
        std::size_t j = i + 2;
        // A byte of 0x40..0x7E ends the sequence; everything before it is handed to Csi as
        // parameters.
        while (j < bytes.size() &&
               (static_cast<unsigned char>(bytes[j]) < 0x40 || static_cast<unsigned char>(bytes[j]) > 0x7E))
          ++j;
        if (j >= bytes.size()) {
          // Kept from the ESC on, since the next call scans the sequence again from its start.
          pending_ = bytes.substr(i);
          return;
        }
        Csi(std::string_view(bytes).substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
      } else if (next == '(' || next == ')') {
        if (i + 2 >= bytes.size()) {
          pending_ = bytes.substr(i);
          return;
        }
        const bool lineDrawing = bytes[i + 2] == '0';
        if (!lineDrawing && bytes[i + 2] != 'B') Fault(std::string("charset ") + bytes[i + 2]);
        (next == '(' ? g0LineDrawing_ : g1LineDrawing_) = lineDrawing;
        i += 3;
      } else {
        Fault(std::string("ESC ") + next);
        // Only the ESC and one byte are skipped; whatever follows is read as ordinary input.
        i += 2;
      }
      continue;
    }
    if (b == 0x0E || b == 0x0F) {  // SO, SI
      shifted_ = b == 0x0E;
      ++i;
      continue;
    }
    if (b == '\r' || b == '\n') {
      // Only the very end sends line ends (for the shell's prompt).
      if (b == '\r')
        column_ = 1;
      else if (row_ < options_.rows)
        ++row_;
      wrapPending_ = false;
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      Fault("control byte " + std::to_string(b));
      ++i;
      continue;
    }
    if (b < 0x80) {
      Put(b);
      ++i;
      continue;
    }
    if (!options_.utf8) {
      // Latin-1 bytes from 0xA0 up equal their Unicode code points and can go to Put as they are;
      // the C1 range below is counted and not drawn.
      if (b < 0xA0) {
        ++c1Bytes_;
        Fault("C1 byte " + std::to_string(b));
      } else {
        Put(b);
      }
      ++i;
      continue;
    }
    // The lead byte tells how many bytes follow; 0x80..0xBF cannot start a sequence and gives -1.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) {
      if (b < 0xA0) ++c1Bytes_;
      Fault("stray UTF-8 byte " + std::to_string(b));
      ++i;
      continue;
    }
    if (i + static_cast<std::size_t>(extra) >= bytes.size()) {
      pending_ = bytes.substr(i);
      return;
    }
    // The mask strips the length bits of the lead byte, then each further byte adds six bits: E2
    // 94 80 goes 0x2, 0x94, 0x2500.
    char32_t cp = b & (extra == 3 ? 0x07 : extra == 2 ? 0x0F : 0x1F);
    for (int k = 1; k <= extra; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0x3F);
    if (cp >= 0x80 && cp < 0xA0) {
      ++c1Bytes_;
      Fault("C1 control in UTF-8");
    }
    Put(cp);
    i += 1 + static_cast<std::size_t>(extra);
  }
}

bool LooksSame(const ModelCell& a, const ModelCell& b) {
  const bool blankA = a.glyph == U' ', blankB = b.glyph == U' ';
  if (blankA != blankB) return false;
  if (blankA) {
    // The -2 stands for the default foreground shown as a background, which must not equal the
    // default background, -1. A reversed blank with foreground 4 thus matches a plain one with
    // background 4.
    const int showA = a.reverse ? (a.fg == kOwnColour ? -2 : a.fg) : a.bg;
    const int showB = b.reverse ? (b.fg == kOwnColour ? -2 : b.fg) : b.bg;
    return showA == showB;
  }
  return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.reverse == b.reverse;
}

}  // namespace verla::testing
