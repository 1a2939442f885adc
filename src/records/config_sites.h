#pragma once
// The call sites of the settings file (segment 0001). Each says what its operation does
// as the line that tells a sysop what failed says it ("cannot ...").
// The sites themselves are listed in config_sites.def.
#include "failure/call_sites.h"

namespace verla::config::loc {
#define VERLA_SITES_FILE "records/config_sites.def"
#include "failure/call_site_table.inc"
}  // namespace verla::config::loc
