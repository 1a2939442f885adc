#pragma once
// Fixed identifications of the checked operations of the log scan, printed
// in the "Runtime error" line.
#include "run/failure.h"

namespace verla::analysis::loc {

inline constexpr run::Location kScanOpen{0x0002, 0x0010};
inline constexpr run::Location kScanEndTest{0x0002, 0x0011};
inline constexpr run::Location kScanReadLine{0x0002, 0x0012};
inline constexpr run::Location kScanClose{0x0002, 0x0013};

}  // namespace verla::analysis::loc
