#pragma once
// The board's figures as JSON for scripts: every count and derived figure of
// the bulletin under a name that says what it is, with the reporting period,
// the board, the log and the program (doc/verla-stats.schema.json describes
// it). No display code of the board is in it.
#include <string>

#include "report/facts.h"

namespace verla::report {

// The whole file, ending in a line feed.
std::string StatsJson(const StatsFacts& facts);

}  // namespace verla::report
