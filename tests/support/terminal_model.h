#pragma once
// A strict little terminal for the tests and the byte benchmark: it takes
// the bytes the program sends and keeps the cells they leave, with their
// colours as the terminal would show them. It knows only what the program
// may send (cursor moves, SGR, cursor on/off, the meta key mode, the erase
// sequences, the line-drawing switches) and printable text; anything else, a
// control byte or a byte of 0x80..0x9F outside UTF-8 above all, is noted as
// a fault.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace verla::testing {

// A colour as the terminal holds it: kOwnColour (the terminal's default),
// a palette index 0..255, or kRgbColour | 0xRRGGBB.
inline constexpr int kOwnColour = -1;
inline constexpr int kRgbColour = 1 << 24;

struct ModelCell {
  char32_t glyph = U' ';
  int fg = kOwnColour;
  int bg = kOwnColour;
  bool bold = false;
  bool reverse = false;
  bool lineDrawing = false;  // came through the line-drawing set
  bool drawn = false;        // written or erased since the start
};

struct ModelOptions {
  int columns = 80;
  int rows = 25;
  bool utf8 = true;             // text bytes are UTF-8; otherwise Latin-1
  bool backgroundErase = true;  // erasing fills in the background colour
};

class TerminalModel {
 public:
  explicit TerminalModel(const ModelOptions& options = {});

  void Feed(std::string_view bytes);

  const ModelCell& At(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * options_.columns + (column - 1))];
  }
  // The glyphs of a row from `column`, `length` cells, as UTF-8.
  std::string Text(int column, int row, int length) const;
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  bool CursorVisible() const { return cursorVisible_; }
  // xterm's "meta sends escape" (mode 1036, with its save and restore); off
  // at the start, as Debian's xterm has it.
  bool MetaSendsEscape() const { return metaSendsEscape_; }
  // Everything it did not understand or that no terminal should get.
  const std::vector<std::string>& Faults() const { return faults_; }
  // Bytes that were in 0x80..0x9F (outside UTF-8 sequences when utf8).
  int C1Bytes() const { return c1Bytes_; }

 private:
  void Fault(const std::string& what);
  void Put(char32_t glyph);
  void Erase(int fromColumn, int toColumn, int row);
  void Csi(std::string_view params, char final);
  void Sgr(std::string_view params);

  ModelOptions options_;
  std::vector<ModelCell> cells_;
  ModelCell pen_;
  int column_ = 1, row_ = 1;
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  bool metaSendsEscape_ = false, savedMetaSendsEscape_ = false;
  bool g0LineDrawing_ = false, g1LineDrawing_ = false, shifted_ = false;
  std::string pending_;  // an escape or UTF-8 sequence cut at the end of a feed
  std::vector<std::string> faults_;
  int c1Bytes_ = 0;
};

// Visible sameness: a blank shows only its background (or, reversed, its
// foreground); a glyph shows its colours, bold and reverse too.
bool LooksSame(const ModelCell& a, const ModelCell& b);

}  // namespace verla::testing
