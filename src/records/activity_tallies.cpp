/*
 * Gives the shared tallies their storage and keeps their type copyable bytewise.
 */
#include "records/activity_tallies.h"

#include <type_traits>

namespace verla {

static_assert(std::is_trivially_copyable_v<ActivityTallies>);

ActivityTallies gTallies{};

}  // namespace verla
