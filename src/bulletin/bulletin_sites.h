#pragma once
// The call sites of the bulletin writer (segment 0003). Each says what its operation does
// as the line that tells a sysop what failed says it ("cannot ...").
// The sites themselves are listed in bulletin_sites.def.
#include "failure/call_sites.h"

namespace verla::bulletin::loc {
#define VERLA_SITES_FILE "bulletin/bulletin_sites.def"
#include "failure/call_site_table.inc"
}  // namespace verla::bulletin::loc
