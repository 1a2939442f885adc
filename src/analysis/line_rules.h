#pragma once
// The rules that turn one line of the activity log into counts. Both forms
// take the line's bytes and add to the tallies and the period flag given;
// they touch nothing else. Every byte, code 0 included, is an ordinary
// character of the line.
//
// ApplyLineRules is the form the program runs: it looks at each line once
// for the texts that can start a rule and tests only those. The reference
// form tests every rule in table order with a plain substring search; it is
// kept to check the fast form against.
#include <cstddef>
#include <string_view>

#include "records/activity_tallies.h"

namespace verla::analysis {

// Only the first 255 characters of a line are looked at; the rest of a
// longer text is ignored by both forms.
inline constexpr std::size_t kLogLineCapacity = 255;

// periodStartTaken: clear until the first dated log-on line has given the
// start of the reporting period; set from then on.
void ApplyLineRules(std::string_view line, ActivityTallies& tallies, bool& periodStartTaken);
void ApplyLineRulesReference(std::string_view line, ActivityTallies& tallies, bool& periodStartTaken);

// Counters are raised without an overflow test; past the top of 32 bits
// they wrap, without the undefined behaviour of signed overflow.
inline void Raise(std::int32_t& counter, std::int32_t by = 1) {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(by));
}

// The number cut behind a marker: the two characters from position
// `position` (counted from 1; below 1 counts as 1), cut at a space, read by
// TextToInteger. Shared by both forms.
std::int32_t NumberAt(std::string_view line, std::ptrdiff_t position);
// The date of a log-on line: eight characters from two before the first "/"
// at (1-based) position slashPosition.
void TakePeriodDate(std::string_view line, std::ptrdiff_t slashPosition, ActivityTallies& tallies,
                    bool& periodStartTaken);

}  // namespace verla::analysis
