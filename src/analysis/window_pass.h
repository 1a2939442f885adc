#pragma once
// One pass over a window, shared by every kind of pass: the pass looks at
// V::kWidth positions (at most 32) at a time. At each it tests the byte for
// CR and Ctrl-Z (V::Ends) and marks the places where a rule text may begin
// (V::Starts, reading two bytes further). Positions are then taken in order:
// a line end closes the line and runs its rules from the texts found in it;
// a place where a text may begin is compared with the whole texts that begin
// with its bytes (TextFinder::TextsAt). Only the few lines that load and
// compare the bytes differ between the passes; each kind lives in a file of
// its own (window_pass_*.cpp) and gives one CutLines function below.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/line_rules.h"
#include "analysis/text_finder.h"

// The passes this processor's build holds besides the portable one: the x86
// ones (chosen at run time by what the processor has), and NEON on 64-bit
// ARM and on 32-bit ARMv7 with a hardware FPU (where the build does not
// assume NEON, as Debian's armhf does not, it is chosen at run time too).
// The NEON pass reads its masks in little-endian lanes.
#if defined(__x86_64__) || defined(__i386__)
#define VERLA_X86_PASSES 1
#endif
#if (defined(__ARM_NEON) || (defined(__arm__) && defined(__ARM_ARCH) && __ARM_ARCH >= 7 && !defined(__SOFTFP__))) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VERLA_NEON_PASS 1
#endif

namespace verla::analysis {

inline constexpr unsigned char kCR = 13;
inline constexpr unsigned char kLF = 10;
inline constexpr unsigned char kCtrlZ = 26;
// Zero bytes behind the data: vector loads (64 positions and the two bytes
// after them) and the 8-byte compares of a text.
inline constexpr std::size_t kPadding = 128;
static_assert(kLongestRuleText <= kPadding - 8, "a text's compare reads no further than the padding");

// How a pass over p[from, n) ended.
struct CutEnd {
  enum Kind { Open, AfterCr, CtrlZ, Stopped } kind;
  std::size_t at;  // Open: where the open line begins; CtrlZ: where it stands
  TextSet held;    // Open: the texts found in the open line so far
};

inline void CountLine(TextSet held, const unsigned char* p, std::size_t begin, std::size_t end, LineCounts& counts) {
  if (held == 0) {
    ++counts.lines;
    return;
  }
  ApplyHeldRules(held, std::string_view(reinterpret_cast<const char*>(p) + begin, end - begin), counts);
}

// Cuts the lines of p[from, n); from is where a line begins. Lines that
// begin at stop or later are left alone. p has kPadding zero bytes behind n.
template <class V>
inline CutEnd CutLines(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop, LineCounts& counts) {
  static_assert(V::kWidth <= 32, "a pass's positions fit one 32-bit mask");
  const TextFinder& f = TheFinder();
  std::size_t lineStart = from;
  std::size_t limit = from + kLogLineCapacity;
  TextSet held = 0;
  for (std::size_t i = from; i < n; i += V::kWidth) {
    std::uint32_t ends = V::Ends(p + i);
    std::uint32_t events = ends | V::Starts(f, p + i);
    if (n - i < V::kWidth) events &= (std::uint32_t{1} << (n - i)) - 1;
    while (events != 0) {
      const std::size_t q = i + static_cast<std::size_t>(__builtin_ctz(events));
      events &= events - 1;
      if (q < lineStart) continue;  // the LF of a CR LF
      if ((ends >> (q - i) & 1) == 0) {
        if (q + kShortestRuleText <= limit) held |= f.TextsAt(p, q, limit);
        continue;
      }
      if (p[q] == kCtrlZ) {
        if (q > lineStart) CountLine(held, p, lineStart, std::min(q, limit), counts);
        return {CutEnd::CtrlZ, q, 0};
      }
      CountLine(held, p, lineStart, std::min(q, limit), counts);
      std::size_t next = q + 1;
      if (next == n) return {CutEnd::AfterCr, n, 0};
      if (p[next] == kLF) ++next;
      lineStart = next;
      limit = next + kLogLineCapacity;
      held = 0;
      if (lineStart >= stop) return {CutEnd::Stopped, lineStart, 0};
    }
  }
  return {CutEnd::Open, lineStart, held};
}

using CutFn = CutEnd (*)(const unsigned char*, std::size_t, std::size_t, std::size_t, LineCounts&);

// Each pass's CutLines (window_pass_*.cpp).
CutEnd CutLinesPortable(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop, LineCounts& c);
#if VERLA_X86_PASSES
CutEnd CutLinesSse2(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop, LineCounts& c);
CutEnd CutLinesSsse3(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop, LineCounts& c);
CutEnd CutLinesAvx2(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop, LineCounts& c);
#endif
#if VERLA_NEON_PASS
CutEnd CutLinesNeon(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop, LineCounts& c);
#endif

// The texts of p[0, n) (n at most a line), with kPadding bytes readable
// behind it: the portable pass's search, one line at a time.
TextSet FindTexts(const unsigned char* p, std::size_t n);

}  // namespace verla::analysis
