#pragma once
// The call sites of the statistics file and page (segment 0007). Each says
// what its operation does as the line that tells a sysop what failed says it
// ("cannot ...").
// The sites themselves are listed in report_sites.def.
#include "failure/call_sites.h"

namespace verla::report::loc {
#define VERLA_SITES_FILE "report/report_sites.def"
#include "failure/call_site_table.inc"
}  // namespace verla::report::loc
