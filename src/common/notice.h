#pragma once
// The maker's notice shown on the title lines, in the About window and in
// the bulletin's notice cell (at most 34 characters), and the rule drawn
// under a title line.
#include <string_view>

namespace verla {
inline constexpr const char kMakersNotice[] = "Freeware from the Verla project";
static_assert(sizeof(kMakersNotice) - 1 <= 34);

// 74 single horizontal lines (code page 437's 196), under the setup form's
// title and the scan's.
inline constexpr std::string_view kTitleRule =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
static_assert(kTitleRule.size() == 74 && kTitleRule.find_first_not_of('\xC4') == std::string_view::npos);
}  // namespace verla
