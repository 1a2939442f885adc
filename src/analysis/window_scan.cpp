// The vector pass over a window, and the cutting of lines across windows.
//
// The pass looks at 16 (SSE2) or 32 (AVX2) positions at a time. At each it
// tests the byte for CR and Ctrl-Z, and the byte with the next one for the
// first two bytes of every rule text (32 pairs for the texts of the tables).
// Positions are then taken in order: a line end closes the line and runs its
// rules from the texts found in it; a place where a pair stands is compared
// with the whole texts that begin with its first three bytes. Both passes
// share every line of this code but the few that load and compare vectors;
// the AVX2 one is built with the `target` attribute and chosen at run time.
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
constexpr std::size_t kShortestText = 3;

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
      if (t.size() < kShortestText || t.size() > kLogLineCapacity) std::abort();
      Text& e = texts_[static_cast<std::size_t>(fill[Bucket(Head(t))]++)];
      e.text = t;
      e.bit = TextSet{1} << k;
      e.head = Head(t);
      const std::size_t head = std::min<std::size_t>(t.size(), 8);
      e.headMask = head == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * head)) - 1;
      AddPair(static_cast<unsigned char>(t[0]), static_cast<unsigned char>(t[1]));
    }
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
          (t.text.size() <= 8 || std::memcmp(p + q + 8, t.text.data() + 8, t.text.size() - 8) == 0))
        found |= t.bit;
    }
    return found;
  }

  int Pairs() const { return pairs_; }
  const unsigned char* FirstSplat(int k) const { return firstSplat_[k]; }
  const unsigned char* SecondSplat(int k) const { return secondSplat_[k]; }

 private:
  static std::uint64_t Head(std::string_view t) {
    unsigned char buf[8] = {};
    std::memcpy(buf, t.data(), std::min<std::size_t>(t.size(), 8));
    return Load8(buf);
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
  };
  static constexpr int kMaxPairs = 64;
  alignas(32) unsigned char firstSplat_[kMaxPairs][32] = {};
  alignas(32) unsigned char secondSplat_[kMaxPairs][32] = {};
  int pairs_ = 0;
  std::array<Text, 64> texts_{};
  std::array<std::uint8_t, 256> first_{};
  std::array<std::uint8_t, 256> count_{};
};

const Finder& TheFinder() {
  static const Finder finder;
  return finder;
}

// The vector operations of each pass: for the positions p .. p + kWidth - 1,
// the line ends (CR or Ctrl-Z) and the places where a text's first two bytes
// stand (reading one byte further).
struct Sse2 {
  static constexpr std::size_t kWidth = 16;
  static std::uint32_t Ends(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i e = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kCR))),
                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kCtrlZ))));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(e));
  }
  static std::uint32_t Pairs(const Finder& f, const unsigned char* p) {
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

struct Avx2 {
  static constexpr std::size_t kWidth = 32;
  [[gnu::target("avx2")]] static std::uint32_t Ends(const unsigned char* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i e = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kCR))),
                                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kCtrlZ))));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(e));
  }
  [[gnu::target("avx2")]] static std::uint32_t Pairs(const Finder& f, const unsigned char* p) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    __m256i hit = _mm256_setzero_si256();
    for (int k = 0, n = f.Pairs(); k < n; ++k) {
      const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.FirstSplat(k)));
      const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.SecondSplat(k)));
      hit = _mm256_or_si256(hit, _mm256_and_si256(_mm256_cmpeq_epi8(here, a), _mm256_cmpeq_epi8(next, b)));
    }
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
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
    std::uint32_t events = ends | V::Pairs(f, p + i);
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
[[gnu::target("avx2"), gnu::flatten]] CutEnd CutLinesAvx2(const unsigned char* p, std::size_t from, std::size_t n,
                                                          std::size_t stop, LineCounts& c) {
  return CutLines<Avx2>(p, from, n, stop, c);
}

std::optional<VectorPass> gForcedVectorPass;

CutFn ChosenCut() { return VectorPassInUse() == VectorPass::Avx2 ? CutLinesAvx2 : CutLinesSse2; }

// The texts of p[0, n) (n at most a line), with kPadding bytes readable
// behind it; the same pair test as the window pass, one position at a time.
TextSet FindTexts(const unsigned char* p, std::size_t n) {
  const Finder& f = TheFinder();
  TextSet found = 0;
  for (std::size_t i = 0; i + kShortestText <= n; i += Sse2::kWidth)
    for (std::uint32_t m = Sse2::Pairs(f, p + i); m != 0; m &= m - 1) {
      const std::size_t q = i + static_cast<std::size_t>(__builtin_ctz(m));
      if (q + kShortestText <= n) found |= f.TextsAt(p, q, n);
    }
  return found;
}

}  // namespace

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
void ForceVectorPass(std::optional<VectorPass> pass) { gForcedVectorPass = pass; }
VectorPass VectorPassInUse() {
  if (gForcedVectorPass) return *gForcedVectorPass;
  static const VectorPass best = ProcessorHasAvx2() ? VectorPass::Avx2 : VectorPass::Sse2;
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
