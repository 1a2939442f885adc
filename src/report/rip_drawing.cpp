#include "report/rip_drawing.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "common/cp437.h"
#include "report/html_parts.h"

namespace verla::report {

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 350;

constexpr std::string_view kEgaPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// Text cells of the text window for each of its size codes (pixels).
struct CellSize {
  int width, height;
};
constexpr CellSize kCellSizes[] = {{8, 8}, {7, 8}, {8, 14}, {7, 14}, {16, 14}};

// The colour the board's text takes in the text window: the terminal's
// default text attribute, light grey on black.
constexpr int kTextColour = 7;

int MegaDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// The parameters of one command, read MegaNum by MegaNum.
class Params {
 public:
  explicit Params(std::string_view text) : rest_(text) {}

  int Next(std::size_t width) {
    if (rest_.size() < width) {
      ok_ = false;
      return 0;
    }
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const int digit = MegaDigit(rest_[i]);
      if (digit < 0) ok_ = false;
      value = value * 36 + std::max(digit, 0);
    }
    rest_.remove_prefix(width);
    return value;
  }
  std::string_view Rest() {
    std::string_view all = rest_;
    rest_ = {};
    return all;
  }
  // Every parameter read, each a MegaNum, and nothing left over.
  bool Whole() const { return ok_ && rest_.empty(); }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

struct Point {
  int x, y;
};

struct ButtonStyle {
  int bevel = 0;
  int labelColour = 15;
  int bright = 15;
  int dark = 8;
  int surface = 7;
  int corner = 7;
};

struct TextWindow {
  int left = 0, top = 0, right = 79, bottom = 42;
  bool wrap = true;
  int size = 0;
};

class Drawing {
 public:
  Drawing() { Reset(); }

  // Draws one command; false when the drawing does not know it.
  bool Command(std::string_view command);
  bool Ended() const { return ended_; }
  const TextWindow& Window() const { return window_; }
  std::string& Body() { return body_; }

 private:
  void Reset() {
    body_.clear();
    Rect(0, 0, kScreenWidth - 1, kScreenHeight - 1, 0);
    drawColour_ = 15;
    fillColour_ = 15;
    fillPattern_ = 1;
    button_.reset();
    window_ = TextWindow{};
    xorMode_ = false;
  }
  void Rect(int x0, int y0, int x1, int y1, int colour) {
    body_ += "<rect x=\"" + std::to_string(std::min(x0, x1)) + "\" y=\"" + std::to_string(std::min(y0, y1)) +
             "\" width=\"" + std::to_string(std::abs(x1 - x0) + 1) + "\" height=\"" +
             std::to_string(std::abs(y1 - y0) + 1) + "\" fill=\"" + std::string(EgaColour(colour)) + "\"/>";
  }
  // A pixel is the unit square at its coordinates, so outlines run through
  // the middle of the pixels they colour.
  static std::string Points(const std::vector<Point>& points) {
    std::string s;
    for (const Point& p : points) {
      if (!s.empty()) s += ' ';
      s += std::to_string(p.x) + ".5," + std::to_string(p.y) + ".5";
    }
    return s;
  }
  void Line(Point a, Point b, int colour) {
    body_ += "<line x1=\"" + std::to_string(a.x) + ".5\" y1=\"" + std::to_string(a.y) + ".5\" x2=\"" +
             std::to_string(b.x) + ".5\" y2=\"" + std::to_string(b.y) + ".5\" stroke-linecap=\"square\" stroke=\"" +
             std::string(EgaColour(colour)) + "\"/>";
  }
  // Filled in the fill colour, outlined in the drawing colour, as the
  // terminal's filled polygon is.
  void Polygon(const std::vector<Point>& points) {
    body_ += "<polygon points=\"" + Points(points) + "\" fill=\"" + std::string(EgaColour(fillColour_)) +
             "\" stroke=\"" + std::string(EgaColour(drawColour_)) + "\"/>";
  }
  void Button(Point a, Point b, const ButtonStyle& style);

