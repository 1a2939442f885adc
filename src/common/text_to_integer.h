#pragma once
#include <cstdint>
#include <string_view>

namespace verla {

// The conversion the setup form and the log scanner share: leading spaces are
// skipped, then an optional sign and either decimal digits or "$" and
// hexadecimal digits (either case). Anything else, the empty text included,
// gives 0. The value is returned in full; callers keep the bits they need.
std::int32_t TextToInteger(std::string_view text);

}  // namespace verla
