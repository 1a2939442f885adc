// The program's moment after the backup's copy loop (see after_copy.h). The
// tests link their own in place of this file (top CMakeLists.txt:
// VERLA_REPLACED_BY_TESTS).
#include "backup/after_copy.h"

namespace verla::backup {

void AfterCopy() {}

}  // namespace verla::backup
