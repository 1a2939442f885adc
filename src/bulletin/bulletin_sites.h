#pragma once
// The call sites of the bulletin writer (segment 0003). Each says what its operation does
// as the line that tells a sysop what failed says it ("cannot ...").
#include "failure/call_sites.h"

// clang-format off
#define VERLA_BULLETIN_SITES(SITE) \
  SITE(kRipCreate, 0x0003, 0x0010, "create the RIP bulletin") \
  SITE(kRipPreambleWrite, 0x0003, 0x0011, "write the opening lines of the RIP bulletin") \
  SITE(kColorCreate, 0x0003, 0x0020, "create the colour bulletin") \
  SITE(kPageWrite, 0x0003, 0x0030, "write a page of the bulletin") \
  SITE(kClose, 0x0003, 0x0031, "finish writing the bulletin") \
  SITE(kSameFile, 0x0003, 0x0040, "write a bulletin over the activity log, VERLA.SYS or the other bulletin")
// clang-format on

namespace verla::bulletin::loc {
VERLA_CALL_SITES(VERLA_BULLETIN_SITES);
}  // namespace verla::bulletin::loc
