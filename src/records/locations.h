#pragma once
// Every call site of a checked file operation, with the fixed identification
// the "Runtime error" line prints for it and what the operation there does,
// as the line that tells a sysop what failed says it ("cannot open the
// activity log ..."). Each stage numbers its own call sites under its own
// segment: 0001 the configuration file, 0002 the log scan, 0003 the
// bulletins, 0005 the backup. No two may be equal (checked below at compile
// time), so a location always names one operation. The manual page lists
// them all (a test holds it to this table).
#include <cstddef>

#include "records/runtime_error.h"

namespace verla::config::loc {
inline constexpr Location kSaveConfigCreate{0x0001, 0x0010, "create the settings file"};
inline constexpr Location kSaveConfigWrite{0x0001, 0x0011, "write the settings file"};
inline constexpr Location kSaveConfigClose{0x0001, 0x0012, "finish writing the settings file"};
inline constexpr Location kLoadConfigOpen{0x0001, 0x0020, "open the settings file"};
inline constexpr Location kLoadConfigRead{0x0001, 0x0021, "read the settings file"};
inline constexpr Location kLoadConfigClose{0x0001, 0x0022, "close the settings file"};
}  // namespace verla::config::loc

namespace verla::analysis::loc {
inline constexpr Location kScanOpen{0x0002, 0x0010, "open the activity log"};
inline constexpr Location kScanRead{0x0002, 0x0012, "read the activity log"};
inline constexpr Location kScanClose{0x0002, 0x0013, "close the activity log after the scan"};
}  // namespace verla::analysis::loc

namespace verla::bulletin::loc {
inline constexpr Location kRipCreate{0x0003, 0x0010, "create the RIP bulletin"};
inline constexpr Location kRipPreambleWrite{0x0003, 0x0011, "write the opening lines of the RIP bulletin"};
inline constexpr Location kColorCreate{0x0003, 0x0020, "create the colour bulletin"};
inline constexpr Location kPageWrite{0x0003, 0x0030, "write a page of the bulletin"};
inline constexpr Location kClose{0x0003, 0x0031, "finish writing the bulletin"};
inline constexpr Location kSameFile{0x0003, 0x0040, "write a bulletin over the activity log or the other bulletin"};
}  // namespace verla::bulletin::loc

namespace verla::backup::loc {
inline constexpr Location kLogOpen{0x0005, 0x0010, "open the activity log for the backup"};
inline constexpr Location kLogSize{0x0005, 0x0011, "measure the activity log"};
inline constexpr Location kLogStamp{0x0005, 0x0012, "read the date and size of the copied activity log"};
inline constexpr Location kFreeSpace{0x0005, 0x0013, "measure the free space of the backup drive"};
inline constexpr Location kRefusedLogClose{0x0005, 0x0014, "close the activity log after a refused backup"};
inline constexpr Location kBackupCreate{0x0005, 0x0020, "create the backup"};
inline constexpr Location kLogRead{0x0005, 0x0021, "read the activity log for the backup"};
inline constexpr Location kBackupWrite{0x0005, 0x0022, "write the backup"};
inline constexpr Location kLogClose{0x0005, 0x0023, "close the activity log after the copy"};
inline constexpr Location kBackupClose{0x0005, 0x0024, "finish writing the backup"};
inline constexpr Location kBackupStamp{0x0005, 0x0025, "check the length of the stored backup"};
inline constexpr Location kLogErase{0x0005, 0x0031, "delete the copied activity log"};
}  // namespace verla::backup::loc

namespace verla::call_sites {

// Every location above, in the order the manual page lists them; a new call
// site is added here as well.
inline constexpr Location kAll[] = {
    config::loc::kSaveConfigCreate, config::loc::kSaveConfigWrite,  config::loc::kSaveConfigClose,
    config::loc::kLoadConfigOpen,   config::loc::kLoadConfigRead,   config::loc::kLoadConfigClose,
    analysis::loc::kScanOpen,       analysis::loc::kScanRead,       analysis::loc::kScanClose,
    bulletin::loc::kRipCreate,      bulletin::loc::kRipPreambleWrite, bulletin::loc::kColorCreate,
    bulletin::loc::kPageWrite,      bulletin::loc::kClose,          bulletin::loc::kSameFile,
    backup::loc::kLogOpen,          backup::loc::kLogSize,          backup::loc::kLogStamp,
    backup::loc::kFreeSpace,        backup::loc::kRefusedLogClose,  backup::loc::kBackupCreate,
    backup::loc::kLogRead,          backup::loc::kBackupWrite,      backup::loc::kLogClose,
    backup::loc::kBackupClose,      backup::loc::kBackupStamp,      backup::loc::kLogErase,
};

constexpr bool AllDistinct() {
  constexpr std::size_t n = sizeof kAll / sizeof kAll[0];
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (kAll[i] == kAll[j]) return false;
  return true;
}
static_assert(AllDistinct(), "two call sites share a location");

constexpr bool AllSayWhatTheyDo() {
  for (const Location& where : kAll)
    if (where.doing == nullptr || where.doing[0] == '\0') return false;
  return true;
}
static_assert(AllSayWhatTheyDo(), "a call site without its meaning");

}  // namespace verla::call_sites
