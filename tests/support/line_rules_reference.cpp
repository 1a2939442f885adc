// The line rules one by one, in table order, each a plain substring search
// of the whole line, and the log cut into lines byte by byte. Slow, and
// obviously right: the scan is checked against it.
#include "support/line_rules_reference.h"

#include <array>
#include <cstring>

#include "analysis/line_rules.h"

namespace verla::analysis {

namespace {

bool Holds(std::string_view line, std::string_view text) { return line.find(text) != std::string_view::npos; }

// 1-based position of the first occurrence, 0 when absent.
std::ptrdiff_t PositionOf(std::string_view line, std::string_view text) {
  const auto at = line.find(text);
  return at == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(at) + 1;
}

// Sunday comes first because a name's index here is also its index in CallsByDay; the two must
// keep the same order.
constexpr std::array<std::string_view, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

void LogOnRules(std::string_view line, ActivityTallies& t, bool& periodStartTaken) {
  if (Holds(line, "locally")) Raise(t.LocalLogons);   // 1
  if (Holds(line, "300")) Raise(t.Calls300);          // 2
  if (Holds(line, "1200")) Raise(t.Calls1200);        // 3
  if (Holds(line, "2400")) Raise(t.Calls2400);        // 4
  if (Holds(line, "9600")) Raise(t.Calls9600);        // 5
  if (Holds(line, "14400")) Raise(t.Calls14400);      // 6
  for (std::size_t d = 0; d < kDayNames.size(); ++d)  // 7
    if (Holds(line, kDayNames[d])) Raise(t.CallsByDay[d]);
  // The flag belongs to the caller and passes from line to line, so one log needs the same flag
  // throughout.
  if (Holds(line, "/")) TakePeriodDate(line, PositionOf(line, "/"), t, periodStartTaken);  // 8
  for (int h = 0; h < 24; ++h) {                                                           // 9
    // Two digits and a colon with no terminating zero, hence the explicit length 3 below. For h =
    // 7 the text is "07:", so in "07:45 " the hour counts and the minutes, with no colon behind
    // them, do not.
    const char hour[3] = {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':'};
    if (Holds(line, std::string_view(hour, 3))) Raise(t.CallsByHour[h]);
  }
}

void FileRules(std::string_view line, ActivityTallies& t) {
  if (Holds(line, "UPLOADED")) Raise(t.Uploads);  // 10
  if (Holds(line, "downloaded")) {                // 11
    Raise(t.Downloads);
    if (Holds(line, "locally")) Raise(t.LocalDownloads);
  }
  if (Holds(line, "Zmodem")) Raise(t.ProtoZmodem);         // 12
  if (Holds(line, "Ymodem")) Raise(t.ProtoYmodem);         // 13
  if (Holds(line, "Ymodem/G")) Raise(t.ProtoYmodemG);      // 14
  if (Holds(line, "Xmodem/CRC")) Raise(t.ProtoXmodemCrc);  // 15
  if (Holds(line, "Xmodem/1K")) Raise(t.ProtoXmodem1K);    // 16
  // The plain count takes the two variants back out: a line with "Xmodem/CRC" adds 1 and then -1,
  // which leaves ProtoXmodem as it was. Ymodem has no such step, so "Ymodem/G" raises both of its
  // counters.
  if (Holds(line, "Xmodem")) {                             // 17
    Raise(t.ProtoXmodem);
    if (Holds(line, "Xmodem/CRC")) Raise(t.ProtoXmodem, -1);
    if (Holds(line, "Xmodem/1K")) Raise(t.ProtoXmodem, -1);
  }
}

void EveryLineRules(std::string_view line, ActivityTallies& t) {
  if (Holds(line, "BADNAMES.LST")) Raise(t.BadNameHits);            // 18
  if (Holds(line, "Birthdate error")) Raise(t.BirthdateErrors);     // 19
  if (Holds(line, "Phone number error")) Raise(t.PhoneErrors);      // 20
  if (Holds(line, "Incorrect password")) Raise(t.BadPasswords);     // 21
  if (Holds(line, "DROPPING CARRIER.")) Raise(t.DroppedCarrier);    // 22
  if (Holds(line, "Signed off NORMALLY.")) Raise(t.NormalLogoffs);  // 23
  if (Holds(line, "EXCEEDED")) Raise(t.TimeExceeded);               // 24
  if (Holds(line, "OFF by the SYSOP")) Raise(t.ForcedOff);          // 25
  if (Holds(line, "Auto logoff")) Raise(t.NoActivity);              // 26
  if (Holds(line, "* Bulletin")) Raise(t.BulletinsRead);            // 27
  if (Holds(line, "* Paged")) Raise(t.SysopPages);                  // 28
  if (Holds(line, "message left")) {                                // 29
    Raise(t.MessagesLeft);
    // The position is 1-based, so adding 2 passes the star and one character behind it: with the
    // star at 3 the number is read from 5.
    Raise(t.MessageLines, NumberAt(line, PositionOf(line, "*") + 2));
  }
  if (Holds(line, "* New user")) Raise(t.NewUsers);            // 30
  if (Holds(line, "* Compressed file")) Raise(t.FilesViewed);  // 31
  if (Holds(line, "* QUES")) Raise(t.QuestionnaireAnswers);    // 32
  if (Holds(line, "Newsletter")) Raise(t.NewsletterReads);     // 33
  if (Holds(line, "* DOOR #:")) {                              // 34
    Raise(t.DoorsEntered);
    // Adding 3 passes "#: " from the line's first "#". A number outside 1 to kDoorUseEntries still
    // counts as a door entered, but must not index DoorUse.
    const std::int32_t door = NumberAt(line, PositionOf(line, "#") + 3);
    if (door >= 1 && door <= kDoorUseEntries) Raise(t.DoorUse(door));
  }
  if (Holds(line, "* Over download")) Raise(t.RatioRejections);  // 35
  if (Holds(line, "Time Logged:"))                               // 36
    Raise(t.MinutesOnline, NumberAt(line, PositionOf(line, "Logged:") + 8));
}

}  // namespace

void ApplyLineRulesReference(std::string_view line, ActivityTallies& tallies, bool& periodStartTaken) {
  // Cut before any search, so a text that runs past the limit is not found; a shorter line stays
  // whole.
  line = line.substr(0, kLogLineCapacity);
  if (Holds(line, "] -")) LogOnRules(line, tallies, periodStartTaken);
  if (Holds(line, "* File")) FileRules(line, tallies);
  EveryLineRules(line, tallies);
}

ActivityTallies ReferenceScan(std::string_view bytes, bool& periodStartTaken, std::uint64_t* lineCount) {
  ActivityTallies t;
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  std::uint64_t lines = 0;
  std::size_t pos = 0;
  // A Ctrl-Z at the start of a line ends the log without counting an empty line. "AB", CR, LF,
  // "C", Ctrl-Z gives two lines: pos goes from 0 to 4 to 5 and the loop stops.
  while (pos < bytes.size() && bytes[pos] != '\x1A') {
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\x1A') ++end;
    // The rules see just the head of a long line, but pos then moves to its real end, so the tail
    // is not taken for a line of its own.
    ApplyLineRulesReference(bytes.substr(pos, std::min<std::size_t>(end - pos, kLogLineCapacity)), t, periodStartTaken);
    ++lines;
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') {
      ++pos;
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
  }
  if (lineCount != nullptr) *lineCount = lines;
  return t;
}

}  // namespace verla::analysis
