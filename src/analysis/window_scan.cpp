// The vector pass over a window, and the cutting of lines across windows.
//
// The pass looks at 16 (SSE2, SSSE3) or 32 (AVX2) positions at a time. At
// each it tests the byte for CR and Ctrl-Z, and finds the places where a rule
// text may begin: SSE2 tests the byte with the next one against the first
// two bytes of every text (32 pairs for the texts of the tables); SSSE3 and
// AVX2 look the next three bytes up by their nibbles in the tables of eight
// classes of texts (six shuffles, whatever the number of texts). Positions
// are then taken in order: a line end closes the line and runs its rules
// from the texts found in it; a place where a text may begin is compared
// with the whole texts that begin with its first three bytes. The passes
// share every line of this code but the few that load and compare vectors;
// the SSSE3 and AVX2 ones are built with the `target` attribute, and the
// best one the processor has is chosen at run time.
#include "analysis/window_scan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "analysis/window_scan_testing.h"

#if !defined(__x86_64__) && !defined(__i386__)
#error "the window scan is written for x86 processors (SSE2, and AVX2 where present)"
#endif
#include <immintrin.h>

namespace verla::analysis {

namespace {

constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;
constexpr unsigned char kCtrlZ = 26;
constexpr std::size_t kCarryRoom = 4096;  // holds an open line (< 255 bytes) in front of the window
constexpr std::size_t kPadding = 64;      // zero bytes behind the data: vector loads and 8-byte compares
constexpr std::size_t kShortestText = kShortestRuleText;
static_assert(kLongestRuleText <= 24, "a text is compared in three 8-byte parts");
static_assert(kLongestRuleText <= kPadding - 8, "a text's compare reads no further than the padding");

std::uint64_t Load8(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The rule texts, found where their first two bytes stand.
class Finder {
 public:
  Finder() {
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
    }
    BuildClasses(texts);
    for (std::size_t b = 0; b < 256; ++b) {
      first_[b] = static_cast<std::uint8_t>(starts[b]);
      count_[b] = static_cast<std::uint8_t>(starts[b + 1] - starts[b]);
    }
  }

  // The texts that begin at p[q] and end by `limit`.
  TextSet TextsAt(const unsigned char* p, std::size_t q, std::size_t limit) const {
    const std::uint64_t here = Load8(p + q);
    const unsigned bucket = Bucket(here);
    TextSet found = 0;
    for (unsigned j = first_[bucket], e = j + count_[bucket]; j < e; ++j) {
      const Text& t = texts_[j];
      if ((here & t.headMask) == t.head && q + t.text.size() <= limit &&
          (Load8(p + q + 8) & t.tailMask[0]) == t.tail[0] && (Load8(p + q + 16) & t.tailMask[1]) == t.tail[1])
        found |= t.bit;
    }
    return found;
  }

  // For each of a text's first three bytes, by the byte's low and high
  // nibble: the classes (bits) of the texts that may have that byte there.
  const unsigned char* LowNibbles(std::size_t j) const { return low_[j]; }
  const unsigned char* HighNibbles(std::size_t j) const { return high_[j]; }

  int Pairs() const { return pairs_; }
  const unsigned char* FirstSplat(int k) const { return firstSplat_[k]; }
  const unsigned char* SecondSplat(int k) const { return secondSplat_[k]; }

 private:
  static std::uint64_t Head(std::string_view t) {
    std::uint64_t mask;
    return Part(t, 0, mask);
  }
  // Bytes from..from+7 of t, zero-filled, and which of them t has. A text
  // (at most kLongestRuleText bytes) is compared in three such parts.
  static std::uint64_t Part(std::string_view t, std::size_t from, std::uint64_t& mask) {
    unsigned char buf[8] = {};
    const std::size_t n = t.size() > from ? std::min<std::size_t>(t.size() - from, 8) : 0;
    if (n > 0) std::memcpy(buf, t.data() + from, n);
    mask = n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    return Load8(buf);
  }
  // Puts the texts' first three bytes into eight classes, each text where it
  // widens its class's nibble sets least, and fills the nibble tables; both
  // 16-byte halves of a table are the same (a shuffle looks up in its half).
  void BuildClasses(std::span<const std::string_view> texts) {
    std::array<std::array<std::uint16_t, 3>, 8> lowSets{}, highSets{};
    auto width = [&](std::size_t c) {
      double w = 1;
      for (std::size_t j = 0; j < 3; ++j) w *= __builtin_popcount(lowSets[c][j]) * __builtin_popcount(highSets[c][j]);
      return w;
    };
    for (std::string_view t : texts) {
      std::size_t best = 0;
      double bestGrowth = 1e300;
      for (std::size_t c = 0; c < 8; ++c) {
        const auto lows = lowSets[c], highs = highSets[c];
        const double before = width(c);
        for (std::size_t j = 0; j < 3; ++j) {
          const auto b = static_cast<unsigned char>(t[j]);
          lowSets[c][j] = static_cast<std::uint16_t>(lowSets[c][j] | 1u << (b & 15));
          highSets[c][j] = static_cast<std::uint16_t>(highSets[c][j] | 1u << (b >> 4));
        }
        const double growth = width(c) - before;
        lowSets[c] = lows;
        highSets[c] = highs;
        if (growth < bestGrowth) {
          bestGrowth = growth;
          best = c;
        }
      }
      for (std::size_t j = 0; j < 3; ++j) {
        const auto b = static_cast<unsigned char>(t[j]);
        lowSets[best][j] = static_cast<std::uint16_t>(lowSets[best][j] | 1u << (b & 15));
        highSets[best][j] = static_cast<std::uint16_t>(highSets[best][j] | 1u << (b >> 4));
      }
    }
    for (std::size_t c = 0; c < 8; ++c)
      for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t nibble = 0; nibble < 16; ++nibble) {
          const auto bit = static_cast<unsigned char>(1u << c);
          for (std::size_t half : {std::size_t{0}, std::size_t{16}}) {
            if (lowSets[c][j] >> nibble & 1) low_[j][half + nibble] |= bit;
            if (highSets[c][j] >> nibble & 1) high_[j][half + nibble] |= bit;
          }
        }
  }
  static unsigned Bucket(std::uint64_t head) {
    return static_cast<std::uint32_t>((head & 0xFFFFFF) * 0x9E3779B1u) >> 24;
  }
  void AddPair(unsigned char first, unsigned char second) {
    for (int k = 0; k < pairs_; ++k)
      if (firstSplat_[k][0] == first && secondSplat_[k][0] == second) return;
    if (pairs_ == kMaxPairs) std::abort();
    std::memset(firstSplat_[pairs_], first, sizeof firstSplat_[pairs_]);
    std::memset(secondSplat_[pairs_], second, sizeof secondSplat_[pairs_]);
    ++pairs_;
  }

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
  std::array<Text, 64> texts_{};
  std::array<std::uint8_t, 256> first_{};
  std::array<std::uint8_t, 256> count_{};
};

const Finder& TheFinder() {
  static const Finder finder;
  return finder;
}

// The vector operations of each pass: for the positions p .. p + kWidth - 1,
// the line ends (CR or Ctrl-Z) and the places where a text may begin
// (reading two bytes further).
struct Sse2 {
  static constexpr std::size_t kWidth = 16;
  static std::uint32_t Ends(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i e = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kCR))),
                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kCtrlZ))));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(e));
  }
  static std::uint32_t Starts(const Finder& f, const unsigned char* p) {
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
  static std::uint32_t Ends(const unsigned char* p) { return Sse2::Ends(p); }
  [[gnu::target("ssse3")]] static std::uint32_t Starts(const Finder& f, const unsigned char* p) {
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
  [[gnu::target("avx2")]] static std::uint32_t Starts(const Finder& f, const unsigned char* p) {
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
};

// How a pass over p[from, n) ended.
struct CutEnd {
  enum Kind { Open, AfterCr, CtrlZ, Stopped } kind;
  std::size_t at;  // Open: where the open line begins; CtrlZ: where it stands
  TextSet held;    // Open: the texts found in the open line so far
};

inline void CountLine(TextSet held, const unsigned char* p, std::size_t begin, std::size_t end,
                      LineCounts& counts) {
  if (held == 0) {
    ++counts.lines;
    return;
  }
  ApplyHeldRules(held, std::string_view(reinterpret_cast<const char*>(p) + begin, end - begin), counts);
}

// Cuts the lines of p[from, n); from is where a line begins. Lines that
// begin at stop or later are left alone. p has kPadding zero bytes behind n.
template <class V>
inline CutEnd CutLines(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop,
                       LineCounts& counts) {
  const Finder& f = TheFinder();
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
        if (q + kShortestText <= limit) held |= f.TextsAt(p, q, limit);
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

CutEnd CutLinesSse2(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop, LineCounts& c) {
  return CutLines<Sse2>(p, from, n, stop, c);
}
[[gnu::target("ssse3"), gnu::flatten]] CutEnd CutLinesSsse3(const unsigned char* p, std::size_t from,
                                                            std::size_t n, std::size_t stop, LineCounts& c) {
  return CutLines<Ssse3>(p, from, n, stop, c);
}
[[gnu::target("avx2"), gnu::flatten]] CutEnd CutLinesAvx2(const unsigned char* p, std::size_t from, std::size_t n,
                                                          std::size_t stop, LineCounts& c) {
  return CutLines<Avx2>(p, from, n, stop, c);
}

std::optional<VectorPass> gForcedVectorPass;

CutFn ChosenCut() {
  switch (VectorPassInUse()) {
    case VectorPass::Avx2: return CutLinesAvx2;
    case VectorPass::Ssse3: return CutLinesSsse3;
    case VectorPass::Sse2: break;
  }
  return CutLinesSse2;
}

// The texts of p[0, n) (n at most a line), with kPadding bytes readable
// behind it; the same pair test as the window pass, one position at a time.
TextSet FindTexts(const unsigned char* p, std::size_t n) {
  const Finder& f = TheFinder();
  TextSet found = 0;
  for (std::size_t i = 0; i + kShortestText <= n; i += Sse2::kWidth)
    for (std::uint32_t m = Sse2::Starts(f, p + i); m != 0; m &= m - 1) {
      const std::size_t q = i + static_cast<std::size_t>(__builtin_ctz(m));
      if (q + kShortestText <= n) found |= f.TextsAt(p, q, n);
    }
  return found;
}

}  // namespace

bool ProcessorHas(VectorPass pass) {
  __builtin_cpu_init();
  switch (pass) {
    case VectorPass::Avx2: return __builtin_cpu_supports("avx2") != 0;
    case VectorPass::Ssse3: return __builtin_cpu_supports("ssse3") != 0;
    case VectorPass::Sse2: break;
  }
  return true;  // every x86-64 processor
}
void ForceVectorPass(std::optional<VectorPass> pass) { gForcedVectorPass = pass; }
VectorPass VectorPassInUse() {
  if (gForcedVectorPass) return *gForcedVectorPass;
  static const VectorPass best = ProcessorHas(VectorPass::Avx2)    ? VectorPass::Avx2
                                 : ProcessorHas(VectorPass::Ssse3) ? VectorPass::Ssse3
                                                                   : VectorPass::Sse2;
  return best;
}

void ApplyLineRules(std::string_view line, ActivityTallies& tallies, bool& periodStartTaken) {
  line = line.substr(0, kLogLineCapacity);
  unsigned char buf[kLogLineCapacity + kPadding] = {};
  std::memcpy(buf, line.data(), line.size());
  LineCounts counts{};
  counts.tallies = tallies;
  counts.periodStartTaken = periodStartTaken;
  ApplyHeldRules(FindTexts(buf, line.size()), line, counts);
  tallies = counts.tallies;
  periodStartTaken = counts.periodStartTaken;
}

LineCutter::LineCutter(std::size_t windowBytes) : windowBytes_(std::max<std::size_t>(windowBytes, 1)) {
  const std::size_t total = (kCarryRoom + windowBytes_ + kPadding + 4095) / 4096 * 4096;
  block_ = static_cast<unsigned char*>(std::aligned_alloc(4096, total));
  if (block_ == nullptr) throw std::bad_alloc();
  window_ = block_ + kCarryRoom;
  std::memset(window_ + windowBytes_, 0, kPadding);
}

LineCutter::~LineCutter() { std::free(block_); }

void LineCutter::StartAtBeginning(LineCounts& counts) {
  counts_ = &counts;
  stopAt_ = INT64_MAX;
  offset_ = 0;
  carry_ = 0;
  ctrlZAt_ = -1;
  mode_ = Mode::LineStart;
}

void LineCutter::StartPiece(LineCounts& counts, std::int64_t at, std::int64_t stopAt, int before2, int before1) {
  counts_ = &counts;
  stopAt_ = stopAt;
  offset_ = at;
  carry_ = 0;
  ctrlZAt_ = -1;
  if (at == 0) {
    mode_ = Mode::LineStart;
  } else if (before1 == kCR) {
    mode_ = Mode::AfterCr;
  } else if (before1 == kLF && before2 == kCR) {
    mode_ = Mode::LineStart;
  } else {
    mode_ = Mode::SkipLine;  // inside a line an earlier piece counts
  }
  if (mode_ == Mode::LineStart && at >= stopAt_) mode_ = Mode::Done;
}

bool LineCutter::Take(std::size_t got) { return Cut(got, false); }

void LineCutter::Finish() { Cut(0, true); }

// The window holds the carried bytes of an open line, then `got` new ones;
// p[0] stands at offset base of the log.
bool LineCutter::Cut(std::size_t got, bool atEnd) {
  if (mode_ == Mode::Done) return false;
  unsigned char* p = window_ - carry_;
  const std::size_t n = carry_ + got;
  const std::int64_t base = offset_ - static_cast<std::int64_t>(carry_);
  offset_ += static_cast<std::int64_t>(got);
  carry_ = 0;
  std::memset(p + n, 0, kPadding);
  // Where this piece's lines stop, as an index into p.
  const std::size_t stop = stopAt_ - base >= static_cast<std::int64_t>(n) + 1
                               ? n + 1
                               : static_cast<std::size_t>(std::max<std::int64_t>(stopAt_ - base, 0));
  std::size_t pos = 0;
  for (;;) {
    if (mode_ == Mode::AfterCr) {
      if (pos == n) return !atEnd;
      if (p[pos] == kLF) ++pos;
      mode_ = pos >= stop ? Mode::Done : Mode::LineStart;
      if (mode_ == Mode::Done) return false;
    }
    if (mode_ == Mode::SkipLine) {
      const auto* cr = static_cast<const unsigned char*>(std::memchr(p + pos, kCR, n - pos));
      const std::size_t span = cr == nullptr ? n - pos : static_cast<std::size_t>(cr - (p + pos));
      if (const void* z = std::memchr(p + pos, kCtrlZ, span)) {
        ctrlZAt_ = base + (static_cast<const unsigned char*>(z) - p);
        mode_ = Mode::Done;
        return false;
      }
      if (cr == nullptr) return !atEnd;
      pos = static_cast<std::size_t>(cr - p) + 1;
      mode_ = Mode::AfterCr;
      continue;
    }
    break;
  }
  // At a line start.
  if (pos >= stop) {
    mode_ = Mode::Done;
    return false;
  }
  const CutEnd end = ChosenCut()(p, pos, n, stop, *counts_);
  switch (end.kind) {
    case CutEnd::CtrlZ:
      ctrlZAt_ = base + static_cast<std::int64_t>(end.at);
      mode_ = Mode::Done;
      return false;
    case CutEnd::Stopped:
      mode_ = Mode::Done;
      return false;
    case CutEnd::AfterCr:
      mode_ = Mode::AfterCr;
      return !atEnd;
    case CutEnd::Open:
      break;
  }
  const std::size_t open = n - end.at;
  if (open == 0) return !atEnd;
  if (atEnd) {
    CountLine(end.held, p, end.at, end.at + std::min(open, kLogLineCapacity), *counts_);
    mode_ = Mode::Done;
    return false;
  }
  if (open >= kLogLineCapacity) {
    // Every text inside its first 255 bytes has been seen: the line counts
    // now, and the rest of it is skipped.
    CountLine(end.held, p, end.at, end.at + kLogLineCapacity, *counts_);
    mode_ = Mode::SkipLine;
    return true;
  }
  std::memmove(window_ - open, p + end.at, open);
  carry_ = open;
  return true;
}

}  // namespace verla::analysis
