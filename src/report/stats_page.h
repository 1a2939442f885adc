#pragma once
// The board's figures as one self-contained web page: inline CSS and SVG, no
// script, nothing fetched (a Content-Security-Policy that allows nothing
// else says so to the browser). The board's name and reporting period, bar
// charts, every figure in plain tables, the four bulletin pages as callers
// see them, and the history when there is one. Each figure shown carries
// data-figure with its name in the statistics file ("calls/total").
#include <string>

#include "report/facts.h"

namespace verla::report {

std::string StatsPage(const StatsFacts& facts);

}  // namespace verla::report
