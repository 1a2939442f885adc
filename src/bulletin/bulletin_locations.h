#pragma once
// Identifications of the bulletin writer's checked operations, printed in
// the "Runtime error" line.
#include "run/failure.h"

namespace verla::bulletin::loc {

inline constexpr run::Location kRipCreate{0x0003, 0x0010};
inline constexpr run::Location kRipPreambleWrite{0x0003, 0x0011};
inline constexpr run::Location kColorCreate{0x0003, 0x0020};
inline constexpr run::Location kPageWrite{0x0003, 0x0030};
inline constexpr run::Location kClose{0x0003, 0x0031};

}  // namespace verla::bulletin::loc
