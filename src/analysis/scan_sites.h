#pragma once
// The call sites of the log scan (segment 0002). Each says what its operation does
// as the line that tells a sysop what failed says it ("cannot ...").
#include "failure/call_sites.h"

// clang-format off
#define VERLA_SCAN_SITES(SITE) \
  SITE(kScanOpen, 0x0002, 0x0010, "open the activity log") \
  SITE(kScanRead, 0x0002, 0x0012, "read the activity log") \
  SITE(kScanClose, 0x0002, 0x0013, "close the activity log after the scan")
// clang-format on

namespace verla::analysis::loc {
VERLA_CALL_SITES(VERLA_SCAN_SITES);
}  // namespace verla::analysis::loc
