// The x86 passes: SSE2 tests each position and the next against the pairs
// of first two bytes of the texts (32 pairs for the texts of the tables);
// SSSE3 and AVX2 look the next three bytes up by their nibbles in the
// tables of eight classes of texts (six shuffles, whatever the number of
// texts). The SSSE3 and AVX2 ones are built with the `target` attribute, so
// every x86 build has all three and the processor chooses.
#include "analysis/window_flat_pass.h"
#include "analysis/window_pass.h"

#if VERLA_X86_PASSES
#include <immintrin.h>

namespace verla::analysis {

namespace {

struct Sse2 {
  static constexpr std::size_t kWidth = 16;
  [[gnu::target("sse2")]] static std::uint32_t Ends(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i e = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kCR))),
                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kCtrlZ))));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(e));
  }
  [[gnu::target("sse2")]] static std::uint32_t Starts(const TextFinder& f, const unsigned char* p) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    __m128i hit = _mm_setzero_si128();
    for (int k = 0, n = f.Pairs(); k < n; ++k) {
      const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(f.FirstSplat(k)));
      const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(f.SecondSplat(k)));
      hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(here, a), _mm_cmpeq_epi8(next, b)));
    }
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
  }
};

// SSSE3's byte shuffle gives the nibble lookups of the AVX2 pass below on
// 16 positions at a time.
struct Ssse3 {
  static constexpr std::size_t kWidth = 16;
  [[gnu::target("sse2")]] static std::uint32_t Ends(const unsigned char* p) { return Sse2::Ends(p); }
  [[gnu::target("ssse3")]] static std::uint32_t Starts(const TextFinder& f, const unsigned char* p) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    __m128i classes = _mm_set1_epi8(-1);
    for (std::size_t j = 0; j < 3; ++j) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
      const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(f.LowNibbles(j)));
      const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(f.HighNibbles(j)));
      const __m128i byLow = _mm_shuffle_epi8(low, _mm_and_si128(v, nibble));
      const __m128i byHigh = _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
      classes = _mm_and_si128(classes, _mm_and_si128(byLow, byHigh));
    }
    const __m128i none = _mm_cmpeq_epi8(classes, _mm_setzero_si128());
    return ~static_cast<std::uint32_t>(_mm_movemask_epi8(none)) & 0xFFFF;
  }
};