  std::string body_;
  int drawColour_ = 15;
  int fillColour_ = 15;
  int fillPattern_ = 1;
  std::optional<ButtonStyle> button_;
  TextWindow window_;
  bool xorMode_ = false;
  bool ended_ = false;
};

void Drawing::Button(Point a, Point b, const ButtonStyle& style) {
  const int x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const int y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  Rect(x0, y0, x1, y1, style.surface);
  const int n = std::min({style.bevel, (x1 - x0) / 2, (y1 - y0) / 2});
  if (n <= 0) return;
  // The bevel lies inside the button: bright above and to the left, dark
  // below and to the right, the two corners where they meet in the corner
  // colour.
  const std::string bright(EgaColour(style.bright)), dark(EgaColour(style.dark));
  auto band = [&](const std::string& colour, const std::vector<Point>& corners) {
    std::string points;
    for (const Point& p : corners) {
      if (!points.empty()) points += ' ';
      points += std::to_string(p.x) + "," + std::to_string(p.y);
    }
    body_ += "<polygon points=\"" + points + "\" fill=\"" + colour + "\"/>";
  };
  const int r = x1 + 1, d = y1 + 1;  // the far pixel edges
  band(bright, {{x0, y0}, {r, y0}, {r - n, y0 + n}, {x0 + n, y0 + n}, {x0 + n, d - n}, {x0, d}});
  band(dark, {{r, y0}, {r, d}, {x0, d}, {x0 + n, d - n}, {r - n, d - n}, {r - n, y0 + n}});
  for (int i = 0; i < n; ++i) {
    Rect(x1 - i, y0 + i, x1 - i, y0 + i, style.corner);
    Rect(x0 + i, y1 - i, x0 + i, y1 - i, style.corner);
  }
}

bool Drawing::Command(std::string_view command) {
  if (command == "*") {
    Reset();
    return true;
  }
  if (command == "#") {
    ended_ = true;
    return true;
  }
  if (command.empty()) return false;
  const bool level1 = command[0] == '1';
  if (level1 && command.size() < 2) return false;
  const char letter = level1 ? command[1] : command[0];
  Params p(command.substr(level1 ? 2 : 1));
  auto colourOk = [](int c) { return c >= 0 && c <= 15; };
  if (level1) {
    switch (letter) {
      case 'K':  // mouse fields: nothing to see
        return p.Whole();
      case 'B': {
        ButtonStyle style;
        (void)p.Next(2);  // width and height 0: the button takes its own corners
        (void)p.Next(2);
        (void)p.Next(2);  // label orientation: the drawing writes no label
        const int flags = p.Next(4);
        style.bevel = p.Next(2);
        style.labelColour = p.Next(2);
        (void)p.Next(2);  // label shadow
        style.bright = p.Next(2);
        style.dark = p.Next(2);
        style.surface = p.Next(2);
        (void)p.Next(2);  // button group
        const int flags2 = p.Next(2);
        (void)p.Next(2);  // underline colour
        style.corner = p.Next(2);
        (void)p.Next(6);  // reserved
        // Plain (256) and bevelled (512) buttons are drawn; the other kinds
        // (icons, chiselled or recessed looks, radio and check boxes) are not.
        const bool plain = (flags & ~(256 | 512)) == 0 && flags2 == 0;
        if (!p.Whole() || !plain || !colourOk(style.bright) || !colourOk(style.dark) || !colourOk(style.surface) ||
            !colourOk(style.corner) || !colourOk(style.labelColour))
          return false;
        if ((flags & 512) == 0) style.bevel = 0;
        button_ = style;
        return true;
      }
      case 'U': {
        const Point a{p.Next(2), p.Next(2)};
        const Point b{p.Next(2), p.Next(2)};
        (void)p.Next(2);  // hot key
        (void)p.Next(1);  // flags
        (void)p.Next(1);  // reserved
        const std::string_view text = p.Rest();
        // Icon, label and host command, each ended by "<>": drawn only
        // without icon and label.
        if (!button_ || text.substr(0, 4) != "<><>") return false;
        Button(a, b, *button_);
        return true;
      }
      default:
        return false;
    }
  }
  switch (letter) {
    case 'S': {
      const int pattern = p.Next(2), colour = p.Next(2);
      if (!p.Whole() || pattern != 1 || !colourOk(colour)) return false;  // only solid fills
      fillPattern_ = pattern;
      fillColour_ = colour;
      return true;
    }
    case 'c': {
      const int colour = p.Next(2);
      if (!p.Whole() || !colourOk(colour)) return false;
      drawColour_ = colour;
      return true;
    }
    case 'B': {
      const int x0 = p.Next(2), y0 = p.Next(2), x1 = p.Next(2), y1 = p.Next(2);
      if (!p.Whole() || xorMode_) return false;
      Rect(x0, y0, x1, y1, fillColour_);
      return true;
    }
    case 'p': {
      const int count = p.Next(2);
      std::vector<Point> points;
      for (int i = 0; i < count; ++i) points.push_back({p.Next(2), p.Next(2)});
      if (!p.Whole() || count < 2 || static_cast<int>(points.size()) != count || xorMode_) return false;
      Polygon(points);
      return true;
    }
    case 'L': {
      const Point a{p.Next(2), p.Next(2)};
      const Point b{p.Next(2), p.Next(2)};
      if (!p.Whole() || xorMode_) return false;
      Line(a, b, drawColour_);
      return true;
    }
    case 'Y':  // the font of graphics text, which nothing here writes
      for (int i = 0; i < 4; ++i) (void)p.Next(2);
      return p.Whole();
    case 'W': {  // write mode: 0 copies, 1 is exclusive-or, which the picture cannot show
      const std::string_view mode = p.Rest();
      if (mode != "0" && mode != "00" && mode != "1" && mode != "01") return false;
      xorMode_ = mode.back() == '1';
      return true;
    }
    case 'w': {
      TextWindow w;
      w.left = p.Next(2);
      w.top = p.Next(2);
      w.right = p.Next(2);
      w.bottom = p.Next(2);
      w.wrap = p.Next(1) != 0;
      w.size = p.Next(1);
      if (!p.Whole() || w.size > 4 || w.right < w.left || w.bottom < w.top) return false;
      window_ = w;
      return true;
    }
    default:
      return false;
  }
}

// Splits a "!|a|b|c" line into its commands.
std::vector<std::string_view> CommandsOf(std::string_view line) {
  std::vector<std::string_view> commands;
  if (line.empty() || line[0] != '!') return commands;
  line.remove_prefix(1);
  while (!line.empty()) {
    if (line[0] != '|') {
      commands.push_back(line);  // text outside a command
      break;
    }
    line.remove_prefix(1);
    const std::size_t end = line.find('|');
    commands.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return commands;
}

std::string Utf8Of(std::string_view cp437) { return Cp437ToUtf8(cp437); }

// A UTF-8 line cut into the characters that take one text cell each.
std::vector<std::string_view> CellsOf(std::string_view line) {
  std::vector<std::string_view> cells;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t n = 1;
    while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80) ++n;
    cells.push_back(line.substr(i, n));
    i += n;
  }
  return cells;
}

