#pragma once
// A pass over a window in three flat loops, a chunk of the window at a
// time, with no loop inside the loop over the lines:
//   1. the chunk is read 64 bytes at a time; the places of its CRs and of
//      the places where a text may begin are written out without a branch
//      on the bytes, each place tagged with the line it stands in;
//   2. every place is compared with the texts that begin with its bytes,
//      and what it holds goes into its line's set of texts (where no line
//      of the chunk is long enough for a text to run past its 255th byte,
//      without looking where the line begins);
//   3. the lines are counted by their sets (how many lines hold each set
//      of texts), and the few whose rules read the line itself listed by
//      their kinds; then each kind's rules run over its list (the log-on
//      lines in order, for the reporting period), their bytes read 32 at a
//      time.
// The chunk's arrays stay in the first cache. In a window in which a
// piece's lines stop, the loops end behind the last line of the piece. A
// chunk with a Ctrl-Z goes through CutLines (window_pass.h) from the open
// line's start, which counts it as before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "analysis/window_pass.h"

namespace verla::analysis {

inline constexpr std::size_t kFlatChunkBytes = 2048;

namespace flat {

// Writes base + the index of each bit of m at out, the lowest first, and
// returns the end of what it wrote. Four slots are written at a time, the
// first four whatever m holds, so up to four past the end hold nothing of
// use (V::Lowest(m), the index of the lowest bit of m, may give any number
// for m == 0); the loop comes round again only for a fifth bit.
template <class V>
inline std::uint32_t* Places(std::uint32_t* out, std::uint64_t m, std::uint32_t base) {
  std::uint32_t* const end = out + __builtin_popcountll(m);
  do {
    for (int k = 0; k < 4; ++k) {
      out[k] = base + V::Lowest(m);
      m &= m - 1;
    }
    out += 4;
  } while (out < end);
  return end;
}

// The same for the places where a text may begin, each tagged with its
// line: the number of CRs (of `crs`) before it, added to line. No place of
// m is a CR (so the CRs up to and with a place's bit are those before it).
template <class V>
inline std::uint32_t* TaggedPlaces(std::uint32_t* out, std::uint32_t* tag, std::uint64_t m, std::uint64_t crs,
                                   std::uint32_t base, std::uint32_t line) {
  std::uint32_t* const end = out + __builtin_popcountll(m);
  do {
    for (int k = 0; k < 4; ++k) {
      out[k] = base + V::Lowest(m);
      tag[k] = line + static_cast<std::uint32_t>(__builtin_popcountll(crs & (m ^ (m - 1))));
      m &= m - 1;
    }
    out += 4;
    tag += 4;
  } while (out < end);
  return end;
}

// The lines whose rules raise only counters, kept as how many lines hold
// each set of texts, and counted a set at a time (in any order: counters
// add up the same). A set that meets another in its slot puts that one's
// lines in first.
class SetCounts {
 public:
  explicit SetCounts(LineCounts& counts) : counts_(counts) {}
  SetCounts(const SetCounts&) = delete;
  SetCounts& operator=(const SetCounts&) = delete;
  ~SetCounts() {
    for (const Slot& slot : slots_)
      if (slot.lines != 0) ApplyCounterRules(slot.held, slot.lines, counts_);
  }
  void Add(TextSet held) {
    Slot& slot = slots_[(held * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits)];
    if (slot.held != held) [[unlikely]] {
      if (slot.lines != 0) ApplyCounterRules(slot.held, slot.lines, counts_);
      slot = {held, 0};
    }
    ++slot.lines;
  }

