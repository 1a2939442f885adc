#pragma once
// Stage: the bulletin files for a settings record and the counts of a log.
#include <string_view>

#include "bulletin/bulletin_pages.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"

namespace verla {

// The run's bulletins: sets the derived figures of gTallies, then writes the
// files gConfig names from gTallies, with the board's credit text (code page
// 437, after "From : " on pages 2 to 4). gConfig is left as it is.
void WriteBulletins(std::string_view creditText);

namespace bulletin {

// A bulletin as the run writes it: the counts of the log with their derived
// figures worked out, and its four pages.
struct Bulletin {
  ActivityTallies figures{};
  BulletinPages pages;
};

// The bulletin of these counts: their derived figures worked out (once, for
// everything that shows them), the door names filled to 25 characters and
// the credit text after "From : " on pages 2 to 4. Neither record is changed.
Bulletin MakeBulletin(const ConfigRecord& config, const ActivityTallies& counts, std::string_view creditText);

// Writes the RIP bulletin (when config.NoRipBulletin is 0) and then the
// colour bulletin, each the file lines of this bulletin.
void WriteBulletinFiles(const ConfigRecord& config, const Bulletin& bulletin);

// MakeBulletin, then WriteBulletinFiles; gives the bulletin written.
Bulletin WriteBulletinFiles(const ConfigRecord& config, const ActivityTallies& counts, std::string_view creditText);

}  // namespace bulletin
}  // namespace verla
