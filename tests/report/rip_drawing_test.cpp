// The RIP bulletin's opening lines drawn as a RIP terminal draws them: the
// picture is read back pixel by pixel (a small painter over the SVG's shapes,
// in paint order) and compared with what the terminal shows at named points.
#include "report/rip_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bulletin/rip_preamble.h"
#include "report/stats_page.h"

namespace verla::report {
namespace {

// One painted shape of the picture, in paint order.
struct Shape {
  std::string kind;  // rect, polygon, line
  std::map<std::string, std::string> attrs;
};

std::vector<Shape> ShapesOf(const std::string& svg) {
  std::vector<Shape> shapes;
  const std::regex element("<(rect|polygon|line)((?: [a-z0-9-]+=\"[^\"]*\")*)/>");
  const std::regex attribute("([a-z0-9-]+)=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
    Shape s{(*it)[1].str(), {}};
    const std::string attrs = (*it)[2].str();
    for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attribute); a != std::sregex_iterator(); ++a)
      s.attrs[(*a)[1].str()] = (*a)[2].str();
    shapes.push_back(s);
  }
  return shapes;
}

double Num(const Shape& s, const char* name) { return std::stod(s.attrs.at(name)); }

std::vector<std::pair<double, double>> PointsOf(const Shape& s) {
  std::vector<std::pair<double, double>> points;
  const std::string& text = s.attrs.at("points");
  const std::regex pair("([0-9.]+),([0-9.]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pair); it != std::sregex_iterator(); ++it)
    points.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
  return points;
}

bool Inside(const std::vector<std::pair<double, double>>& poly, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto [xi, yi] = poly[i];
    const auto [xj, yj] = poly[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

double DistanceToSegment(double px, double py, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 == 0 ? 0 : std::clamp(((px - x1) * dx + (py - y1) * dy) / len2, 0.0, 1.0);
  return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

// The colour the picture shows at the middle of pixel (x, y): the last shape
// painted over it.
std::string ColourAt(const std::vector<Shape>& shapes, int px, int py) {
  const double x = px + 0.5, y = py + 0.5;
  std::string colour = "none";
  for (const Shape& s : shapes) {
    if (s.kind == "rect") {
      if (x >= Num(s, "x") && x < Num(s, "x") + Num(s, "width") && y >= Num(s, "y") &&
          y < Num(s, "y") + Num(s, "height"))
        colour = s.attrs.at("fill");
    } else if (s.kind == "polygon") {
      const auto poly = PointsOf(s);
      if (Inside(poly, x, y)) colour = s.attrs.at("fill");
      if (s.attrs.count("stroke"))
        for (std::size_t i = 0; i < poly.size(); ++i) {
          const auto [x1, y1] = poly[i];
          const auto [x2, y2] = poly[(i + 1) % poly.size()];
          if (DistanceToSegment(x, y, x1, y1, x2, y2) < 0.5) colour = s.attrs.at("stroke");
        }
    } else if (DistanceToSegment(x, y, Num(s, "x1"), Num(s, "y1"), Num(s, "x2"), Num(s, "y2")) < 0.5) {
      colour = s.attrs.at("stroke");
    }
  }
  return colour;
}

std::vector<std::string_view> Preamble() {
  return {std::begin(bulletin::kRipPreamble), std::end(bulletin::kRipPreamble)};
}

TEST(RipDrawing, TheBulletinsOpeningLinesDrawTheFramePanelAndButton) {
  const RipPicture picture = DrawRipPicture(Preamble(), {});
  EXPECT_TRUE(picture.unknown.empty()) << picture.unknown.front();
  EXPECT_NE(picture.svg.find("viewBox=\"0 0 640 350\""), std::string::npos);
  const std::vector<Shape> shapes = ShapesOf(picture.svg);
  const std::string black = "#000000", grey = "#aaaaaa", dark = "#555555", white = "#ffffff";
  struct Case {
    int x, y;
    const std::string& colour;
    const char* what;
  } cases[] = {
      {5, 5, black, "outside the frame"},
      {15, 140, white, "left edge"},
      {320, 12, white, "top edge"},
      {625, 140, dark, "right edge"},
      {320, 268, dark, "bottom edge"},
      {25, 140, grey, "bar, left of the panel"},
      {320, 20, grey, "bar, above the panel"},
      {615, 140, grey, "bar, right of the panel"},
      {31, 30, black, "panel, near its upper left corner"},
      {320, 140, black, "panel, middle"},
      {600, 250, black, "panel, near its lower right corner"},
      {25, 20, dark, "diagonal from the bar's upper left corner"},
      {615, 20, dark, "diagonal from the bar's upper right corner"},
      {25, 260, dark, "diagonal from the bar's lower left corner"},
      {625, 268, white, "outer diagonal at the lower right, drawn last in white"},
      {320, 275, black, "between frame and button"},
      {320, 295, grey, "button surface"},
      {320, 280, white, "button's bright bevel, above"},
      {12, 295, white, "button's bright bevel, left"},
      {320, 310, dark, "button's dark bevel, below"},
      {630, 295, dark, "button's dark bevel, right"},
      {320, 330, black, "below the button"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColourAt(shapes, c.x, c.y), c.colour) << c.what << " at (" << c.x << ", " << c.y << ")";
}

TEST(RipDrawing, ThePageIsSetInTheTextWindowInSevenByEightCells) {
  // The window is columns 5 to 85 and rows 4 to 30 of 7 x 8 pixel cells.
  const RipPicture picture = DrawRipPicture(Preamble(), {"\u250C\u2500 Calls", "", "x"});
  const std::regex text("<text x=\"([0-9]+)\" y=\"([0-9]+)\" textLength=\"([0-9]+)\"[^>]*>([^<]*)</text>");
  std::vector<std::smatch> rows;
  for (auto it = std::sregex_iterator(picture.svg.begin(), picture.svg.end(), text); it != std::sregex_iterator(); ++it)
    rows.push_back(*it);
  ASSERT_EQ(rows.size(), 2u);  // the empty line takes a row and draws nothing
  EXPECT_EQ(rows[0][1].str(), "35");
  EXPECT_EQ(rows[0][2].str(), "39");  // the first row's baseline, on pixel row 32 + 7
  EXPECT_EQ(rows[0][3].str(), "56");  // eight cells
  EXPECT_EQ(rows[0][4].str(), "\u250C\u2500 Calls");
  EXPECT_EQ(rows[1][2].str(), std::to_string(32 + 16 + 7));  // two rows further down
}

TEST(RipDrawing, TheTextWindowWrapsLongLinesAndScrollsWhenFull) {
  // A window 4 cells wide and 2 rows high (columns 0 to 3, rows 0 to 1).
  struct Case {
    const char* window;
    std::vector<std::string> lines;
    std::vector<std::string> shown;
  } cases[] = {
      {"!|w0000030111|#", {"abcdef"}, {"abcd", "ef"}},
      {"!|w0000030101|#", {"abcdef"}, {"abcd"}},            // wrapping off: cut
      {"!|w0000030111|#", {"1", "2", "3"}, {"2", "3"}},     // scrolled
      {"!|w0000030111|#", {"abcdefghij"}, {"efgh", "ij"}},  // scrolled while wrapping
      {"!|w0000030112|#", {"abcdef", "x"}, {"ef", "x"}},    // 8 x 14 cells, the same rule
      {"!|w0000030111|#",
       {"\u2502\u2502\u2502\u2502\u2502"},
       {"\u2502\u2502\u2502\u2502", "\u2502"}},  // a cell a character
  };
  const std::regex text(">([^<]*)</text>");
  for (const Case& c : cases) {
    const RipPicture picture = DrawRipPicture({c.window}, c.lines);
    std::vector<std::string> shown;
    for (auto it = std::sregex_iterator(picture.svg.begin(), picture.svg.end(), text); it != std::sregex_iterator();
         ++it)
      shown.push_back((*it)[1].str());
    EXPECT_EQ(shown, c.shown) << c.window;
  }
}

TEST(RipDrawing, ACommandItDoesNotKnowIsNamedAndTheRestIsStillDrawn) {
  struct Case {
    const char* line;
    std::vector<std::string> unknown;
  } cases[] = {
      {"!|Z0102|B0000010A", {"|Z0102"}},                    // no such command
      {"!|S0207|B0000010A", {"|S0207"}},                    // a hatched fill is not drawn as if solid
      {"!|B00000|L00000101", {"|B00000"}},                  // too few parameters
      {"!|c0G|L00000101", {"|c0G"}},                        // colour 16
      {"!|L0000010a", {"|L0000010a"}},                      // not a MegaNum
      {"!|W1|L00000101|W0|L00000101", {"|L00000101"}},      // exclusive-or cannot be shown
      {"!|1U0000101000000<><>", {"|1U0000101000000<><>"}},  // a button before any button style
      {"!|#|Z0102", {}},                                    // nothing after the end is read
      {"!|Z0102|*", {"|Z0102"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DrawRipPicture({c.line}, {}).unknown, c.unknown) << c.line;
  // What follows an unknown command is drawn all the same.
  const std::vector<Shape> shapes = ShapesOf(DrawRipPicture({"!|Z0102|S0104|B0A0A0K0K"}, {}).svg);
  EXPECT_EQ(ColourAt(shapes, 15, 15), "#aa0000");
}

TEST(RipDrawing, AResetClearsWhatWasDrawnBefore) {
  const std::vector<Shape> shapes = ShapesOf(DrawRipPicture({"!|S010F|B00000A0A|*|S0101|B0F0F0K0K"}, {}).svg);
  EXPECT_EQ(ColourAt(shapes, 5, 5), "#000000");
  EXPECT_EQ(ColourAt(shapes, 16, 16), "#0000aa");
}

TEST(RipDrawing, ThePageDrawsTheRipBulletinOnlyWhenTheRunWritesOne) {
  StatsFacts facts;
  facts.bulletinPages = {{"first page"}, {"second page"}};
  const auto pictures = [](const std::string& page) {
    std::size_t n = 0;
    for (std::size_t at = page.find("<svg class=\"rip\""); at != std::string::npos;
         at = page.find("<svg class=\"rip\"", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(pictures(StatsPage(facts)), 0u);

  facts.ripCommands.assign(std::begin(bulletin::kRipPreamble), std::end(bulletin::kRipPreamble));
  std::string page = StatsPage(facts);
  EXPECT_EQ(pictures(page), 1u);
  EXPECT_NE(page.find(">first page</text>"), std::string::npos);
  EXPECT_EQ(page.find("second page</text>"), std::string::npos);
  EXPECT_EQ(page.find("Not drawn"), std::string::npos);

  // A command the picture does not know is named, as text.
  facts.ripCommands.push_back("!|<b>|#");
  facts.ripCommands.erase(facts.ripCommands.end() - 2);  // the line that ended the commands
  page = StatsPage(facts);
  EXPECT_NE(page.find("Not drawn, unknown to this picture: <code>|&lt;b&gt;</code>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
}

}  // namespace
}  // namespace verla::report
