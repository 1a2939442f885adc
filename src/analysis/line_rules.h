#pragma once
// The rules that turn one line of the activity log into counts, kept as
// data: one table per group of `{text, counter}` rows, each row raising its
// counter by one on a line that holds its text, and the few rules that do
// more written out after their table. The texts a line holds are found all
// at once (analysis/window_scan.h builds its search from these same rows);
// ApplyHeldRules then runs every group from that set of texts.
//
// Every byte, code 0 included, is an ordinary character of a line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "records/activity_tallies.h"

namespace verla::analysis {

// Only the first 255 characters of a line are looked at: a text counts only
// if it lies wholly inside them, and the number cuts and the date see no
// more of the line.
inline constexpr std::size_t kLogLineCapacity = 255;

struct CounterRule {
  std::string_view text;
  std::int32_t ActivityTallies::*counter;
};

// A log-on line holds this; only such a line goes through the log-on rules.
inline constexpr std::string_view kLogOnMark = "] -";
inline constexpr CounterRule kLogOnRules[] = {
    {"locally", &ActivityTallies::LocalLogons}, {"300", &ActivityTallies::Calls300},
    {"1200", &ActivityTallies::Calls1200},      {"2400", &ActivityTallies::Calls2400},
    {"9600", &ActivityTallies::Calls9600},      {"14400", &ActivityTallies::Calls14400},
};
// Then on a log-on line: CallsByDay[d] for each day text d it holds; the date
// at its first "/" for the reporting period; CallsByHour[h] for each "hh:".
inline constexpr std::string_view kDayTexts[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// A file line holds this; only such a line goes through the file rules.
inline constexpr std::string_view kFileMark = "* File";
inline constexpr CounterRule kFileRules[] = {
    {"UPLOADED", &ActivityTallies::Uploads},        {"downloaded", &ActivityTallies::Downloads},
    {"Zmodem", &ActivityTallies::ProtoZmodem},      {"Ymodem", &ActivityTallies::ProtoYmodem},
    {"Ymodem/G", &ActivityTallies::ProtoYmodemG},   {"Xmodem/CRC", &ActivityTallies::ProtoXmodemCrc},
    {"Xmodem/1K", &ActivityTallies::ProtoXmodem1K}, {"Xmodem", &ActivityTallies::ProtoXmodem},
};
// Then on a file line: LocalDownloads + 1 when it holds the text of the
// Downloads row and kFileLocalText; ProtoXmodem - 1 for each of the texts of
// the ProtoXmodemCrc and ProtoXmodem1K rows on a line that holds the text of
// the ProtoXmodem row (so ProtoXmodem counts plain Xmodem only).
inline constexpr std::string_view kFileLocalText = "locally";

// Every line goes through these.
inline constexpr CounterRule kEveryLineRules[] = {
    {"BADNAMES.LST", &ActivityTallies::BadNameHits},
    {"Birthdate error", &ActivityTallies::BirthdateErrors},
    {"Phone number error", &ActivityTallies::PhoneErrors},
    {"Incorrect password", &ActivityTallies::BadPasswords},
    {"DROPPING CARRIER.", &ActivityTallies::DroppedCarrier},
    {"Signed off NORMALLY.", &ActivityTallies::NormalLogoffs},
    {"EXCEEDED", &ActivityTallies::TimeExceeded},
    {"OFF by the SYSOP", &ActivityTallies::ForcedOff},
    {"Auto logoff", &ActivityTallies::NoActivity},
    {"* Bulletin", &ActivityTallies::BulletinsRead},
    {"* Paged", &ActivityTallies::SysopPages},
    {"message left", &ActivityTallies::MessagesLeft},
    {"* New user", &ActivityTallies::NewUsers},
    {"* Compressed file", &ActivityTallies::FilesViewed},
    {"* QUES", &ActivityTallies::QuestionnaireAnswers},
    {"Newsletter", &ActivityTallies::NewsletterReads},
    {"* DOOR #:", &ActivityTallies::DoorsEntered},
    {"* Over download", &ActivityTallies::RatioRejections},
};
// Then on every line: a line that holds the text of the MessagesLeft row
// adds the number two after the first "*" to MessageLines; one that holds
// the text of the DoorsEntered row raises DoorUse(d) for the number d three
// after the first "#" (1..200 only); a line that holds kTimeLoggedText adds
// the number eight after the first kMinutesMark to MinutesOnline.
inline constexpr std::string_view kTimeLoggedText = "Time Logged:";
inline constexpr std::string_view kMinutesMark = kTimeLoggedText.substr(5);  // "Logged:"

static_assert(std::size(kLogOnRules) == 6 && std::size(kDayTexts) == 7, "log-on rules: six counters, seven days");
static_assert(std::size(kFileRules) == 8, "file rules: eight counters");
static_assert(std::size(kEveryLineRules) == 18, "rules for every line: eighteen counters");
// The window scan finds texts of 3 to 24 bytes, none holding a line end or
// a Ctrl-Z (such a text could never lie inside a line).
inline constexpr std::size_t kShortestRuleText = 3;
inline constexpr std::size_t kLongestRuleText = 24;
constexpr bool Findable(std::string_view text) {
  if (text.size() < kShortestRuleText || text.size() > kLongestRuleText) return false;
  for (char c : text)
    if (c == '\r' || c == '\x1A') return false;
  return true;
}
constexpr bool EveryTextFindable() {
  const std::span<const CounterRule> groups[] = {kLogOnRules, kFileRules, kEveryLineRules};
  for (const std::span<const CounterRule>& rows : groups)
    for (const CounterRule& row : rows)
      if (!Findable(row.text)) return false;
  for (std::string_view day : kDayTexts)
    if (!Findable(day)) return false;
  return Findable(kLogOnMark) && Findable(kFileMark) && Findable(kFileLocalText) && Findable(kTimeLoggedText);
}
static_assert(EveryTextFindable(), "every rule text is 3 to 24 bytes long, without CR or Ctrl-Z");

// No counter is raised by two rows, and no group tests one text twice.
constexpr bool EachRowItsOwn() {
  const std::span<const CounterRule> groups[] = {kLogOnRules, kFileRules, kEveryLineRules};
  for (std::size_t g = 0; g < std::size(groups); ++g)
    for (std::size_t i = 0; i < groups[g].size(); ++i) {
      for (std::size_t j = i + 1; j < groups[g].size(); ++j)
        if (groups[g][i].text == groups[g][j].text) return false;
      for (std::size_t h = g; h < std::size(groups); ++h)
        for (std::size_t j = h == g ? i + 1 : 0; j < groups[h].size(); ++j)
          if (groups[g][i].counter == groups[h][j].counter) return false;
    }
  return true;
}
static_assert(EachRowItsOwn(), "each counter has one row, each text one row in its group");
// Every text above, the two marks included, fits one bit of a 64-bit set
// (texts shared by two groups take one bit).
inline constexpr std::size_t kRuleTextCount =
    2 + std::size(kLogOnRules) + std::size(kDayTexts) + std::size(kFileRules) + 1 + std::size(kEveryLineRules) + 1;
static_assert(kRuleTextCount <= 64, "the texts a line holds are kept as bits of one word");

using TextSet = std::uint64_t;  // bit k: the line holds text k of RuleTexts()

// The distinct texts of all the tables, in a fixed order: the two marks,
// the log-on rows, the days, the file rows, kFileLocalText, the rows for
// every line and kTimeLoggedText, each text once. A text's bit in a TextSet
// is its index here. Known when the program is compiled, so the scan's
// tables are too (analysis/text_finder.h).
struct RuleTextList {
  std::array<std::string_view, kRuleTextCount> texts{};
  std::size_t count = 0;
  constexpr void Add(std::string_view text) {
    for (std::size_t k = 0; k < count; ++k)
      if (texts[k] == text) return;
    texts[count++] = text;
  }
};
constexpr RuleTextList MakeRuleTextList() {
  RuleTextList list;
  list.Add(kLogOnMark);
  list.Add(kFileMark);
  for (const CounterRule& row : kLogOnRules) list.Add(row.text);
  for (std::string_view day : kDayTexts) list.Add(day);
  for (const CounterRule& row : kFileRules) list.Add(row.text);
  list.Add(kFileLocalText);
  for (const CounterRule& row : kEveryLineRules) list.Add(row.text);
  list.Add(kTimeLoggedText);
  return list;
}
inline constexpr RuleTextList kRuleTextList = MakeRuleTextList();
constexpr std::span<const std::string_view> RuleTexts() {
  return std::span<const std::string_view>(kRuleTextList.texts.data(), kRuleTextList.count);
}

// The counts of one stretch of the log: its tallies, whether it has had a
// dated log-on line (and how many), and its number of lines.
struct LineCounts {
  ActivityTallies tallies;
  bool periodStartTaken;
  std::uint64_t datedLines;
  std::uint8_t endTouched;  // the most bytes of PeriodEnd a date has written
  std::uint64_t lines;
};

// Runs every rule on a line (at most kLogLineCapacity bytes) that holds
// exactly the texts in `held`.
void ApplyHeldRules(TextSet held, std::string_view line, LineCounts& counts);

// The same rules a kind at a time, for a pass that counts many lines at
// once. ApplyHeldRules(held, line) is ApplyCounterRules(held, 1), then the
// rules of each kind below that `held` has one of the texts of; only the
// log-on rules must see their lines in the log's order (the date).
//
// Every rule of the file group and of the group for every line that only
// raises a counter, on `times` lines that each hold `held`, and the lines
// themselves; none of the log-on group, none that reads the line. Only the
// texts of CounterRuleTexts() are looked at.
void ApplyCounterRules(TextSet held, std::uint32_t times, LineCounts& counts);
TextSet CounterRuleTexts();
// The texts that bring a line to the rules of each kind.
struct LineKinds {
  TextSet logOn;       // kLogOnMark: the log-on group, ApplyLogOnRules
  TextSet message;     // the MessagesLeft row's text: AddMessageLines
  TextSet door;        // the DoorsEntered row's text: RaiseDoorUse
  TextSet timeLogged;  // kTimeLoggedText: AddMinutesOnline
};
LineKinds KindsOfLines();
// What the log-on rules read of a line: the 1-based place of its first "/"
// (0 when it has none), where the date is cut, and its hours (bit h: the
// line holds the two digits of h and a ":" behind them).
struct LogOnReadings {
  std::ptrdiff_t slash;
  std::uint32_t hours;
};
LogOnReadings ReadLogOnLine(std::string_view line);
std::uint32_t HoursIn(std::string_view line);
// On a line that holds kLogOnMark, with what ReadLogOnLine (or a pass that
// finds the same more quickly) read of it: its counter rows and days, the
// date for the reporting period and the hours.
void ApplyLogOnRules(TextSet held, std::string_view line, LogOnReadings read, LineCounts& counts);
// On a line that holds the text of its kind: the number read from the line
// added to MessageLines, to DoorUse, to MinutesOnline (`mark`: where
// kMinutesMark first stands in the line, as line.find gives it).
void AddMessageLines(std::string_view line, ActivityTallies& tallies);
void RaiseDoorUse(std::string_view line, ActivityTallies& tallies);
void AddMinutesOnline(std::string_view line, std::size_t mark, ActivityTallies& tallies);

// Counters are raised without an overflow test; past the top of 32 bits
// they wrap, without the undefined behaviour of signed overflow.
inline void Raise(std::int32_t& counter, std::int32_t by = 1) {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(by));
}

// The number cut behind a marker: the two characters from position
// `position` (counted from 1; below 1 counts as 1), cut at a space, read by
// TextToInteger.
std::int32_t NumberAt(std::string_view line, std::ptrdiff_t position);
// The date of a log-on line: eight characters from two before the first "/"
// at (1-based) position slashPosition.
void TakePeriodDate(std::string_view line, std::ptrdiff_t slashPosition, ActivityTallies& tallies,
                    bool& periodStartTaken);

// Adds the counters of `from` into `into` (modulo 2^32, as raising them one
// by one would); the period texts are left alone.
void AddCounters(ActivityTallies& into, const ActivityTallies& from);
// Adds the counts of the next stretch of the log to those of the stretches
// before it: counters add, and the reporting period runs from the first
// dated log-on line of all to the last, as one scan of both would give.
void AppendCounts(ActivityTallies& into, bool& periodStartTaken, const LineCounts& next);

}  // namespace verla::analysis