// The text lines as the text window shows them: cut into rows of its width
// (wrapping on) or cut off (wrapping off), the last rows kept when there are
// more than it holds, as it scrolls.
std::vector<std::vector<std::string_view>> WindowRows(const TextWindow& w, const std::vector<std::string>& textLines) {
  const std::size_t columns = static_cast<std::size_t>(w.right - w.left + 1);
  const std::size_t rows = static_cast<std::size_t>(w.bottom - w.top + 1);
  std::vector<std::vector<std::string_view>> out;
  for (const std::string& line : textLines) {
    const std::vector<std::string_view> cells = CellsOf(line);
    std::size_t at = 0;
    do {
      const std::size_t n = std::min(columns, cells.size() - at);
      out.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(at),
                       cells.begin() + static_cast<std::ptrdiff_t>(at + n));
      at = w.wrap ? at + n : cells.size();
    } while (at < cells.size());
  }
  if (out.size() > rows) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(rows));
  return out;
}

}  // namespace

std::string_view EgaColour(int index) { return kEgaPalette[static_cast<std::size_t>(index & 15)]; }

RipPicture DrawRipPicture(const std::vector<std::string_view>& commandLines,
                          const std::vector<std::string>& textLines) {
  RipPicture picture;
  Drawing drawing;
  for (std::string_view line : commandLines) {
    for (std::string_view command : CommandsOf(line)) {
      if (drawing.Ended()) break;
      if (!drawing.Command(command)) picture.unknown.push_back("|" + Utf8Of(command));
    }
  }
  const TextWindow& w = drawing.Window();
  const CellSize cell = kCellSizes[w.size];
  std::string& body = drawing.Body();
  const std::vector<std::vector<std::string_view>> rows = WindowRows(w, textLines);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string utf8;
    for (std::string_view character : rows[i]) utf8 += character;
    if (utf8.find_first_not_of(' ') == std::string::npos) continue;
    const int top = (w.top + static_cast<int>(i)) * cell.height;
    // Each row is stretched to exactly its cells, so columns stay columns
    // whatever monospace font the browser has.
    body += "<text x=\"" + std::to_string(w.left * cell.width) + "\" y=\"" + std::to_string(top + cell.height - 1) +
            "\" textLength=\"" + std::to_string(static_cast<int>(rows[i].size()) * cell.width) +
            "\" lengthAdjust=\"spacingAndGlyphs\" font-size=\"" + std::to_string(cell.height) + "\" fill=\"" +
            std::string(EgaColour(kTextColour)) + "\">" + HtmlText(utf8) + "</text>";
  }
  picture.svg =
      "<svg class=\"rip\" viewBox=\"0 0 640 350\" role=\"img\" "
      "aria-labelledby=\"rip-title\" shape-rendering=\"crispEdges\" font-family=\"monospace\" "
      "xml:space=\"preserve\"><title id=\"rip-title\">The RIP bulletin's first page as a RIP terminal draws "
      "it</title>" +
      body + "</svg>";
  return picture;
}

std::string RipBulletinPart(const std::vector<std::string>& commandLines, const std::vector<std::string>& firstPage) {
  const std::vector<std::string_view> lines(commandLines.begin(), commandLines.end());
  const RipPicture picture = DrawRipPicture(lines, firstPage);
  std::string s = "<h2>The RIP bulletin as a RIP terminal draws it</h2><figure class=\"rip-screen\">";
  s += "<div class=\"rip-frame\">" + picture.svg + "</div>";
  s += "<figcaption>The RIPscrip lines at the head of the RIP bulletin, drawn on the 640 &times; 350 EGA screen, "
       "with the first page in the text window they set.</figcaption></figure>";
  if (!picture.unknown.empty()) {
    s += "<p class=\"rip-unknown\">Not drawn, unknown to this picture:";
    for (const std::string& command : picture.unknown) s += " <code>" + HtmlText(command) + "</code>";
    s += "</p>";
  }
  return s;
}

}  // namespace verla::report
