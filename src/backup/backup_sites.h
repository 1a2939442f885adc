#pragma once
// The call sites of the backup (segment 0005). Each says what its operation does
// as the line that tells a sysop what failed says it ("cannot ...").
#include "failure/call_sites.h"

// clang-format off
#define VERLA_BACKUP_SITES(SITE) \
  SITE(kLogOpen, 0x0005, 0x0010, "open the activity log for the backup") \
  SITE(kLogSize, 0x0005, 0x0011, "measure the activity log") \
  SITE(kLogStamp, 0x0005, 0x0012, "read the date and size of the copied activity log") \
  SITE(kFreeSpace, 0x0005, 0x0013, "measure the free space of the backup drive") \
  SITE(kRefusedLogClose, 0x0005, 0x0014, "close the activity log after a refused backup") \
  SITE(kOlderOpen, 0x0005, 0x0015, "open the older backup of the same name") \
  SITE(kOlderRead, 0x0005, 0x0016, "read the older backup of the same name") \
  SITE(kOlderClose, 0x0005, 0x0017, "close the older backup of the same name") \
  SITE(kBackupCreate, 0x0005, 0x0020, "create the backup") \
  SITE(kLogRead, 0x0005, 0x0021, "read the activity log for the backup") \
  SITE(kBackupWrite, 0x0005, 0x0022, "write the backup") \
  SITE(kLogClose, 0x0005, 0x0023, "close the activity log after the copy") \
  SITE(kBackupClose, 0x0005, 0x0024, "finish writing the backup") \
  SITE(kBackupStamp, 0x0005, 0x0025, "check the length of the stored backup") \
  SITE(kLogErase, 0x0005, 0x0031, "delete the copied activity log") \
  SITE(kSettle, 0x0005, 0x0040, "put back the activity log a stopped run left aside")
// clang-format on

namespace verla::backup::loc {
VERLA_CALL_SITES(VERLA_BACKUP_SITES);
}  // namespace verla::backup::loc