struct Avx2 {
  static constexpr std::size_t kWidth = 32;
  [[gnu::target("avx2")]] static std::uint32_t Ends(const unsigned char* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i e = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kCR))),
                                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kCtrlZ))));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(e));
  }
  // The places where some text may begin: each of the next three bytes is
  // looked up by its two nibbles in the text classes' tables, and a place
  // stays when one class has all six. A few places that no text begins at
  // come through; TextsAt drops them.
  [[gnu::target("avx2")]] static std::uint32_t Starts(const TextFinder& f, const unsigned char* p) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i classes = _mm256_set1_epi8(-1);
    for (std::size_t j = 0; j < 3; ++j) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j));
      const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.LowNibbles(j)));
      const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.HighNibbles(j)));
      const __m256i byLow = _mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble));
      const __m256i byHigh = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
      classes = _mm256_and_si256(classes, _mm256_and_si256(byLow, byHigh));
    }
    const __m256i none = _mm256_cmpeq_epi8(classes, _mm256_setzero_si256());
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
  }
  // The index of the lowest bit of m; 64 (63 on 32-bit x86) for m == 0.
  [[gnu::target("bmi")]] static std::uint32_t Lowest(std::uint64_t m) {
#if defined(__x86_64__)
    return static_cast<std::uint32_t>(_tzcnt_u64(m));
#else
    return static_cast<std::uint32_t>(__builtin_ctzll(m | std::uint64_t{1} << 63));
#endif
  }
  // The CRs and the places where a text may begin of 64 positions, and
  // whether they hold a Ctrl-Z (z not 0), for the flat loops
  // (window_flat_pass.h).
  [[gnu::target("avx2")]] static void Masks64(const TextFinder& f, const unsigned char* p, std::uint64_t& cr,
                                              std::uint64_t& z, std::uint64_t& starts) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i crs = _mm256_set1_epi8(static_cast<char>(kCR));
    const __m256i zs = _mm256_set1_epi8(static_cast<char>(kCtrlZ));
    cr = std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, crs)))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, crs)))} << 32;
    z = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v0, zs), _mm256_cmpeq_epi8(v1, zs))));
    starts = std::uint64_t{Starts(f, p)} | std::uint64_t{Starts(f, p + 32)} << 32;
  }
  // What the log-on rules read of the line p[0, n) (n at most a line, the
  // bytes behind it readable), as ReadLogOnLine reads it: 64 bytes at a
  // time (a log-on line of the log fits), the first "/" and every ":" with
  // two digits before it.
  [[gnu::target("avx2")]] static LogOnReadings ReadLogOn(const unsigned char* p, std::size_t n) {
    LogOnReadings read{0, 0};
    std::uint64_t digitsBefore = 0;
    for (std::size_t at = 0; at < n; at += 64) {
      std::uint64_t digits = 0, slashes = 0, colons = 0;
      for (std::size_t h = 0; h < 2; ++h) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 32 * h));
        const __m256i fromZero = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
        const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(fromZero, _mm256_set1_epi8(9)), fromZero);
        digits |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(digit))} << (32 * h);
        slashes |=
            std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('/'))))}
            << (32 * h);
        colons |=
            std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(':'))))}
            << (32 * h);
      }
      const std::uint64_t in = n - at >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - at)) - 1;
      if (read.slash == 0 && (slashes & in) != 0)
        read.slash = static_cast<std::ptrdiff_t>(at) + __builtin_ctzll(slashes & in) + 1;
      // A ":" with digits one and two before it (the line's first two bytes
      // have no two before them).
      std::uint64_t hours = colons & in & (digits << 1 | digitsBefore >> 63) & (digits << 2 | digitsBefore >> 62);
      for (; hours != 0; hours &= hours - 1) {
        const std::size_t i = at + static_cast<std::size_t>(__builtin_ctzll(hours));
        const int h = (p[i - 2] - '0') * 10 + (p[i - 1] - '0');
        if (h < 24) read.hours |= 1u << h;
      }
      digitsBefore = digits;
    }
    return read;
  }
  // Where kMinutesMark first stands in p[0, n), as string_view::find: the
  // places of its first two bytes, each looked at whole.
  [[gnu::target("avx2")]] static std::size_t MinutesMark(const unsigned char* p, std::size_t n) {
    constexpr std::size_t kSize = kMinutesMark.size();
    static_assert(kSize <= 8, "the mark is compared as one word");
    std::uint64_t mark = 0;
    for (std::size_t k = 0; k < kSize; ++k)
      mark |= std::uint64_t{static_cast<unsigned char>(kMinutesMark[k])} << (8 * k);
    const std::uint64_t keep = (std::uint64_t{1} << (8 * kSize)) - 1;
    for (std::size_t at = 0; at + kSize <= n; at += 32) {
      const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
      const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 1));
      std::uint32_t found = static_cast<std::uint32_t>(
          _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(first, _mm256_set1_epi8(kMinutesMark[0])),
                                                _mm256_cmpeq_epi8(second, _mm256_set1_epi8(kMinutesMark[1])))));
      const std::size_t room = n - kSize - at + 1;  // places where the whole mark fits
      if (room < 32) found &= (std::uint32_t{1} << room) - 1;
      for (; found != 0; found &= found - 1) {
        const std::size_t i = at + static_cast<std::size_t>(__builtin_ctz(found));
        if (((Load8(p + i) ^ mark) & keep) == 0) return i;
      }
    }
    return std::string_view::npos;
  }
  // The texts of the family of p[q] that stand there and end by limit: the
  // 32 bytes at q against each text's, on the bytes the text has.
  [[gnu::target("avx2")]] static TextSet TextsAt(const TextFinder& f, const unsigned char* p, std::size_t q,
                                                 std::size_t limit) {
    const TextFinder::Family& family = f.FamilyAt(p + q);
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q));
    unsigned matched = 0;
    for (std::size_t k = 0; k < TextFinder::kFamilySize; ++k) {
      const __m256i text = _mm256_load_si256(reinterpret_cast<const __m256i*>(family.bytes[k]));
      const __m256i keep = _mm256_load_si256(reinterpret_cast<const __m256i*>(family.keep[k]));
      matched |= static_cast<unsigned>(_mm256_testz_si256(_mm256_xor_si256(here, text), keep)) << k;
    }
    TextSet found = family.held[matched];
    // Only near the 255th byte of a long line may a text found run past it.
    if (q + kLongestRuleText > limit) [[unlikely]]
      for (std::size_t k = 0; k < TextFinder::kFamilySize; ++k) {
        const __m256i keep = _mm256_load_si256(reinterpret_cast<const __m256i*>(family.keep[k]));
        const auto size =
            static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(keep))));
        if (q + size > limit) found &= ~family.held[1u << k];
      }
    return found;
  }
};

}  // namespace

[[gnu::target("sse2"), gnu::flatten]] CutEnd CutLinesSse2(const unsigned char* p, std::size_t from, std::size_t n,
                                                          std::size_t stop, LineCounts& c) {
  return CutLines<Sse2>(p, from, n, stop, c);
}
[[gnu::target("ssse3"), gnu::flatten]] CutEnd CutLinesSsse3(const unsigned char* p, std::size_t from, std::size_t n,
                                                            std::size_t stop, LineCounts& c) {
  return CutLines<Ssse3>(p, from, n, stop, c);
}
// AVX2 runs the flat loops, with POPCNT and BMI1's bit instructions.
[[gnu::target("avx2,popcnt,bmi"), gnu::flatten]] CutEnd CutLinesAvx2(const unsigned char* p, std::size_t from,
                                                                     std::size_t n, std::size_t stop, LineCounts& c) {
  return CutLinesFlat<Avx2>(p, from, n, stop, c);
}

}  // namespace verla::analysis

#endif  // VERLA_X86_PASSES
