// The tables of the rule texts, built from the rule tables when the program
// is compiled: a start builds nothing.
#include "analysis/text_finder.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace verla::analysis {

namespace {

// Bytes from..from+7 of t, zero-filled, and which of them t has. A text (at
// most kLongestRuleText bytes) is compared in three such parts.
// As Load8 reads them: the first byte lowest.
constexpr std::uint64_t Part(std::string_view t, std::size_t from, std::uint64_t& mask) {
  const std::size_t n = t.size() > from ? std::min<std::size_t>(t.size() - from, 8) : 0;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{static_cast<unsigned char>(t[from + i])} << (8 * i);
  mask = n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
  return v;
}

constexpr std::uint64_t Head(std::string_view t) {
  std::uint64_t mask;
  return Part(t, 0, mask);
}

}  // namespace

constexpr TextFinder::TextFinder() {
  static_assert(kLongestRuleText <= 24, "a text is compared in three 8-byte parts");
  const std::span<const std::string_view> texts = RuleTexts();
  std::array<int, 257> starts{};
  for (std::string_view t : texts) ++starts[Bucket(Head(t)) + 1];
  for (std::size_t b = 0; b < 256; ++b) starts[b + 1] += starts[b];
  std::array<int, 256> fill{};
  std::copy(starts.begin(), starts.begin() + 256, fill.begin());
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::string_view t = texts[k];
    Text& e = texts_[static_cast<std::size_t>(fill[Bucket(Head(t))]++)];
    e.text = t;
    e.bit = TextSet{1} << k;
    e.head = Part(t, 0, e.headMask);
    e.tail[0] = Part(t, 8, e.tailMask[0]);
    e.tail[1] = Part(t, 16, e.tailMask[1]);
    AddPair(static_cast<unsigned char>(t[0]), static_cast<unsigned char>(t[1]));
    for (std::size_t j = 0; j < 3; ++j) withByte_[j][static_cast<unsigned char>(t[j])] |= e.bit;
  }
  BuildClasses(texts);
  std::size_t families = 1;
  for (std::size_t b = 0; b < 256; ++b) {
    first_[b] = static_cast<std::uint8_t>(starts[b]);
    count_[b] = static_cast<std::uint8_t>(starts[b + 1] - starts[b]);
    if (count_[b] == 0) continue;
    // A bucket of more texts than a family holds stops the compile.
    if (count_[b] > kFamilySize || families == families_.size()) std::abort();
    Family& family = families_[families];
    for (std::size_t k = 0; k < count_[b]; ++k) {
      const Text& e = texts_[first_[b] + k];
      for (std::size_t i = 0; i < e.text.size(); ++i) {
        family.bytes[k][i] = static_cast<unsigned char>(e.text[i]);
        family.keep[k][i] = 0xFF;
      }
      for (std::size_t matched = 0; matched < std::size(family.held); ++matched)
        if (matched >> k & 1) family.held[matched] |= e.bit;
    }
    familyOf_[b] = static_cast<std::uint8_t>(families++);
  }
}

// Puts the texts' first three bytes into eight classes and fills the
// nibble tables. A class lets through every three bytes whose nibbles are
// each in its sets, so the classes are chosen to let through as few as
// they can: each text first goes where it widens its class least, then
// texts move one at a time to where the sum of the classes' widths falls,
// until no move lowers it.
constexpr void TextFinder::BuildClasses(std::span<const std::string_view> texts) {
  constexpr std::size_t kClasses = 8;
  // For each class and place, how many of its texts have each low and high
  // nibble there (slots 0..15 low, 16..31 high), the sets of those, and
  // how many low and how many high nibbles the sets hold.
  std::array<std::array<std::array<std::uint8_t, 32>, 3>, kClasses> uses{};
  std::array<std::array<std::uint32_t, 3>, kClasses> sets{};
  std::array<std::array<std::array<std::uint32_t, 2>, 3>, kClasses> sizes{};
  std::array<std::size_t, 64> classOf{};
  auto width = [&](std::size_t c) {  // at most 16^6
    std::uint32_t w = 1;
    for (std::size_t j = 0; j < 3; ++j) w *= sizes[c][j][0] * sizes[c][j][1];
    return w;
  };
  auto change = [&](std::size_t k, std::size_t c, bool add) {
    for (std::size_t j = 0; j < 3; ++j) {
      const auto b = static_cast<unsigned char>(texts[k][j]);
      for (const unsigned slot : {b & 15u, 16u + (b >> 4)}) {
        std::uint8_t& n = uses[c][j][slot];
        std::uint32_t& size = sizes[c][j][slot >> 4];
        if (add && n++ == 0) {
          sets[c][j] |= 1u << slot;
          ++size;
        } else if (!add && --n == 0) {
          sets[c][j] &= ~(1u << slot);
          --size;
        }
      }
    }
  };
  for (std::size_t k = 0; k < texts.size(); ++k) {
    std::size_t best = 0;
    std::uint32_t bestGrowth = UINT32_MAX;
    for (std::size_t c = 0; c < kClasses; ++c) {
      const std::uint32_t before = width(c);
      change(k, c, true);
      const std::uint32_t growth = width(c) - before;
      change(k, c, false);
      if (growth < bestGrowth) {
        bestGrowth = growth;
        best = c;
      }
    }
    classOf[k] = best;
    change(k, best, true);
  }
  for (bool moved = true; moved;) {
    moved = false;
    for (std::size_t k = 0; k < texts.size(); ++k)
      for (std::size_t c = 0; c < kClasses; ++c) {
        const std::size_t from = classOf[k];
        if (c == from) continue;
        const std::uint32_t before = width(from) + width(c);
        change(k, from, false);
        change(k, c, true);
        if (width(from) + width(c) < before) {
          classOf[k] = c;
          moved = true;
        } else {
          change(k, c, false);
          change(k, from, true);
        }
      }
  }
  std::array<std::array<std::uint16_t, 3>, kClasses> lowSets{}, highSets{};
  for (std::size_t c = 0; c < kClasses; ++c)
    for (std::size_t j = 0; j < 3; ++j) {
      lowSets[c][j] = static_cast<std::uint16_t>(sets[c][j] & 0xFFFF);
      highSets[c][j] = static_cast<std::uint16_t>(sets[c][j] >> 16);
    }
  for (std::size_t c = 0; c < kClasses; ++c)
    for (std::size_t j = 0; j < 3; ++j)
      for (std::size_t nibble = 0; nibble < 16; ++nibble) {
        const auto bit = static_cast<unsigned char>(1u << c);
        for (std::size_t half : {std::size_t{0}, std::size_t{16}}) {
          if (lowSets[c][j] >> nibble & 1) low_[j][half + nibble] |= bit;
          if (highSets[c][j] >> nibble & 1) high_[j][half + nibble] |= bit;
        }
      }
}

constexpr void TextFinder::AddPair(unsigned char first, unsigned char second) {
  for (int k = 0; k < pairs_; ++k)
    if (firstSplat_[k][0] == first && secondSplat_[k][0] == second) return;
  if (pairs_ == kMaxPairs) std::abort();
  for (std::size_t i = 0; i < 32; ++i) {
    firstSplat_[pairs_][i] = first;
    secondSplat_[pairs_][i] = second;
  }
  ++pairs_;
}

namespace {
constexpr TextFinder kFinder;
}  // namespace

const TextFinder& TheFinder() { return kFinder; }

}  // namespace verla::analysis
