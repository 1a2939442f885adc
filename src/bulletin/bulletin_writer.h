#pragma once
// Stage: the bulletin files for a settings record and the counts of a log.
#include <string_view>

#include "records/activity_tallies.h"
#include "records/config_record.h"

namespace verla {

// The run's bulletins: sets the derived figures of gTallies, then writes the
// files gConfig names from gTallies, with the board's credit text (code page
// 437, after "From : " on pages 2 to 4). gConfig is left as it is.
void WriteBulletins(std::string_view creditText);

namespace bulletin {

// Writes the RIP bulletin (when config.NoRipBulletin is 0) and then the
// colour bulletin, each the four pages of these counts with their derived
// figures worked out here, the door names filled to 25 characters and the
// credit text after "From : " on pages 2 to 4. Neither record is changed.
void WriteBulletinFiles(const ConfigRecord& config, const ActivityTallies& counts, std::string_view creditText);

}  // namespace bulletin
}  // namespace verla
