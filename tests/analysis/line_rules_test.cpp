/*
 * Feeds log lines to two forms of the line rules, the reference and the fast one, and holds the
 * tallies of both against the same expected tallies, field by field. Apply picks the form; tallies
 * and the period flag belong to the caller and carry over from line to line, so both must be set
 * up before the first line. The table test starts afresh for each line, while the sample log and
 * the counter test let many lines add up in one set of tallies.
 */
#include "analysis/line_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/window_scan_testing.h"
#include "support/line_rules_reference.h"
#include "support/test_support.h"
#include "tally_fields.h"

namespace verla::analysis {
namespace {

using testing::TallyDifferences;

enum class Form { Reference, Fast };
const char* FormName(Form f) { return f == Form::Reference ? "reference" : "fast"; }
constexpr Form kForms[] = {Form::Reference, Form::Fast};

// Both forms add to t and never clear it. The flag taken goes in and out: while it is false, a
// dated log-on line fills PeriodStart and raises it; once it is true, such a line fills PeriodEnd.
void Apply(Form form, std::string_view line, ActivityTallies& t, bool& taken) {
  if (form == Form::Reference) {
    ApplyLineRulesReference(line, t, taken);
  } else {
    ApplyLineRules(line, t, taken);
  }
}

// Clears the whole object byte by byte, so that counters start at 0 and both dates count as empty,
// whatever default initialization leaves behind.
ActivityTallies Zero() {
  ActivityTallies t;
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  return t;
}

TEST(LineRules, NineLineSampleCountsItsCallsTransfersMessageAndDoor) {
  const std::vector<std::string> log = verla::testing::NineLineSampleLog();
  const ActivityTallies want = verla::testing::NineLineSampleTallies();
  for (Form form : kForms) {
    ActivityTallies got = Zero();
    // One flag for the whole log: it must outlive the single line, or each dated log-on line would
    // be taken for the start of the period.
    bool taken = false;
    for (const std::string& line : log) Apply(form, line, got, taken);
    EXPECT_EQ(TallyDifferences(want, got), "") << FormName(form);
    EXPECT_TRUE(taken) << FormName(form);
  }
}

// One line and the change it must make. The expectation is a plain function pointer, so the
// lambdas in the table cannot capture; each gets zeroed tallies and sets just the fields that
// should differ from 0.
struct LineCase {
  const char* what;
  std::string line;
  void (*expect)(ActivityTallies&);
  bool periodTaken = false;  // the flag before the line
};

// The length is passed because a string made from a bare char pointer would stop at the first NUL;
// a literal that starts with one would come out empty.
std::string Bytes(const char* data, std::size_t n) { return std::string(data, n); }

// A row that sets nothing is a check too: the line must leave all counters at 0. Near misses stand
// beside the hits to pin down where a rule ends. The length rows do so for the 255 bytes that are
// looked at: 247 bytes of filler and the 8 of EXCEEDED end exactly at byte 255 and count, with 248
// the last letter falls on byte 256 and the text is not found.
const LineCase kLineCases[] = {
    // Log-on group: speeds, days, hours, date.
    {"300 bps", "] - at 300 bps", [](ActivityTallies& t) { t.Calls300 = 1; }},
    {"1200 bps", "] - at 1200 bps", [](ActivityTallies& t) { t.Calls1200 = 1; }},
    {"2400 bps", "] - at 2400 bps", [](ActivityTallies& t) { t.Calls2400 = 1; }},
    {"9600 bps", "] - at 9600 bps", [](ActivityTallies& t) { t.Calls9600 = 1; }},
    {"14400 alone is neither 2400 nor 300", "] - at 14400 bps", [](ActivityTallies& t) { t.Calls14400 = 1; }},
    {"2400 and 14400 both count", "] - 2400 then 14400",
     [](ActivityTallies& t) {
       // The digits 2400 do not occur inside 14400, whose last four are 4400, so both counters
       // rise only because both speeds stand in the line.
       t.Calls2400 = 1;
       t.Calls14400 = 1;
     }},
    {"a speed twice counts once", "] - 2400 2400 2400", [](ActivityTallies& t) { t.Calls2400 = 1; }},
    {"local log-on", "] - Bo Tern logged on locally", [](ActivityTallies& t) { t.LocalLogons = 1; }},
    {"speed without the log-on marker", "]- at 2400 bps Sun 14:22", [](ActivityTallies&) {}},
    {"every day name", "] - Sun Mon Tue Wed Thu Fri Sat",
     [](ActivityTallies& t) {
       for (auto& d : t.CallsByDay) d = 1;
     }},
    {"Monty on a Sunday counts Monday too", "Sun ] - Monty Reed",
     [](ActivityTallies& t) {
       // Day names are found anywhere, even inside a word: the first three letters of Monty count
       // as Monday, index 1, next to the real Sunday at index 0.
       t.CallsByDay[0] = 1;
       t.CallsByDay[1] = 1;
     }},
    {"day names are case-sensitive", "] - sun SUN mon", [](ActivityTallies&) {}},
    {"12:00:30 counts hours 12 and 0", "] - 12:00:30",
     [](ActivityTallies& t) {
       // An hour is two digits with a colon behind them, wherever they stand: 12: gives hour 12
       // and 00: gives hour 0, while the 30 has no colon and gives nothing.
       t.CallsByHour[12] = 1;
       t.CallsByHour[0] = 1;
     }},
    {"hour 23 inside 123:", "] - 123:", [](ActivityTallies& t) { t.CallsByHour[23] = 1; }},
    {"no hour 24, no one-digit hour", "] - 24: 9: 99:", [](ActivityTallies&) {}},
    {"an hour twice counts once", "] - 14:22 14:23", [](ActivityTallies& t) { t.CallsByHour[14] = 1; }},
    {"hour at the line's start", "07:] -", [](ActivityTallies& t) { t.CallsByHour[7] = 1; }},
    {"times outside log-on lines count no hour", "14:31 * 12 line message left",
     [](ActivityTallies& t) {
       t.MessagesLeft = 1;
       // The star is character 7 here, so the number is read from characters 9 and 10; the 14:31
       // in front of it plays no part.
       t.MessageLines = 12;
     }},
    {"first dated log-on line starts the period", "Sun 03/06/94 14:22 [2] - Ada Quill",
     [](ActivityTallies& t) {
       t.CallsByDay[0] = 1;
       t.CallsByHour[14] = 1;
       // The date is the eight characters that begin two before the first slash. Here the slash is
       // character 7, so characters 5 to 12 are taken, unchecked: a one-digit month brings the
       // space before it along, as in " 4/01/94". Where the slash is too near the line's start,
       // the text begins at character 1; where the line ends early, it is shorter.
       t.PeriodStart.Assign("03/06/94");
     }},
    {"a later one ends it", "] - 04/01/94", [](ActivityTallies& t) { t.PeriodEnd.Assign("04/01/94"); }, true},
    {"date from the first slash only", "] - 4/01/94 and 05/05/95",
     [](ActivityTallies& t) { t.PeriodStart.Assign(" 4/01/94"); }},
    {"slash at position 2 takes the first eight characters", "1/5/94 ] - Bo",
     [](ActivityTallies& t) { t.PeriodStart.Assign("1/5/94 ]"); }},
    {"slash at position 1", "/] - x", [](ActivityTallies& t) { t.PeriodStart.Assign("/] - x"); }},
    {"date cut short by the line's end", "] - 03/0", [](ActivityTallies& t) { t.PeriodStart.Assign("03/0"); }},
    {"slash outside a log-on line", "03/06/94 Newsletter", [](ActivityTallies& t) { t.NewsletterReads = 1; }},
    // File group.
    {"upload", "* File A.ZIP UPLOADED", [](ActivityTallies& t) { t.Uploads = 1; }},
    {"uploaded in small letters", "* File A.ZIP uploaded", [](ActivityTallies&) {}},
    {"download", "* File A.ZIP downloaded", [](ActivityTallies& t) { t.Downloads = 1; }},
    {"downloaded in capitals", "* File A.ZIP DOWNLOADED", [](ActivityTallies&) {}},
    {"local download", "* File A.ZIP downloaded locally",
     [](ActivityTallies& t) {
       t.Downloads = 1;
       t.LocalDownloads = 1;
     }},
    {"locally without a download", "* File A.ZIP UPLOADED locally", [](ActivityTallies& t) { t.Uploads = 1; }},
    {"file texts without the file marker", "File A.ZIP downloaded with Zmodem", [](ActivityTallies&) {}},
    {"Zmodem", "* File with Zmodem", [](ActivityTallies& t) { t.ProtoZmodem = 1; }},
    {"Ymodem", "* File with Ymodem", [](ActivityTallies& t) { t.ProtoYmodem = 1; }},
    {"Ymodem/G counts as Ymodem too", "* File with Ymodem/G",
     [](ActivityTallies& t) {
       // Ymodem is also found inside Ymodem/G, and unlike with Xmodem nothing is taken back for
       // the longer name.
       t.ProtoYmodem = 1;
       t.ProtoYmodemG = 1;
     }},
    {"plain Xmodem", "* File with Xmodem", [](ActivityTallies& t) { t.ProtoXmodem = 1; }},
    {"Xmodem/CRC leaves plain Xmodem", "* File with Xmodem/CRC", [](ActivityTallies& t) { t.ProtoXmodemCrc = 1; }},
    {"Xmodem/1K leaves plain Xmodem", "* File with Xmodem/1K", [](ActivityTallies& t) { t.ProtoXmodem1K = 1; }},
    {"Xmodem/CRC and /1K lower plain Xmodem by one", "* File Xmodem/CRC Xmodem/1K",
     [](ActivityTallies& t) {
       t.ProtoXmodemCrc = 1;
       t.ProtoXmodem1K = 1;
       // Xmodem is found inside both longer names but adds only 1 for the line, and each longer
       // name found takes 1 away: 1 - 1 - 1 = -1. With one of them the sum is 0. The counter
       // therefore has to be signed.
       t.ProtoXmodem = -1;
     }},
    {"a log-on line that is a file line goes through both groups", "] - locally * File downloaded",
     [](ActivityTallies& t) {
       // The single "locally" serves both groups: as a local log-on, and, together with
       // "downloaded", as a local download.
       t.LocalLogons = 1;
       t.Downloads = 1;
       t.LocalDownloads = 1;
     }},
    // Rules for every line.
    {"bad name", "Name found in BADNAMES.LST", [](ActivityTallies& t) { t.BadNameHits = 1; }},
    {"birthdate", "Birthdate error by Bo", [](ActivityTallies& t) { t.BirthdateErrors = 1; }},
    {"phone", "Phone number error by Bo", [](ActivityTallies& t) { t.PhoneErrors = 1; }},
    {"password", "Incorrect password by Bo", [](ActivityTallies& t) { t.BadPasswords = 1; }},
    {"carrier", "DROPPING CARRIER.", [](ActivityTallies& t) { t.DroppedCarrier = 1; }},
    {"carrier needs its full stop", "DROPPING CARRIER", [](ActivityTallies&) {}},
    {"normal log-off", "Signed off NORMALLY.", [](ActivityTallies& t) { t.NormalLogoffs = 1; }},
    {"time exceeded", "Time limit EXCEEDED", [](ActivityTallies& t) { t.TimeExceeded = 1; }},
    {"forced off", "Logged OFF by the SYSOP", [](ActivityTallies& t) { t.ForcedOff = 1; }},
    {"auto logoff", "Auto logoff, no activity", [](ActivityTallies& t) { t.NoActivity = 1; }},
    {"bulletin", "* Bulletin 3 read", [](ActivityTallies& t) { t.BulletinsRead = 1; }},
    {"page", "* Paged the SysOp", [](ActivityTallies& t) { t.SysopPages = 1; }},
    {"new user", "* New user Cal Wren", [](ActivityTallies& t) { t.NewUsers = 1; }},
    {"compressed file", "* Compressed file view", [](ActivityTallies& t) { t.FilesViewed = 1; }},
    {"questionnaire", "* QUES answered", [](ActivityTallies& t) { t.QuestionnaireAnswers = 1; }},
    {"newsletter", "Newsletter read", [](ActivityTallies& t) { t.NewsletterReads = 1; }},
    {"over download", "* Over download ratio", [](ActivityTallies& t) { t.RatioRejections = 1; }},
    {"texts overlap and each counts", "* Over download* Paged* QUES",
     [](ActivityTallies& t) {
       // The rules do not exclude one another: a hit does not end the search, so one line can
       // raise several counters.
       t.RatioRejections = 1;
       t.SysopPages = 1;
       t.QuestionnaireAnswers = 1;
     }},
    // Message lines: two characters behind the first "*".
    {"message of 1 line", "* 1 line message left",
     [](ActivityTallies& t) {
       t.MessagesLeft = 1;
       t.MessageLines = 1;
     }},
    {"message of 12 lines", "* 12 line message left",
     [](ActivityTallies& t) {
       t.MessagesLeft = 1;
       t.MessageLines = 12;
     }},
    {"message of 123 lines enters as 12", "* 123 line message left",
     [](ActivityTallies& t) {
       t.MessagesLeft = 1;
       // Two characters are read and no more, so 123 is cut to 12. In the one-digit case they are
       // "1 ", and the space behind the digit does no harm; a space in front of it, as in the next
       // row, makes the number 0.
       t.MessageLines = 12;
     }},
    {"space in front gives 0", "*  3 message left", [](ActivityTallies& t) { t.MessagesLeft = 1; }},
    {"minus sign lowers the sum", "* -4 message left",
     [](ActivityTallies& t) {
       t.MessagesLeft = 1;
       // The sign takes one of the two characters, and the value is added as it is, so the sum of
       // lines can fall below 0.
       t.MessageLines = -4;
     }},
    {"plus sign", "* +4 message left",
     [](ActivityTallies& t) {
       t.MessagesLeft = 1;
       t.MessageLines = 4;
     }},
    {"no star: characters 2 and 3", "x7 message left",
     [](ActivityTallies& t) {
       t.MessagesLeft = 1;
       // A missing star counts as position 0, and reading starts two places on, at character 2: "7
       // " gives 7.
       t.MessageLines = 7;
     }},
    {"not a number adds 0", "* xy message left", [](ActivityTallies& t) { t.MessagesLeft = 1; }},
    // Door numbers: two characters behind the colon after the first "#".
    {"door 4", "* DOOR #: 4 opened",
     [](ActivityTallies& t) {
       t.DoorsEntered = 1;
       // Behind the # come the colon and a space, so the number starts three places after it: "4 "
       // gives door 4.
       t.DoorUse(4) = 1;
     }},
    {"door 12", "* DOOR #: 12",
     [](ActivityTallies& t) {
       t.DoorsEntered = 1;
       t.DoorUse(12) = 1;
     }},
    {"door 123 enters as 12", "* DOOR #: 123",
     [](ActivityTallies& t) {
       t.DoorsEntered = 1;
       t.DoorUse(12) = 1;
     }},
    {"an earlier # gives the number", "Room #: 9 * DOOR #: 4",
     [](ActivityTallies& t) {
       t.DoorsEntered = 1;
       // The number is looked for from the line's first #, not from the one in the door text, so
       // the room's 9 is counted and the door's 4 is not. DoorsEntered rises whatever the number
       // is, even for 0, a negative or a missing one, which have no entry of their own.
       t.DoorUse(9) = 1;
     }},
    {"door 0 has no entry", "* DOOR #: 0", [](ActivityTallies& t) { t.DoorsEntered = 1; }},
    {"negative door has no entry", "* DOOR #: -3", [](ActivityTallies& t) { t.DoorsEntered = 1; }},
    {"door number missing", "* DOOR #:", [](ActivityTallies& t) { t.DoorsEntered = 1; }},
    // Minutes: two characters behind "Logged:" and its space.
    {"minutes 125 enter as 12", "Time Logged: 125", [](ActivityTallies& t) { t.MinutesOnline = 12; }},
    {"minutes 5 and a space", "Time Logged: 5 minutes", [](ActivityTallies& t) { t.MinutesOnline = 5; }},
    {"minutes 5 at the line's end", "Time Logged: 5", [](ActivityTallies& t) { t.MinutesOnline = 5; }},
    {"two spaces after the colon give 0", "Time Logged:  7", [](ActivityTallies&) {}},
    {"negative minutes", "Time Logged: -3", [](ActivityTallies& t) { t.MinutesOnline = -3; }},
    {"hexadecimal minutes", "Time Logged: $F", [](ActivityTallies& t) { t.MinutesOnline = 15; }},
    {"an earlier Logged: gives the number", "Logged: 9 Time Logged: 30",
     [](ActivityTallies& t) { t.MinutesOnline = 9; }},
    {"time logged in small letters", "time logged: 30", [](ActivityTallies&) {}},
    // Bytes and length.
    {"NUL bytes are ordinary characters", Bytes("\0] -\0 2400\0EXCEEDED", 19),
     [](ActivityTallies& t) {
       t.Calls2400 = 1;
       t.TimeExceeded = 1;
     }},
    {"high bytes are ordinary characters",
     "\xb3\xc4] -\xff"
     "9600",
     [](ActivityTallies& t) { t.Calls9600 = 1; }},
    {"a text ending at byte 255 counts", std::string(247, 'x') + "EXCEEDED",
     [](ActivityTallies& t) { t.TimeExceeded = 1; }},
    {"a text past byte 255 does not", std::string(248, 'x') + "EXCEEDED", [](ActivityTallies&) {}},
    {"a text cut at the line's end", "EXCEEDE", [](ActivityTallies&) {}},
    {"empty line", "", [](ActivityTallies&) {}},
};

TEST(LineRules, EachRuleOnSingleLines) {
  for (const LineCase& c : kLineCases) {
    ActivityTallies want = Zero();
    c.expect(want);
    for (Form form : kForms) {
      ActivityTallies got = Zero();
      bool taken = c.periodTaken;
      Apply(form, c.line, got, taken);
      EXPECT_EQ(TallyDifferences(want, got), "") << c.what << " (" << FormName(form) << ")";
      // The flag must come out raised when it went in raised or when the row expects a date; for a
      // line without a date it must stay as it was.
      const bool dated = !want.PeriodStart.Empty() || !want.PeriodEnd.Empty();
      EXPECT_EQ(taken, c.periodTaken || dated) << c.what << " (" << FormName(form) << ")";
    }
  }
}

TEST(LineRules, CountersRisePast32767) {
  for (Form form : kForms) {
    ActivityTallies t = Zero();
    bool taken = false;
    // 32768 is one more than a signed 16-bit counter can hold, so a counter of that width would
    // fail here.
    for (int i = 0; i < 32768; ++i) Apply(form, "Time limit EXCEEDED", t, taken);
    // Passes the same bound by adding larger steps instead of ones: 400 times 99 is 39600. These
    // lines leave TimeExceeded alone, so both sums can share one set of tallies.
    for (int i = 0; i < 400; ++i) Apply(form, "Time Logged: 99", t, taken);
    EXPECT_EQ(t.TimeExceeded, 32768) << FormName(form);
    EXPECT_EQ(t.MinutesOnline, 39600) << FormName(form);
  }
}

}  // namespace
}  // namespace verla::analysis
