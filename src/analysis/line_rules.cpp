// The rule tables turned into what the scan needs: one bit per distinct
// text, and for each group the counter that each of its bits raises.
#include "analysis/line_rules.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/text_to_integer.h"

namespace verla::analysis {

std::int32_t NumberAt(std::string_view line, std::ptrdiff_t position) {
  if (position < 1) position = 1;
  const auto from = static_cast<std::size_t>(position - 1);
  if (from >= line.size()) return 0;
  const auto* at = reinterpret_cast<const unsigned char*>(line.data()) + from;
  const std::size_t size = std::min<std::size_t>(line.size() - from, 2);
  // One or two digits, as the log writes its numbers, read here (which of
  // the two without a branch: the log mixes them); anything else goes to
  // TextToInteger.
  const unsigned first = at[0] - unsigned{'0'};
  const unsigned second = (size == 2 ? at[1] : unsigned{' '}) - unsigned{'0'};
  const bool two = second <= 9;
  if (first <= 9 && (two || second == unsigned{' '} - unsigned{'0'}))
    return static_cast<std::int32_t>(two ? first * 10 + second : first);
  std::string_view cut(reinterpret_cast<const char*>(at), size);
  const auto space = cut.find(' ');
  if (space != std::string_view::npos) cut = cut.substr(0, space);
  return TextToInteger(cut);
}

void TakePeriodDate(std::string_view line, std::ptrdiff_t slashPosition, ActivityTallies& tallies,
                    bool& periodStartTaken) {
  std::ptrdiff_t from = slashPosition - 2;
  if (from < 1) from = 1;
  const auto start = static_cast<std::size_t>(from - 1);
  const std::string_view date = start < line.size() ? line.substr(start, 8) : std::string_view();
  if (!periodStartTaken) {
    tallies.PeriodStart.Assign(date);
    periodStartTaken = true;
  } else {
    tallies.PeriodEnd.Assign(date);
  }
}

namespace {

using Counter = std::int32_t ActivityTallies::*;

// A group's rows as bits: the counter each bit raises.
struct Group {
  TextSet mask = 0;
  std::array<Counter, 64> counter{};
};

struct Plan {
  TextSet logOnMark = 0, fileMark = 0;
  Group logOn, file, every;
  TextSet days = 0;
  std::array<int, 64> dayOfBit{};
  TextSet fileLocal = 0, downloaded = 0, xmodem = 0, xmodemCrc = 0, xmodem1K = 0;
  TextSet message = 0, door = 0, timeLogged = 0;

  // The text's bit: its place in the list of every rule text.
  static constexpr TextSet Find(std::string_view text) {
    const std::span<const std::string_view> all = RuleTexts();
    for (std::size_t k = 0; k < all.size(); ++k)
      if (all[k] == text) return TextSet{1} << k;
    return 0;
  }
  static constexpr TextSet Add(std::string_view text) {
    const TextSet bit = Find(text);
    if (bit == 0) std::abort();  // every text of the tables is in the list
    return bit;
  }
  constexpr void AddRows(Group& g, std::span<const CounterRule> rows) {
    for (const CounterRule& row : rows) {
      const TextSet bit = Add(row.text);
      g.mask |= bit;
      g.counter[static_cast<std::size_t>(__builtin_ctzll(bit))] = row.counter;
    }
  }
  // The bit of the text of the row that raises `counter`.
  constexpr TextSet RowOf(std::span<const CounterRule> rows, Counter counter) const {
    for (const CounterRule& row : rows)
      if (row.counter == counter) return Find(row.text);
    std::abort();  // the special rules name counters of their group's table
  }