 private:
  static constexpr int kSlotBits = 7;
  struct Slot {
    TextSet held;
    std::uint32_t lines;
  };
  LineCounts& counts_;
  Slot slots_[1 << kSlotBits] = {};
};

// Where the lines of a piece that stops at `stop` (from < stop <= n) end
// in p[from, n): behind the first CR whose next line begins at stop or
// later, or at n when the line open at stop goes on past it.
inline std::size_t EndBefore(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop) {
  if (stop >= from + 2 && p[stop - 2] == kCR && p[stop - 1] == kLF) return stop - 1;
  const void* cr = std::memchr(p + stop - 1, kCR, n - (stop - 1));
  return cr == nullptr ? n : static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - p) + 1;
}

struct Scratch {
  static constexpr std::size_t kRoom = kFlatChunkBytes + 64;
  std::uint32_t ends[kRoom];        // the chunk's CRs
  std::uint32_t begins[kRoom + 1];  // where each line begins, in a chunk with a long line
  std::uint32_t places[kRoom];      // where a text may begin
  std::uint32_t lineOf[kRoom];      // the line of each place
  TextSet held[kRoom + 1];          // the texts each line holds; 0 is the one open before the chunk
  // The lines whose rules read the line, and those of each kind, in order.
  std::uint16_t read[kRoom], logOn[kRoom], message[kRoom], door[kRoom], timeLogged[kRoom];
};
static_assert(Scratch::kRoom <= UINT16_MAX, "a chunk's lines are numbered in 16 bits");

// The first half of the loop over a chunk's lines: each counted by its
// set of texts, and those that some kind of rules reads put on the list of
// each kind that reads them (most lines are read by none, so they are
// sorted by kind only from the short list of those read). A function of
// its own, so that its few counters stay in registers.
struct Listed {
  std::size_t logOn, message, door, timeLogged;
};
[[gnu::noinline]] inline Listed ListLines(Scratch& s, std::size_t lines, TextSet counted, LineKinds kinds,
                                          SetCounts& sets) {
  const TextSet anyKind = kinds.logOn | kinds.message | kinds.door | kinds.timeLogged;
  std::size_t read = 0;
  for (std::size_t l = 0; l < lines; ++l) {
    const TextSet held = s.held[l];
    sets.Add(held & counted);
    s.read[read] = static_cast<std::uint16_t>(l);
    read += (held & anyKind) != 0;
  }
  std::size_t logOn = 0, message = 0, door = 0, timeLogged = 0;
  for (std::size_t k = 0; k < read; ++k) {
    const std::uint16_t at = s.read[k];
    const TextSet held = s.held[at];
    s.logOn[logOn] = at;
    logOn += (held & kinds.logOn) != 0;
    s.message[message] = at;
    message += (held & kinds.message) != 0;
    s.door[door] = at;
    door += (held & kinds.door) != 0;
    s.timeLogged[timeLogged] = at;
    timeLogged += (held & kinds.timeLogged) != 0;
  }
  return {logOn, message, door, timeLogged};
}

}  // namespace flat

