// A log larger than 4 GB, cut into pieces for the threads: the cutter keeps
// a piece's offsets and its end as 64-bit numbers, so a piece that starts or
// stops past 2 and 4 GB (where a 32-bit offset or size_t wraps) counts the
// same lines as the same bytes at the log's start. The bytes themselves are
// handed to the cutter here; reading such a file at its offsets is the file
// layer's (tests/file/file_ops_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "analysis/line_rules.h"
#include "analysis/window_scan.h"
#include "support/line_rules_reference.h"
#include "tally_fields.h"

namespace verla::analysis {
namespace {

constexpr std::int64_t kGB = std::int64_t{1} << 30;

// The lines of bytes that begin before `stopAfter` (from the piece's first
// byte), counted by a cutter that takes the bytes as lying at `at`.
LineCounts CutAt(const std::string& bytes, std::int64_t at, std::int64_t stopAfter, std::int64_t& ctrlZAt) {
  LineCounts counts{};
  LineCutter cutter(16);  // many windows, so several cross a boundary
  cutter.StartPiece(counts, at, at + stopAfter, '\r', '\n');
  bool more = true;
  for (std::size_t pos = 0; more && pos < bytes.size();) {
    const std::size_t n = std::min(cutter.WindowBytes(), bytes.size() - pos);
    std::memcpy(cutter.Window(), bytes.data() + pos, n);
    pos += n;
    more = cutter.Take(n);
  }
  if (more) cutter.Finish();
  ctrlZAt = cutter.CtrlZAt();
  return counts;
}

TEST(LargeLog, PiecesPast2And4GBCountAsAtTheStart) {
  const std::string group =
      "Sun 03/06/94 14:22 [2] - Ada logged on at 2400\r\nEXCEEDED\r\nTime Logged: 12\r\n"
      "* DOOR #: 4 opened\r\n14:47 * 3 line message left\r\n";
  std::string bytes;
  for (int i = 0; i < 6; ++i) bytes += group;
  const std::size_t ctrlZ = bytes.size();
  bytes +=
      "\x1A"
      "EXCEEDED\r\n";
  // A stop inside the fourth group's first line: that line still counts.
  const std::size_t midStop = 3 * group.size() + 5;
  const std::size_t midCounted = 3 * group.size() + group.find('\n') + 1;

  const struct {
    const char* what;
    std::int64_t at;
  } starts[] = {
      {"at the log's start", 0},  {"just below 2 GB", 2 * kGB - 100}, {"across 4 GB", 4 * kGB - 150},
      {"past 4 GB", 4 * kGB + 7}, {"past 8 GB", 9 * kGB + 3},
  };
  for (const auto& s : starts) {
    for (const bool stopped : {false, true}) {
      SCOPED_TRACE(std::string(s.what) + (stopped ? ", stopped mid-piece" : ", to the Ctrl-Z"));
      std::int64_t ctrlZAt = 0;
      const LineCounts got = CutAt(bytes, s.at, stopped ? static_cast<std::int64_t>(midStop) : 20 * kGB, ctrlZAt);
      bool taken = false;
      std::uint64_t lines = 0;
      const ActivityTallies want =
          ReferenceScan(std::string_view(bytes).substr(0, stopped ? midCounted : ctrlZ), taken, &lines);
      EXPECT_EQ(testing::TallyDifferences(want, got.tallies), "");
      EXPECT_EQ(got.lines, lines);
      EXPECT_EQ(ctrlZAt, stopped ? -1 : s.at + static_cast<std::int64_t>(ctrlZ));
    }
  }
  // The cases count what they are meant to: six groups, and three and one line.
  bool taken = false;
  EXPECT_EQ(ReferenceScan(std::string_view(bytes).substr(0, ctrlZ), taken).TimeExceeded, 6);
  EXPECT_EQ(ReferenceScan(std::string_view(bytes).substr(0, midCounted), taken).Calls2400, 4);
}

}  // namespace
}  // namespace verla::analysis
