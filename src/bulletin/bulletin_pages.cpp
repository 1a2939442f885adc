/*
 * Lays out the four pages of an activity bulletin as lines of text in boxes of code page 437
 * characters. PagesOf gives the tallies to one builder a page, each of which appends finished
 * lines to its own list; FileLinesOf then makes one list of the pages, and BulletinPageLines does
 * both steps. The boxes close only because labels, padding and rules are counted to the same
 * width, so a reworded label must keep its length. A figure too wide for its column is not cut: it
 * pushes the rest of its row to the right. PadDoorName and PadDoorNames change the record they are
 * given; the page builders only read it.
 */
#include "bulletin/bulletin_pages.h"

#include <algorithm>
#include <string>

#include "common/notice.h"

namespace verla::bulletin {

namespace {

// Code page 437 box characters.
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kTeeDown = '\xC2';
constexpr char kTeeUp = '\xC1';
constexpr char kTeeRight = '\xC3';
constexpr char kTeeLeft = '\xB4';
// The double set joins double horizontal lines to single vertical ones, so rows under a double
// rule still take \xB3 for their sides.
constexpr char kDoubleTopLeft = '\xD5';
constexpr char kDoubleTopRight = '\xB8';
constexpr char kDoubleBottomLeft = '\xD4';
constexpr char kDoubleBottomRight = '\xBE';
constexpr char kDouble = '\xCD';
constexpr char kDoubleTeeDown = '\xD1';
constexpr char kDoubleTeeUp = '\xCF';
constexpr char kDoubleTeeRight = '\xC6';
constexpr char kDoubleTeeLeft = '\xB5';

constexpr std::string_view kCreditLead = "From : ";

// A rule: left corner, runs of fill joined by tees, right corner.
std::string Rule(char left, char fill, std::initializer_list<std::pair<int, char>> runs, char right) {
  // A '\0' after a run means no tee follows it. {{30, kTeeUp}, {34, '\0'}} gives 1 + 30 + 1 + 34 +
  // 1 = 67 characters. Counts must not be negative, since they are cast to an unsigned size.
  std::string s(1, left);
  for (const auto& [count, after] : runs) {
    s.append(static_cast<std::size_t>(count), fill);
    if (after != '\0') s += after;
  }
  s += right;
  return s;
}

// The last line of pages 2 to 4.
void Credit(std::string_view creditText, std::vector<std::string>& lines) {
  lines.push_back(std::string(kCreditLead) + std::string(creditText));
}

std::string F(std::int32_t value) { return FormatFigure(value); }

// Every boxed row is 67 columns: two cells of 32 and three borders. "   Total number of calls = "
// takes 27 of its cell, which leaves five for the figure.
void PageOne(const ActivityTallies& t, std::vector<std::string>& lines) {
  const auto* h = t.CallsByHour;
  const auto* d = t.CallsByDay;
  // 34 columns, both borders included. Before hours 4 and 7 its closing tee doubles as the
  // divider, so the hour label follows it without a \xB3; on the Wednesday row it closes the hour
  // panel below hour 11.
  const std::string hourRule = std::string(1, kTeeRight) + std::string(32, kHorizontal) + kTeeLeft;
  // One row of the hour panel: left label, hour, right label, hour + 12.
  auto hours = [&](std::string_view left, int hour) {
    // The label is 11 columns at any hour, or the right border would shift: 4 + 7 for 12pm, 5 + 1
    // + 5 for hour 3, 4 + 2 + 5 for hour 11.
    std::string right = hour == 0 ? "    12pm = " : (hour < 10 ? "     " : "    ") + std::to_string(hour) + "   = ";
    // Valid for hours 0 to 11 only, as the second figure is read 12 entries on. Hour 3 prints h[3]
    // and h[15], both labelled 3: the left column is the morning, the right one the afternoon.
    return std::string(left) + F(h[hour]) + right + F(h[hour + 12]) + "  \xB3";
  };
  // Nine columns for one digit or two, the same as the "  12am = " written out for hour 0.
  auto hourLabel = [](int hour) { return std::string(hour < 10 ? "   " : "  ") + std::to_string(hour) + "   = "; };

  lines.push_back("         [     Reporting Period: " + t.PeriodStart.Str() + " to " + t.PeriodEnd.Str() + "      ]");
  lines.push_back(Rule(kTopLeft, kHorizontal, {{32, kTeeDown}, {32, '\0'}}, kTopRight));
  // In these literals a hex digit must not come straight after \xB3, because the escape takes in
  // every hex digit that follows it; the space here ends it.
  lines.push_back("\xB3   Total number of calls = " + F(t.TotalCalls) + "\xB3 Peak calling periods           \xB3");
  lines.push_back("\xB3  Number of local logons = " + F(t.LocalLogons) + "\xB3 by hour:                       \xB3");
  lines.push_back("\xB3           300 bps calls = " + F(t.Calls300) + "\xB3                                \xB3");
  lines.push_back("\xB3          1200 bps calls = " + F(t.Calls1200) + hours("\xB3  12am = ", 0));
  lines.push_back("\xB3          2400 bps calls = " + F(t.Calls2400) + hours("\xB3" + hourLabel(1), 1));
  lines.push_back("\xB3          9600 bps calls = " + F(t.Calls9600) + hours("\xB3" + hourLabel(2), 2));
  lines.push_back("\xB3        14400+ bps calls = " + F(t.Calls14400) + hours("\xB3" + hourLabel(3), 3));
  lines.push_back(hours(hourRule + hourLabel(4), 4));
  lines.push_back(hours("\xB3 System efficiency usage =      \xB3" + hourLabel(5), 5));
  lines.push_back("\xB3 Hours of system use     = " + F(t.HoursOfUse) + hours("\xB3" + hourLabel(6), 6));
  lines.push_back(hours(hourRule + hourLabel(7), 7));
  lines.push_back(hours("\xB3 Calls by day of week:          \xB3" + hourLabel(8), 8));
  // CallsByDay is indexed from Sunday as 0 to Saturday as 6.
  lines.push_back("\xB3 Sunday      = " + F(d[0]) + hours("            \xB3" + hourLabel(9), 9));
  lines.push_back("\xB3 Monday      = " + F(d[1]) + hours("            \xB3" + hourLabel(10), 10));
  lines.push_back("\xB3 Tuesday     = " + F(d[2]) + hours("            \xB3" + hourLabel(11), 11));
  lines.push_back("\xB3 Wednesday   = " + F(d[3]) + "            " + hourRule);
  lines.push_back("\xB3 Thursday    = " + F(d[4]) + "            \xB3                                \xB3");
  // The divider steps two columns left here, which widens the right cell from 32 to 34 columns for
  // the notice below. The bottom rule follows it with runs of 30 and 34.
  lines.push_back("\xB3 Friday      = " + F(d[5]) + "          " + kTopLeft + kHorizontal + kBottomRight +
                  "                                \xB3");
  lines.push_back("\xB3 Saturday    = " + F(d[6]) + "          \xB3" + NoticeText() + "\xB3");
  lines.push_back(Rule(kBottomLeft, kHorizontal, {{30, kTeeUp}, {34, '\0'}}, kBottomRight));
}

// 34 + 1 + 38 makes 73 columns inside the corners, the width the rows of pages 2 and 3 have to
// fill.
std::string DoubleTopRule() {
  return Rule(kDoubleTopLeft, kDouble, {{34, kDoubleTeeDown}, {38, '\0'}}, kDoubleTopRight);
}

// Three blocks, each 75 columns wide, whose divider moves: column 36 for the log-offs, 37 for the
// activity and 40 for the protocols. The run lengths of the rules between them place the tees to
// match, so a divider and its rules must be changed together.
void PageTwo(const ActivityTallies& t, std::string_view creditText, std::vector<std::string>& lines) {
  // Log-offs on the left, refused log-ons on the right.
  auto logoff = [](std::string_view label, std::int32_t value, std::string_view right) {
    // The right part has to bring its own 38 columns and closing border, either from refused or as
    // a literal when there is no figure to show. protocols below relies on its right part in the
    // same way.
    return "\xB3" + std::string(label) + F(value) + "  \xB3" + std::string(right);
  };
  auto refused = [](std::string_view label, std::int32_t value) {
    return std::string(label) + F(value) + "      \xB3";
  };
  auto protocols = [](std::string_view left, std::int32_t a, std::string_view right) {
    return "\xB3   " + std::string(left) + F(a) + "               \xB3   " + std::string(right);
  };
  auto protocolRight = [](std::string_view label, std::int32_t value) {
    return std::string(label) + F(value) + "           \xB3";
  };

  lines.push_back(DoubleTopRule());
  lines.push_back(logoff(" Log-   Normal           = ", t.NormalLogoffs, " Illegal logon attempts  =            \xB3"));
  lines.push_back(
      logoff(" offs:  Dropped carrier  = ", t.DroppedCarrier, refused("  Name in BADNAMES.LST   = ", t.BadNameHits)));
  lines.push_back(
      logoff("        Time exceeded    = ", t.TimeExceeded, refused("  Incorrect password     = ", t.BadPasswords)));
  lines.push_back(logoff("        Forced off       = ", t.ForcedOff,
                         refused("  Wrong birthdate/phone  = ", t.BirthdatePhoneErrors)));
  lines.push_back(logoff("        No activity      = ", t.NoActivity, "                                      \xB3"));
  // Message and file activity on the left, other activity on the right.
  lines.push_back(Rule(kTeeRight, kHorizontal, {{34, kTeeUp}}, kTopRight) +
                  " Number of new users         = " + F(t.NewUsers) + " \xB3");
  using Count = std::int32_t ActivityTallies::*;
  // Each row names its two tallies by pointer to member, so one loop prints them all, and a tally
  // may appear in more than one row. A new row needs std::int32_t members, a left label of 27
  // characters and a right one of 31.
  struct ActivityRow {
    std::string_view left;
    Count a;
    std::string_view right;
    Count b;
  };
  static constexpr ActivityRow kActivityRows[] = {
      {" Number of messages left = ", &ActivityTallies::MessagesLeft,
       " # times newsletter read     = ", &ActivityTallies::NewsletterReads},
      {" Avg lines of message    = ", &ActivityTallies::AvgLinesPerMessage,
       " Number of bulletins read    = ", &ActivityTallies::BulletinsRead},
      {" Hours of system use     = ", &ActivityTallies::HoursOfUse,
       " Total questionnaire answers = ", &ActivityTallies::QuestionnaireAnswers},
      {" Avg. minutes per call   = ", &ActivityTallies::AvgMinutesPerCall,
       " Number of messages left     = ", &ActivityTallies::MessagesLeft},
      {" locally Download files  = ", &ActivityTallies::LocalDownloads,
       " Times sysop was paged       = ", &ActivityTallies::SysopPages},
      {" Total DownLoads         = ", &ActivityTallies::Downloads,
       " Total doors entered         = ", &ActivityTallies::DoorsEntered},
      {" Total UpLoads           = ", &ActivityTallies::Uploads,
       " Total files viewed          = ", &ActivityTallies::FilesViewed},
  };
  for (const ActivityRow& row : kActivityRows)
    lines.push_back("\xB3" + std::string(row.left) + F(t.*row.a) + "   \xB3" + std::string(row.right) + F(t.*row.b) +
                    " \xB3");
  lines.push_back(Rule(kDoubleTeeRight, kDouble, {{35, kDoubleTeeUp}, {37, '\0'}}, kDoubleTeeLeft));
  lines.push_back(protocols("Zmodem       = ", t.ProtoZmodem, protocolRight("Xmodem/CRC   = ", t.ProtoXmodemCrc)));
  lines.push_back(protocols("Ymodem       = ", t.ProtoYmodem, protocolRight("Xmodem/1K    = ", t.ProtoXmodem1K)));
  lines.push_back(protocols("Kermit       = ", t.ProtoKermit, protocolRight("Ymodem/G     = ", t.ProtoYmodemG)));
  lines.push_back(protocols("Xmodem       = ", t.ProtoXmodem, "ASCII        =                 \xB3"));
  lines.push_back(Rule(kDoubleBottomLeft, kDouble, {{38, kDoubleTeeUp}, {34, '\0'}}, kDoubleBottomRight));
  Credit(creditText, lines);
}

void PageThree(const ActivityTallies& t, std::string_view creditText, std::vector<std::string>& lines) {
  auto row = [](std::string_view label, std::int32_t value) {
    // 1 + 29 + 5 + 38 fills the 73 columns between the borders, so a label here is 29 characters
    // long.
    return "\xB3 " + std::string(label) + F(value) + std::string(38, ' ') + "\xB3";
  };
  lines.push_back(DoubleTopRule());
  lines.push_back(row("Download ratio warnings    = ", t.RatioWarnings));
  lines.push_back(row("Download ratio rejections  = ", t.RatioRejections));
  lines.push_back(row("Count download rejections  = ", t.CountRejections));
  lines.push_back(row("K-Byte download rejections = ", t.KByteRejections));
  lines.push_back(Rule(kDoubleBottomLeft, kDouble, {{73, '\0'}}, kDoubleBottomRight));
  Credit(creditText, lines);
}

// The doors the record holds names for and page 4 lists.
int ListedDoors(const ConfigRecord& config) { return std::min<int>(config.DoorCount, kMaxDoors); }

void PageFour(const ActivityTallies& t, const ConfigRecord& config, std::string_view creditText,
              std::vector<std::string>& lines) {
  lines.push_back(Rule(kDoubleTopLeft, kDouble, {{61, '\0'}}, kDoubleTopRight));
  // Doors are numbered from 1, and ListedDoors stops at kMaxDoors even when the record's count is
  // higher. With a count of 0 the box has no rows between its rules. Names are padded on the way,
  // so the record need not go through PadDoorNames first.
  for (int door = 1; door <= ListedDoors(config); ++door)
    lines.push_back(DoorLine(door, PaddedDoorName(config, door), t.DoorUse(door)));
  lines.push_back(Rule(kDoubleBottomLeft, kDouble, {{61, '\0'}}, kDoubleBottomRight));
  Credit(creditText, lines);
}

}  // namespace

// The result is exactly kNoticeWidth long: a shorter notice is filled with spaces, a longer one
// cut. Page 1 closes its box only if that is 34 columns.
std::string NoticeText() {
  std::string notice(kMakersNotice);
  notice.resize(kNoticeWidth, ' ');
  return notice;
}

// Right-aligns the number: 42 at width 5 becomes "   42", while 123456 keeps its six digits. A
// minus sign takes up a column too. The width must not be negative, as it is compared as an
// unsigned size.
std::string FormatFigure(std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<std::size_t>(width))
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  return digits;
}

