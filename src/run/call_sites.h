#pragma once
// Every call site of a checked file operation, the stages' tables joined in
// the order the manual page lists them. A new stage's table is joined here;
// a new site in a table is in it already (failure/call_sites.h).
#include "analysis/scan_sites.h"
#include "backup/backup_sites.h"
#include "bulletin/bulletin_sites.h"
#include "failure/call_sites.h"
#include "records/config_sites.h"
#include "report/report_sites.h"

namespace verla::call_sites {

inline constexpr auto kAll = JoinCallSites(config::loc::kSites, analysis::loc::kSites, bulletin::loc::kSites,
                                           backup::loc::kSites, report::loc::kSites);

// A location always names one operation, whichever stage it is in.
static_assert(CallSitesAreSound(kAll), "two call sites share a location");

}  // namespace verla::call_sites
