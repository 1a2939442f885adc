#pragma once
// The call sites of the backup (segment 0005). Each says what its operation does
// as the line that tells a sysop what failed says it ("cannot ...").
// The sites themselves are listed in backup_sites.def.
#include "failure/call_sites.h"

namespace verla::backup::loc {
#define VERLA_SITES_FILE "backup/backup_sites.def"
#include "failure/call_site_table.inc"
}  // namespace verla::backup::loc