  constexpr Plan() {
    logOnMark = Add(kLogOnMark);
    fileMark = Add(kFileMark);
    AddRows(logOn, kLogOnRules);
    for (std::size_t d = 0; d < std::size(kDayTexts); ++d) {
      const TextSet bit = Add(kDayTexts[d]);
      days |= bit;
      dayOfBit[static_cast<std::size_t>(__builtin_ctzll(bit))] = static_cast<int>(d);
    }
    AddRows(file, kFileRules);
    fileLocal = Add(kFileLocalText);
    AddRows(every, kEveryLineRules);
    timeLogged = Add(kTimeLoggedText);
    downloaded = RowOf(kFileRules, &ActivityTallies::Downloads);
    xmodem = RowOf(kFileRules, &ActivityTallies::ProtoXmodem);
    xmodemCrc = RowOf(kFileRules, &ActivityTallies::ProtoXmodemCrc);
    xmodem1K = RowOf(kFileRules, &ActivityTallies::ProtoXmodem1K);
    message = RowOf(kEveryLineRules, &ActivityTallies::MessagesLeft);
    door = RowOf(kEveryLineRules, &ActivityTallies::DoorsEntered);
  }
};

// Worked out when the program is compiled.
constexpr Plan kPlan;
constexpr const Plan& ThePlan() { return kPlan; }

void RaiseEach(TextSet held, const Group& g, ActivityTallies& t, std::int32_t by = 1) {
  for (TextSet m = held & g.mask; m != 0; m &= m - 1)
    Raise(t.*g.counter[static_cast<std::size_t>(__builtin_ctzll(m))], by);
}

// The file rules of a file line, `by` times over.
void FileRules(TextSet held, const Plan& plan, ActivityTallies& t, std::int32_t by) {
  RaiseEach(held, plan.file, t, by);
  if ((held & plan.downloaded) && (held & plan.fileLocal)) Raise(t.LocalDownloads, by);
  if (held & plan.xmodem) {
    const auto less = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(by));
    if (held & plan.xmodemCrc) Raise(t.ProtoXmodem, less);
    if (held & plan.xmodem1K) Raise(t.ProtoXmodem, less);
  }
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// 1-based position of the first c, 0 when absent.
std::ptrdiff_t PositionOfByte(std::string_view line, char c) {
  const void* at = std::memchr(line.data(), c, line.size());
  return at == nullptr ? 0 : static_cast<const char*>(at) - line.data() + 1;
}

}  // namespace

std::uint32_t HoursIn(std::string_view line) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  std::uint32_t hours = 0;
  std::size_t from = 2;
  while (from < n) {
    const void* colon = std::memchr(p + from, ':', n - from);
    if (colon == nullptr) break;
    const auto i = static_cast<std::size_t>(static_cast<const unsigned char*>(colon) - p);
    if (IsDigit(p[i - 2]) && IsDigit(p[i - 1])) {
      const int h = (p[i - 2] - '0') * 10 + (p[i - 1] - '0');
      if (h < 24) hours |= 1u << h;
    }
    from = i + 1;
  }
  return hours;
}

LogOnReadings ReadLogOnLine(std::string_view line) { return {PositionOfByte(line, '/'), HoursIn(line)}; }

void ApplyLogOnRules(TextSet held, std::string_view line, LogOnReadings read, LineCounts& counts) {
  const Plan& plan = ThePlan();
  ActivityTallies& t = counts.tallies;
  RaiseEach(held, plan.logOn, t);
  for (TextSet m = held & plan.days; m != 0; m &= m - 1)
    Raise(t.CallsByDay[plan.dayOfBit[static_cast<std::size_t>(__builtin_ctzll(m))]]);
  if (read.slash != 0) {
    const bool end = counts.periodStartTaken;
    TakePeriodDate(line, read.slash, t, counts.periodStartTaken);
    ++counts.datedLines;
    if (end && t.PeriodEnd.length > counts.endTouched) counts.endTouched = t.PeriodEnd.length;
  }
  for (std::uint32_t h = read.hours; h != 0; h &= h - 1) Raise(t.CallsByHour[__builtin_ctz(h)]);
}

void AddMessageLines(std::string_view line, ActivityTallies& tallies) {
  Raise(tallies.MessageLines, NumberAt(line, PositionOfByte(line, '*') + 2));
}

void RaiseDoorUse(std::string_view line, ActivityTallies& tallies) {
  const std::int32_t d = NumberAt(line, PositionOfByte(line, '#') + 3);
  if (d >= 1 && d <= kDoorUseEntries) Raise(tallies.DoorUse(d));
}

