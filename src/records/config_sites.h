#pragma once
// The call sites of the settings file (segment 0001). Each says what its operation does
// as the line that tells a sysop what failed says it ("cannot ...").
#include "failure/call_sites.h"

// clang-format off
#define VERLA_CONFIG_SITES(SITE) \
  SITE(kSaveConfigCreate, 0x0001, 0x0010, "create the settings file") \
  SITE(kSaveConfigWrite, 0x0001, 0x0011, "write the settings file") \
  SITE(kSaveConfigClose, 0x0001, 0x0012, "finish writing the settings file") \
  SITE(kLoadConfigOpen, 0x0001, 0x0020, "open the settings file") \
  SITE(kLoadConfigRead, 0x0001, 0x0021, "read the settings file") \
  SITE(kLoadConfigClose, 0x0001, 0x0022, "close the settings file")
// clang-format on

namespace verla::config::loc {
VERLA_CALL_SITES(VERLA_CONFIG_SITES);
}  // namespace verla::config::loc
