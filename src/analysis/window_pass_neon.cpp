// The NEON pass for ARM, 32 positions (two vectors) at a time: the line
// ends by compares, the places where a text may begin by the same nibble
// lookups as the SSSE3 and AVX2 passes (a table lookup of 16 entries per
// nibble: one instruction on 64-bit ARM, two of 8 lanes on 32-bit ARM), and
// the bytes of each vector turned into bits by pairwise adds.
//
// Debian's 32-bit ARM (armhf) may not assume NEON: there this file's own
// functions are built for it, and the processor chooses at run time. The
// headers come first, so nothing they define is built for NEON.
#include "analysis/window_pass.h"

#if VERLA_NEON_PASS
#if !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

namespace verla::analysis {

namespace {

struct Neon {
  static constexpr std::size_t kWidth = 32;

  static std::uint32_t Ends(const unsigned char* p) {
    const uint8x16_t cr = vdupq_n_u8(kCR), ctrlZ = vdupq_n_u8(kCtrlZ);
    const uint8x16_t a = vld1q_u8(p), b = vld1q_u8(p + 16);
    return Bits(vorrq_u8(vceqq_u8(a, cr), vceqq_u8(a, ctrlZ)), vorrq_u8(vceqq_u8(b, cr), vceqq_u8(b, ctrlZ)));
  }

  static std::uint32_t Starts(const TextFinder& f, const unsigned char* p) {
    return Bits(Possible(f, p), Possible(f, p + 16));
  }

  // 0xFF at the places among p[0..15] where some text may begin: each of
  // the next three bytes is looked up by its two nibbles in the text
  // classes' tables, and a place stays when one class has all six.
  static uint8x16_t Possible(const TextFinder& f, const unsigned char* p) {
    const uint8x16_t nibble = vdupq_n_u8(0x0F);
    uint8x16_t classes = vdupq_n_u8(0xFF);
    for (std::size_t j = 0; j < 3; ++j) {
      const uint8x16_t v = vld1q_u8(p + j);
      const uint8x16_t byLow = Lookup(vld1q_u8(f.LowNibbles(j)), vandq_u8(v, nibble));
      const uint8x16_t byHigh = Lookup(vld1q_u8(f.HighNibbles(j)), vshrq_n_u8(v, 4));
      classes = vandq_u8(classes, vandq_u8(byLow, byHigh));
    }
    return vtstq_u8(classes, classes);
  }

  // table[index] for each lane (every index below 16).
  static uint8x16_t Lookup(uint8x16_t table, uint8x16_t index) {
#if defined(__aarch64__)
    return vqtbl1q_u8(table, index);
#else
    const uint8x8x2_t halves = {{vget_low_u8(table), vget_high_u8(table)}};
    return vcombine_u8(vtbl2_u8(halves, vget_low_u8(index)), vtbl2_u8(halves, vget_high_u8(index)));
#endif
  }

  // Lanes of 0xFF or 0 in a, then b, as the bits of one mask, the first
  // lane lowest: each lane keeps its bit of a byte, and three rounds of
  // pairwise adds put each 8 lanes' bits into one byte.
  static std::uint32_t Bits(uint8x16_t a, uint8x16_t b) {
    static constexpr std::uint8_t kLaneBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vld1q_u8(kLaneBits);
    const uint8x16_t x = vandq_u8(a, bits), y = vandq_u8(b, bits);
    const uint8x8_t pairs =
        vpadd_u8(vpadd_u8(vget_low_u8(x), vget_high_u8(x)), vpadd_u8(vget_low_u8(y), vget_high_u8(y)));
    const uint8x8_t bytes = vpadd_u8(pairs, pairs);
    return vget_lane_u32(vreinterpret_u32_u8(bytes), 0);
  }
};

}  // namespace

[[gnu::flatten]] CutEnd CutLinesNeon(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop,
                                     LineCounts& c) {
  return CutLines<Neon>(p, from, n, stop, c);
}

}  // namespace verla::analysis

#endif  // VERLA_NEON_PASS
