#pragma once
// The RIPscrip lines that head the RIP bulletin: a light-grey frame with a
// white upper-left and dark-grey lower-right edge around a black panel, a
// button bar below it, and the text window set inside the panel so the pages
// that follow appear there.
#include <string_view>

namespace verla::bulletin {

inline constexpr std::string_view kRipPreamble[] = {
    "!|*|1K|S0107|B0K0GH87C|S010F|p040K7C0A7K0A080K0G|p040K0G0A08HI08H80G|S0108",
    "!|p04HI08H80GH87CHI7K|p04HI7KH87C0K7C0A7K|S0100|B0U0OGY74|c08|LH80GGY0O",
    "!|L0K0G0U0O|L0K7C0U74|LH87CGY74|LH87CHI7K|LH87CHI7K|c0F|LH87CHI7K",
    "!|1B00000200LC030F000F080700000F07000000|Y00000100|1U0B7RHJ8N0000<><>|c01|W0",
    "!|Y02000500",
    "!|w05042D0U11|#|#|#",
};

static_assert(kRipPreamble[0].size() == 74 && kRipPreamble[1].size() == 71 && kRipPreamble[2].size() == 65 &&
              kRipPreamble[3].size() == 76 && kRipPreamble[4].size() == 11 && kRipPreamble[5].size() == 19);

}  // namespace verla::bulletin