void AddMinutesOnline(std::string_view line, std::size_t mark, ActivityTallies& tallies) {
  Raise(tallies.MinutesOnline, NumberAt(line, static_cast<std::ptrdiff_t>(mark) + 1 + 8));
}

void ApplyHeldRules(TextSet held, std::string_view line, LineCounts& counts) {
  ++counts.lines;
  if (held == 0) return;
  const Plan& plan = ThePlan();
  ActivityTallies& t = counts.tallies;
  if (held & plan.logOnMark) ApplyLogOnRules(held, line, ReadLogOnLine(line), counts);
  if (held & plan.fileMark) FileRules(held, plan, t, 1);
  if (held & plan.every.mask) {
    RaiseEach(held, plan.every, t);
    if (held & plan.message) AddMessageLines(line, t);
    if (held & plan.door) RaiseDoorUse(line, t);
  }
  if (held & plan.timeLogged) AddMinutesOnline(line, line.find(kMinutesMark), t);
}

TextSet CounterRuleTexts() {
  const Plan& plan = ThePlan();
  return plan.fileMark | plan.file.mask | plan.fileLocal | plan.every.mask;
}

LineKinds KindsOfLines() {
  const Plan& plan = ThePlan();
  return {plan.logOnMark, plan.message, plan.door, plan.timeLogged};
}

void ApplyCounterRules(TextSet held, std::uint32_t times, LineCounts& counts) {
  counts.lines += times;
  const Plan& plan = ThePlan();
  if ((held & CounterRuleTexts()) == 0) return;
  const auto by = static_cast<std::int32_t>(times);
  if (held & plan.fileMark) FileRules(held, plan, counts.tallies, by);
  RaiseEach(held, plan.every, counts.tallies, by);
}

// The counters fill the record but for the two period texts: the scalar
// counters and the day and hour arrays before them, the door table after.
static_assert(offsetof(ActivityTallies, PeriodStart) % sizeof(std::int32_t) == 0);
static_assert(offsetof(ActivityTallies, DoorUseTable) % sizeof(std::int32_t) == 0);
static_assert(offsetof(ActivityTallies, DoorUseTable) + sizeof(ActivityTallies::DoorUseTable) ==
              sizeof(ActivityTallies));

void AddCounters(ActivityTallies& into, const ActivityTallies& from) {
  auto add = [&](std::size_t begin, std::size_t end) {
    auto* dst = reinterpret_cast<unsigned char*>(&into);
    const auto* src = reinterpret_cast<const unsigned char*>(&from);
    for (std::size_t at = begin; at < end; at += sizeof(std::uint32_t)) {
      std::uint32_t a, b;
      std::memcpy(&a, dst + at, sizeof a);
      std::memcpy(&b, src + at, sizeof b);
      a += b;
      std::memcpy(dst + at, &a, sizeof a);
    }
  };
  add(0, offsetof(ActivityTallies, PeriodStart));
  add(offsetof(ActivityTallies, DoorUseTable), sizeof(ActivityTallies));
}

void AppendCounts(ActivityTallies& into, bool& periodStartTaken, const LineCounts& next) {
  AddCounters(into, next.tallies);
  // The next stretch was counted from a clear period flag: its first date
  // is in its PeriodStart, the others went one after the other into its
  // PeriodEnd, whose first endTouched bytes they wrote. A shorter date
  // leaves the bytes behind it as they were, in one scan as here.
  if (next.datedLines == 0) return;
  if (!periodStartTaken) {
    into.PeriodStart.Assign(next.tallies.PeriodStart.View());
    periodStartTaken = true;
  } else {
    into.PeriodEnd.Assign(next.tallies.PeriodStart.View());
  }
  if (next.datedLines >= 2) {
    std::memcpy(into.PeriodEnd.chars, next.tallies.PeriodEnd.chars, next.endTouched);
    into.PeriodEnd.length = next.tallies.PeriodEnd.length;
  }
}

}  // namespace verla::analysis
