/*
 * Fills in the bulletin's derived figures in place, from raw counts alone, so a second run over
 * the same tallies gives the same results.
 */
#include "bulletin/derived_figures.h"

namespace verla::bulletin {

namespace {
// Two's-complement addition without undefined behaviour on overflow.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
}  // namespace

std::int32_t RoundedQuotient(std::int32_t dividend, std::int32_t divisor) {
  if (divisor == 0) return 0;
  // Widened before negating, since the magnitude of -2147483648 does not fit in 32 bits.
  const std::int64_t a = dividend < 0 ? -static_cast<std::int64_t>(dividend) : dividend;
  const std::int64_t b = divisor < 0 ? -static_cast<std::int64_t>(divisor) : divisor;
  // |a| / |b| rounded half up is floor((2|a| + |b|) / 2|b|).
  const std::int64_t magnitude = (2 * a + b) / (2 * b);
  // The sign goes back on after rounding: -7 / 2 gives (14 + 2) / 4 = 4, hence -4.
  const bool negative = (dividend < 0) != (divisor < 0);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

void SetDerivedFigures(ActivityTallies& t) {
  std::int32_t total = 0;
  for (std::int32_t calls : t.CallsByDay) total = WrappingAdd(total, calls);
  // Stored before AvgMinutesPerCall below, which divides by it.
  t.TotalCalls = total;
  t.BirthdatePhoneErrors = WrappingAdd(t.PhoneErrors, t.BirthdateErrors);
  t.HoursOfUse = RoundedQuotient(t.MinutesOnline, 60);
  t.AvgMinutesPerCall = RoundedQuotient(t.MinutesOnline, t.TotalCalls);
  t.AvgLinesPerMessage = RoundedQuotient(t.MessageLines, t.MessagesLeft);
}

}  // namespace verla::bulletin
