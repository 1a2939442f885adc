#pragma once
// Made-up activity logs for tests and benchmarks: callers log on, move
// files, leave messages, open doors and leave, in the line forms the board
// writes. The same seed always gives the same bytes. Lines end with CR LF.
#include <cstddef>
#include <cstdint>
#include <string>

namespace verla::testing {

struct LogShape {
  std::uint64_t seed = 1;
  std::size_t bytes = 64 * 1024;  // stops after the session that passes this
  // Mix in lines that test the reader and the rules at their edges: NUL and
  // high bytes, lines past 255 bytes, lone LF, CR CR LF, near-miss and
  // overlapping texts, odd numbers behind the markers.
  bool edgeCases = false;
  // The day of the first session (MM/DD/YY as the board writes it, the
  // weekday 0 = Sunday); each day runs on to the next at midnight.
  int firstMonth = 3, firstDay = 6, firstYear = 94, firstWeekday = 0;
};

std::string GenerateActivityLog(const LogShape& shape);

}  // namespace verla::testing
