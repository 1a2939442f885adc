#pragma once
// The five figures the bulletin derives from the counts of the activity log.
#include <cstdint>

#include "records/activity_tallies.h"

namespace verla::bulletin {

// dividend / divisor, the exact quotient rounded to the nearest integer with
// halves away from zero; 0 when divisor is 0. A result beyond 32 bits wraps.
std::int32_t RoundedQuotient(std::int32_t dividend, std::int32_t divisor);

// Sets TotalCalls, BirthdatePhoneErrors, HoursOfUse, AvgMinutesPerCall and
// AvgLinesPerMessage from the counts, in that order. Sums wrap in 32 bits.
void SetDerivedFigures(ActivityTallies& tallies);

}  // namespace verla::bulletin
