#pragma once
// The four pages of the statistics bulletin, as the lines of the file (in
// code page 437, without their line ends).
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

// Every line of pages 1 to 4, framing lines included; creditText is the
// board's line on pages 2 to 4 after "From : " (code page 437).
std::vector<std::string> BulletinPageLines(const ActivityTallies& tallies, const ConfigRecord& config,
                                           std::string_view creditText);

}  // namespace verla::bulletin
