#pragma once
// The plain rule-by-rule form of the line rules and of the log reader, the
// independent reference the scan is checked against (tests, the benchmark
// and the fuzzer use it; the program does not).
#include <cstdint>
#include <string_view>

#include "records/activity_tallies.h"

namespace verla::analysis {

// Every rule in table order, each a plain substring search of the line's
// first 255 bytes.
void ApplyLineRulesReference(std::string_view line, ActivityTallies& tallies, bool& periodStartTaken);

// A whole log, cut byte by byte: a line ends at CR, an LF right behind a CR
// is skipped, the first Ctrl-Z ends the log, the first 255 bytes of a line
// count. Tallies from zero; the number of lines in lineCount when given.
ActivityTallies ReferenceScan(std::string_view bytes, bool& periodStartTaken, std::uint64_t* lineCount = nullptr);

}  // namespace verla::analysis
