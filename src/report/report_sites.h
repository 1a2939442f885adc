#pragma once
// The call sites of the statistics file and page (segment 0007). Each says
// what its operation does as the line that tells a sysop what failed says it
// ("cannot ...").
#include "failure/call_sites.h"

// clang-format off
#define VERLA_REPORT_SITES(SITE) \
  SITE(kJsonCreate, 0x0007, 0x0010, "create the statistics file") \
  SITE(kJsonWrite, 0x0007, 0x0011, "write the statistics file") \
  SITE(kJsonClose, 0x0007, 0x0012, "finish writing the statistics file") \
  SITE(kPageCreate, 0x0007, 0x0020, "create the statistics page") \
  SITE(kPageWrite, 0x0007, 0x0021, "write the statistics page") \
  SITE(kPageClose, 0x0007, 0x0022, "finish writing the statistics page")
// clang-format on

namespace verla::report::loc {
VERLA_CALL_SITES(VERLA_REPORT_SITES);
}  // namespace verla::report::loc
