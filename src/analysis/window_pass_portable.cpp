// The pass every build has, in plain C++: the line ends found eight bytes at
// a time in a 64-bit word, the places where a text may begin by three table
// lookups a position (the texts that have the byte there, for each of the
// next three bytes), which leave only the places where the first three
// bytes of some text stand.
#include <cstddef>
#include <cstdint>

#include "analysis/window_pass.h"

namespace verla::analysis {

namespace {

struct Portable {
  static constexpr std::size_t kWidth = 32;

  static std::uint32_t Ends(const unsigned char* p) {
    std::uint32_t ends = 0;
    for (std::size_t w = 0; w < kWidth; w += 8) {
      const std::uint64_t v = Load8(p + w);
      ends |= Gather(ZeroBytes(v ^ Repeated(kCR)) | ZeroBytes(v ^ Repeated(kCtrlZ))) << w;
    }
    return ends;
  }

  static std::uint32_t Starts(const TextFinder& f, const unsigned char* p) {
    const std::uint64_t* first = f.TextsWithByte(0);
    const std::uint64_t* second = f.TextsWithByte(1);
    const std::uint64_t* third = f.TextsWithByte(2);
    std::uint32_t starts = 0;
    for (std::size_t k = 0; k < kWidth; ++k)
      starts |= static_cast<std::uint32_t>((first[p[k]] & second[p[k + 1]] & third[p[k + 2]]) != 0) << k;
    return starts;
  }

  static constexpr std::uint64_t Repeated(unsigned char b) { return 0x0101010101010101u * b; }
  // The top bit of each byte of x that is 0, and no other bit (the sum of
  // the low seven bits carries into the top bit of a byte only from its own
  // bits, so a zero byte never takes a borrow from its neighbour).
  static std::uint64_t ZeroBytes(std::uint64_t x) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((x & kLow7) + kLow7) | x | kLow7);
  }
  // The top bits of the eight bytes as bits 0..7, the first byte lowest.
  static std::uint32_t Gather(std::uint64_t tops) {
    return static_cast<std::uint32_t>((tops >> 7) * 0x0102040810204080u >> 56);
  }
};

}  // namespace

CutEnd CutLinesPortable(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop, LineCounts& c) {
  return CutLines<Portable>(p, from, n, stop, c);
}

TextSet FindTexts(const unsigned char* p, std::size_t n) {
  const TextFinder& f = TheFinder();
  TextSet found = 0;
  for (std::size_t i = 0; i + kShortestRuleText <= n; i += Portable::kWidth)
    for (std::uint32_t m = Portable::Starts(f, p + i); m != 0; m &= m - 1) {
      const std::size_t q = i + static_cast<std::size_t>(__builtin_ctz(m));
      if (q + kShortestRuleText <= n) found |= f.TextsAt(p, q, n);
    }
  return found;
}

}  // namespace verla::analysis
