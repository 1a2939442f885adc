#pragma once
// Stage: the bulletin files for a settings record and the counts of a log.
#include "records/activity_tallies.h"
#include "records/config_record.h"

namespace verla {

// The run's bulletins: sets the derived figures of gTallies, then writes the
// files gConfig names from gTallies. gConfig is left as it is.
void WriteBulletins();

namespace bulletin {

// Writes the RIP bulletin (when config.NoRipBulletin is 0) and then the
// colour bulletin, each the four pages of these counts with their derived
// figures worked out here and the door names filled to 25 characters.
// Neither record is changed.
void WriteBulletinFiles(const ConfigRecord& config, const ActivityTallies& counts);

}  // namespace bulletin
}  // namespace verla