// As CutLines<V>. V gives the masks of 64 positions (V::Masks64): their
// CRs, whether they hold a Ctrl-Z (a mask that is not 0) and the places
// where a text may begin; the index of a mask's lowest bit (V::Lowest); and
// the texts that begin at a place and end by a limit (V::TextsAt).
template <class V>
inline CutEnd CutLinesFlat(const unsigned char* p, std::size_t from, std::size_t n, std::size_t stop,
                           LineCounts& counts) {
  if (stop <= from || n > UINT32_MAX - flat::Scratch::kRoom) return CutLines<V>(p, from, n, stop, counts);
  const std::size_t end = stop <= n ? flat::EndBefore(p, from, n, stop) : n;
  const TextFinder& f = TheFinder();
  const TextSet counted = CounterRuleTexts();
  const LineKinds kinds = KindsOfLines();
  flat::SetCounts sets(counts);
  flat::Scratch s;
  std::size_t lineStart = from;
  TextSet openHeld = 0;
  bool crLast = false;
  // How many 64-byte blocks in a row, up to the one being read, hold no
  // CR. A text that may run past the 255th byte of its line begins at its
  // 232nd byte or later, so the two blocks before the text's own lie in
  // its line: a chunk where no block comes behind two without a CR has no
  // such text.
  std::size_t blocksWithoutCr = 0;
  static_assert(kLogLineCapacity + 1 - kLongestRuleText >= 3 * 64 - 1,
                "a text near the 255th byte of a line stands behind two whole blocks of it");
  for (std::size_t c0 = from; c0 < end; c0 += kFlatChunkBytes) {
    const std::size_t c1 = std::min(end, c0 + kFlatChunkBytes);
    // 1. CRs and places.
    std::uint32_t* ends = s.ends;
    std::uint32_t* places = s.places;
    std::uint32_t* lineOf = s.lineOf;
    std::uint64_t ctrlZ = 0;
    std::size_t longLine = 0;
    for (std::size_t i = c0; i < c1; i += 64) {
      std::uint64_t cr, z, starts;
      V::Masks64(f, p + i, cr, z, starts);
      if (c1 - i < 64) {
        const std::uint64_t in = (std::uint64_t{1} << (c1 - i)) - 1;
        cr &= in;
        starts &= in;
      }
      starts &= ~cr;
      ctrlZ |= z;
      longLine |= blocksWithoutCr >> 1;
      blocksWithoutCr = cr == 0 ? blocksWithoutCr + 1 : 0;
      const auto line = static_cast<std::uint32_t>(ends - s.ends);
      places = flat::TaggedPlaces<V>(places, lineOf, starts, cr, static_cast<std::uint32_t>(i), line);
      lineOf = s.lineOf + (places - s.places);
      ends = flat::Places<V>(ends, cr, static_cast<std::uint32_t>(i));
    }
    // A Ctrl-Z in the chunk (or behind its end in its last 64 bytes, which
    // the present path tells apart).
    if (ctrlZ != 0) return CutLines<V>(p, lineStart, n, stop, counts);
    const std::size_t lines = static_cast<std::size_t>(ends - s.ends);
    // Where line l of the chunk begins (line 0 is the one open before it).
    const auto beginOf = [&](std::size_t l) -> std::size_t {
      if (l == 0) return lineStart;
      const std::size_t e = s.ends[l - 1];
      return e + 1 + (p[e + 1] == kLF ? 1 : 0);
    };
    s.held[0] = openHeld;
    std::fill(s.held + 1, s.held + lines + 1, TextSet{0});
    // 2. The texts at each place, into its line's set. A text holds no CR,
    // so one found lies inside its line; only the 255 bytes a line counts
    // bound it, which only a long line can reach.
    const std::size_t count = static_cast<std::size_t>(places - s.places);
    if (longLine == 0) [[likely]] {
      for (std::size_t k = 0; k < count; ++k)
        s.held[s.lineOf[k]] |= V::TextsAt(f, p, s.places[k], SIZE_MAX - kLongestRuleText);
    } else {
      for (std::size_t l = 0; l <= lines; ++l) s.begins[l] = static_cast<std::uint32_t>(beginOf(l));
      for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t l = s.lineOf[k];
        s.held[l] |= V::TextsAt(f, p, s.places[k], s.begins[l] + kLogLineCapacity);
      }
    }
    // 3. The lines closed in the chunk: each counted by its set of texts,
    // and put on the list of each kind of rules that reads it; then each
    // list's rules, a kind at a time, the log-on lines in order.
    const flat::Listed listed = flat::ListLines(s, lines, counted, kinds, sets);
    const std::size_t logOns = listed.logOn, messages = listed.message, doors = listed.door,
                      timesLogged = listed.timeLogged;
    const auto text = [&](std::size_t l) {
      const std::size_t begin = beginOf(l);
      return std::string_view(reinterpret_cast<const char*>(p) + begin,
                              std::min<std::size_t>(s.ends[l], begin + kLogLineCapacity) - begin);
    };
    const auto bytes = [](std::string_view line) { return reinterpret_cast<const unsigned char*>(line.data()); };
    for (std::size_t k = 0; k < logOns; ++k) {
      const std::string_view line = text(s.logOn[k]);
      ApplyLogOnRules(s.held[s.logOn[k]], line, V::ReadLogOn(bytes(line), line.size()), counts);
    }
    for (std::size_t k = 0; k < messages; ++k) AddMessageLines(text(s.message[k]), counts.tallies);
    for (std::size_t k = 0; k < doors; ++k) RaiseDoorUse(text(s.door[k]), counts.tallies);
    for (std::size_t k = 0; k < timesLogged; ++k) {
      const std::string_view line = text(s.timeLogged[k]);
      AddMinutesOnline(line, V::MinutesMark(bytes(line), line.size()), counts.tallies);
    }
    if (lines > 0) {
      lineStart = beginOf(lines);
      crLast = s.ends[lines - 1] + 1 == end;
    }
    openHeld = s.held[lines];
  }
  if (crLast) return end == n ? CutEnd{CutEnd::AfterCr, n, 0} : CutEnd{CutEnd::Stopped, lineStart, 0};
  return {CutEnd::Open, lineStart, openHeld};
}

}  // namespace verla::analysis
