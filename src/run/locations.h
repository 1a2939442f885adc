#pragma once
// Fixed identifications of the checked operations of run control, printed in
// the "Runtime error" line. Each subsystem numbers its own call sites under
// its own segment: 0001 run, 0002 analysis, 0003 bulletin, 0004 setup,
// 0005 backup.
#include "run/failure.h"

namespace verla::run::loc {

inline constexpr Location kSaveConfigCreate{0x0001, 0x0010};
inline constexpr Location kSaveConfigWrite{0x0001, 0x0011};
inline constexpr Location kSaveConfigClose{0x0001, 0x0012};
inline constexpr Location kLoadConfigOpen{0x0001, 0x0020};
inline constexpr Location kLoadConfigRead{0x0001, 0x0021};
inline constexpr Location kLoadConfigClose{0x0001, 0x0022};

}  // namespace verla::run::loc
