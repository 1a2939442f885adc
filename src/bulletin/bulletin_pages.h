#pragma once
// The four pages of the statistics bulletin: each page's lines as callers
// see them, and the lines of the file, where the board's page codes frame
// every page (all in code page 437, without their line ends).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/activity_tallies.h"
#include "records/board_file.h"
#include "records/config_record.h"

namespace verla::bulletin {

inline constexpr int kFigureWidth = 5;
inline constexpr int kDoorNumberWidth = 2;
inline constexpr std::size_t kNoticeWidth = 34;
inline constexpr std::size_t kDoorNameWidth = 25;

// The board's codes around every page of the file: before it, clear the
// caller's screen and show the page without a "more" stop; after it, wait
// for a key.
inline constexpr std::string_view kPageHead = " @CLS@ @NOSTOP@";
inline constexpr std::string_view kPageFoot = " @PAUSE@ ";

// Pages 1 to 4, each its lines between the page codes.
using BulletinPages = std::vector<std::vector<std::string>>;

// The board's line on pages 2 to 4, after "From : ", of a board without a
// board file of its own.
inline constexpr std::string_view kCreditText = kShippedCreditText;

// The maker's notice, filled with spaces to the width of its cell.
std::string NoticeText();

// value in decimal, a minus sign before a negative one, right-aligned by
// spaces in width characters; a wider value is written whole.
std::string FormatFigure(std::int64_t value, int width = kFigureWidth);

// Fills DoorNames[door] of the record with spaces to 25 characters; a name
// already that long is left as it is.
void PadDoorName(ConfigRecord& config, int door);
// The same for every door listed on page 4 (1 to DoorCount, at most 99).
void PadDoorNames(ConfigRecord& config);
// The name of a door as page 4 shows it: filled with spaces to 25 characters.
std::string PaddedDoorName(const ConfigRecord& config, int door);

// The line of page 4 for one door (its name already padded).
std::string DoorLine(int door, std::string_view name, std::int32_t uses);

// Pages 1 to 4 of these figures (their derived ones worked out) and door
// names (filled or not); creditText is the board's line on pages 2 to 4
// after "From : " (code page 437).
BulletinPages PagesOf(const ActivityTallies& tallies, const ConfigRecord& config, std::string_view creditText);

// Calls each with every line of the file in turn: every page between its
// codes, as a view of the page's own line (nothing is copied).
template <class Each>
void ForEachFileLine(const BulletinPages& pages, Each&& each) {
  for (const std::vector<std::string>& page : pages) {
    each(kPageHead);
    for (const std::string& line : page) each(std::string_view(line));
    each(kPageFoot);
  }
}

// The lines of the file: every page between its codes.
std::vector<std::string> FileLinesOf(const BulletinPages& pages);

// The lines of the file for these figures: FileLinesOf(PagesOf(...)).
std::vector<std::string> BulletinPageLines(const ActivityTallies& tallies, const ConfigRecord& config,
                                           std::string_view creditText);

}  // namespace verla::bulletin
