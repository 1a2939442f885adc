#pragma once
// The call sites of the log scan (segment 0002). Each says what its operation does
// as the line that tells a sysop what failed says it ("cannot ...").
// The sites themselves are listed in scan_sites.def.
#include "failure/call_sites.h"

namespace verla::analysis::loc {
#define VERLA_SITES_FILE "analysis/scan_sites.def"
#include "failure/call_site_table.inc"
}  // namespace verla::analysis::loc
