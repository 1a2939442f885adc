#pragma once
// The rule texts as the window passes look for them. Each pass first marks
// the places where some text may begin, from the text's first two or three
// bytes, by the tables here; TextsAt then compares the whole texts that
// begin with the bytes found there. The tables come in one form for each
// kind of pass: the pairs of first two bytes (SSE2), the nibble classes of
// the first three bytes (the byte shuffles of SSSE3, AVX2 and NEON), and the
// texts of each byte at each of the first three places (the portable pass).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "analysis/line_rules.h"

namespace verla::analysis {

// Eight bytes as a number with the first of them lowest, whatever the
// processor's byte order: the compares below mask the low bytes for a
// text's first ones.
inline std::uint64_t Load8(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

class TextFinder {
 public:
  constexpr TextFinder();

  // The texts that begin at p[q] and end by `limit`. Each text's three
  // parts are compared at once; the line's end is looked at only near it.
  TextSet TextsAt(const unsigned char* p, std::size_t q, std::size_t limit) const {
    const std::uint64_t here = Load8(p + q);
    const std::uint64_t next = Load8(p + q + 8);
    const std::uint64_t last = Load8(p + q + 16);
    const unsigned bucket = Bucket(here);
    const bool roomForAll = q + kLongestRuleText <= limit;
    TextSet found = 0;
    for (unsigned j = first_[bucket], e = j + count_[bucket]; j < e; ++j) {
      const Text& t = texts_[j];
      const std::uint64_t differ =
          ((here ^ t.head) & t.headMask) | ((next ^ t.tail[0]) & t.tailMask[0]) | ((last ^ t.tail[1]) & t.tailMask[1]);
      if (differ == 0 && (roomForAll || q + t.text.size() <= limit)) found |= t.bit;
    }
    return found;
  }

  // The texts that begin with the first three bytes of p[q], as one family
  // of at most three (a family's free places match with an empty mask and
  // no bit): each text's bytes in 32 places and a mask of 0xFF on the bytes
  // it has (as many as the text is long). A pass compares the 32 bytes at q
  // with each at once; `held` turns which of them matched (bit k for text
  // k) into their set, so the results are put together by one load (text
  // k's own bit is held[1 << k]). A family fills 256 bytes.
  static constexpr std::size_t kFamilySize = 3;
  struct Family {
    alignas(32) unsigned char bytes[kFamilySize][32] = {};
    alignas(32) unsigned char keep[kFamilySize][32] = {};  // 0xFF on each byte of the text
    TextSet held[1 << kFamilySize] = {};
  };
  static_assert(sizeof(Family) == 256, "a family's place is found by a shift");
  const Family& FamilyAt(const unsigned char* at) const { return families_[familyOf_[Bucket(Load8(at))]]; }

  // For each of a text's first three bytes, by the byte's low and high
  // nibble: the classes (bits) of the texts that may have that byte there.
  // Both 16-byte halves of a table are the same (a shuffle looks up in its
  // half).
  const unsigned char* LowNibbles(std::size_t j) const { return low_[j]; }
  const unsigned char* HighNibbles(std::size_t j) const { return high_[j]; }

  // The distinct pairs of first two bytes, each byte repeated 32 times.
  int Pairs() const { return pairs_; }
  const unsigned char* FirstSplat(int k) const { return firstSplat_[k]; }
  const unsigned char* SecondSplat(int k) const { return secondSplat_[k]; }

  // For byte b at place j (0..2) of a text: the texts (one bit each) that
  // have b there. A place where the three sets of the next three bytes
  // meet is where some text's first three bytes stand.
  const std::uint64_t* TextsWithByte(std::size_t j) const { return withByte_[j].data(); }

 private:
  static constexpr unsigned Bucket(std::uint64_t head) {
    return static_cast<std::uint32_t>((head & 0xFFFFFF) * 0x9E3779B1u) >> 24;
  }
  constexpr void BuildClasses(std::span<const std::string_view> texts);
  constexpr void AddPair(unsigned char first, unsigned char second);

  struct Text {
    std::string_view text;
    TextSet bit = 0;
    std::uint64_t head = 0;      // the first eight bytes (fewer, zero-filled)
    std::uint64_t headMask = 0;  // which bytes of head count
    std::uint64_t tail[2] = {};  // bytes 8..15 and 16..23, likewise
    std::uint64_t tailMask[2] = {};
  };
  static constexpr int kMaxPairs = 64;
  alignas(32) unsigned char firstSplat_[kMaxPairs][32] = {};
  alignas(32) unsigned char secondSplat_[kMaxPairs][32] = {};
  int pairs_ = 0;
  alignas(32) unsigned char low_[3][32] = {};
  alignas(32) unsigned char high_[3][32] = {};
  std::array<std::array<std::uint64_t, 256>, 3> withByte_{};
  std::array<Text, 64> texts_{};
  std::array<std::uint8_t, 256> first_{};
  std::array<std::uint8_t, 256> count_{};
  // The texts of each bucket that has some, as a family (family 0 has none).
  std::array<Family, 64> families_{};
  std::array<std::uint8_t, 256> familyOf_{};
};

const TextFinder& TheFinder();

}  // namespace verla::analysis