// Only ever lengthens: a name already at kDoorNameWidth or beyond comes back as it is, so padding
// a name twice does no harm.
std::string PaddedDoorName(const ConfigRecord& config, int door) {
  std::string filled = config.DoorName(door).Str();
  if (filled.size() < kDoorNameWidth) filled.resize(kDoorNameWidth, ' ');
  return filled;
}

// Stores the padded name back in the record, unlike PaddedDoorName, which leaves the record alone.
void PadDoorName(ConfigRecord& config, int door) { config.DoorName(door).Assign(PaddedDoorName(config, door)); }

void PadDoorNames(ConfigRecord& config) {
  for (int door = 1; door <= ListedDoors(config); ++door) PadDoorName(config, door);
}

// The name must arrive padded, since nothing here aligns it. The fixed text takes 6 + 3 + 20
// columns, so number, name and figure together have to make up the other 32 of the 61 between the
// borders.
std::string DoorLine(int door, std::string_view name, std::int32_t uses) {
  return "\xB3 Door " + FormatFigure(door, kDoorNumberWidth) + " : " + std::string(name) + F(uses) +
         std::string(20, ' ') + "\xB3";
}

BulletinPages PagesOf(const ActivityTallies& tallies, const ConfigRecord& config, std::string_view creditText) {
  BulletinPages pages(4);
  PageOne(tallies, pages[0]);
  PageTwo(tallies, creditText, pages[1]);
  PageThree(tallies, creditText, pages[2]);
  PageFour(tallies, config, creditText, pages[3]);
  return pages;
}

// The callback is handed a view, so each line is copied into a string of its own that the returned
// list owns.
std::vector<std::string> FileLinesOf(const BulletinPages& pages) {
  std::vector<std::string> lines;
  ForEachFileLine(pages, [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::vector<std::string> BulletinPageLines(const ActivityTallies& tallies, const ConfigRecord& config,
                                           std::string_view creditText) {
  return FileLinesOf(PagesOf(tallies, config, creditText));
}

}  // namespace verla::bulletin
