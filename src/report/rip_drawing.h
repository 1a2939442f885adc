#pragma once
// What a RIP terminal draws from the RIPscrip lines that head the RIP
// bulletin, as an inline SVG on the EGA screen RIPscrip 1.x draws on
// (640 x 350 pixels, the 16-colour palette). The lines are read command by
// command, so the picture follows whatever the bulletin holds; a command the
// drawing does not know is listed, never guessed at.
#include <string>
#include <string_view>
#include <vector>

namespace verla::report {

struct RipPicture {
  std::string svg;                   // an <svg> element with viewBox="0 0 640 350"
  std::vector<std::string> unknown;  // each command not drawn, as written ("|X0102")
};

// `commandLines` are the RIPscrip lines ("!|...") in code page 437 as the
// bulletin holds them; `textLines` the lines the board then shows in the text
// window (the first page), in UTF-8, one character a cell.
RipPicture DrawRipPicture(const std::vector<std::string_view>& commandLines, const std::vector<std::string>& textLines);

// The page's part for the RIP bulletin: the picture in a frame of its own
// (scrolled sideways where the screen is narrow, never squeezed), and every
// command it does not draw named below it.
std::string RipBulletinPart(const std::vector<std::string>& commandLines, const std::vector<std::string>& firstPage);

// The colour of EGA palette entry 0..15 as "#rrggbb".
std::string_view EgaColour(int index);

}  // namespace verla::report
