#pragma once
// The page's table of a board's nodes: each node's log and the main
// figures of that log alone, beside the board's figures.
#include <string>

#include "report/facts.h"

namespace verla::report {

// The table as a card of the page, every figure named by its place in the
// statistics file; nothing for a board of one node.
std::string NodesTable(const StatsFacts& facts);

}  // namespace verla::report
