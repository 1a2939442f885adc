/*
 * Builds the statistics as one HTML page in a single growing string. StatsPage writes the head and
 * header, then calls Charts, Figures, NodesTable, the bulletin screens, the RIP part and
 * HistoryPart in the order in which they appear; Charts, Figures and HistoryPart append to the
 * string they are given and close the blocks they open. Charts and tables read the same tallies,
 * and their figures carry a slash-separated path that names the same value in the JSON statistics.
 * Those paths are written out by hand here, so they must be kept in step with the keys and array
 * positions of stats_json.cpp.
 */
#include "report/stats_page.h"

#include <optional>
#include <string_view>
#include <vector>

#include "report/html_parts.h"
#include "report/nodes_table.h"
#include "report/page_style.h"
#include "report/rip_drawing.h"

namespace verla::report {

namespace {

// One table row: the text shown, the path of the figure in the JSON statistics, and a pointer to
// the member of ActivityTallies that holds it. The row holds no value, so one set of rows serves
// whatever tallies are passed in.
struct Row {
  const char* label;
  const char* figure;
  std::int32_t ActivityTallies::*field;  // null: the calls at other speeds, worked out
};

struct Table {
  const char* title;
  std::vector<Row> rows;
};

// The tables are built on the first call and live until the program ends, so the returned
// reference stays good. The order here is the order on the page. A row may sit in a table other
// than its JSON group: Doors entered is shown under Messages and activity, but its path is
// doors/entered.
const std::vector<Table>& FigureTables() {
  using T = ActivityTallies;
  static const std::vector<Table> tables = {
      {"Calls",
       {{"Total number of calls", "calls/total", &T::TotalCalls},
        {"Local log-ons", "calls/local_logons", &T::LocalLogons},
        {"300 bps", "calls/by_speed/bps_300", &T::Calls300},
        {"1200 bps", "calls/by_speed/bps_1200", &T::Calls1200},
        {"2400 bps", "calls/by_speed/bps_2400", &T::Calls2400},
        {"9600 bps", "calls/by_speed/bps_9600", &T::Calls9600},
        {"14400 bps", "calls/by_speed/bps_14400", &T::Calls14400},
        {"Other speeds", "calls/by_speed/other_speeds", nullptr}}},
      {"Time online",
       {{"Minutes online", "time_online/minutes", &T::MinutesOnline},
        {"Hours of system use", "time_online/hours_of_use", &T::HoursOfUse},
        {"Average minutes per call", "time_online/average_minutes_per_call", &T::AvgMinutesPerCall}}},
      {"Log-offs",
       {{"Normal", "logoffs/normal", &T::NormalLogoffs},
        {"Dropped carrier", "logoffs/dropped_carrier", &T::DroppedCarrier},
        {"Time exceeded", "logoffs/time_exceeded", &T::TimeExceeded},
        {"Forced off by the sysop", "logoffs/forced_off_by_sysop", &T::ForcedOff},
        {"No activity", "logoffs/no_activity", &T::NoActivity}}},
      {"Refused log-ons",
       {{"Name in BADNAMES.LST", "refused_logons/name_in_badnames_list", &T::BadNameHits},
        {"Incorrect password", "refused_logons/incorrect_password", &T::BadPasswords},
        {"Wrong phone number", "refused_logons/phone_number_errors", &T::PhoneErrors},
        {"Wrong birthdate", "refused_logons/birthdate_errors", &T::BirthdateErrors},
        {"Wrong birthdate or phone", "refused_logons/birthdate_or_phone_errors", &T::BirthdatePhoneErrors}}},
      {"Messages and activity",
       {{"Messages left", "messages/left", &T::MessagesLeft},
        {"Lines of messages", "messages/lines", &T::MessageLines},
        {"Average lines per message", "messages/average_lines_per_message", &T::AvgLinesPerMessage},
        {"New users", "activity/new_users", &T::NewUsers},
        {"Bulletins read", "activity/bulletins_read", &T::BulletinsRead},
        {"Newsletter reads", "activity/newsletter_reads", &T::NewsletterReads},
        {"Questionnaire answers", "activity/questionnaire_answers", &T::QuestionnaireAnswers},
        {"Times the sysop was paged", "activity/sysop_pages", &T::SysopPages},
        {"Compressed files viewed", "activity/compressed_files_viewed", &T::FilesViewed},
        {"Doors entered", "doors/entered", &T::DoorsEntered}}},
      {"Files",
       {{"Uploads", "files/uploads", &T::Uploads},
        {"Downloads", "files/downloads", &T::Downloads},
        {"Local downloads", "files/local_downloads", &T::LocalDownloads},
        {"Zmodem", "files/by_protocol/zmodem", &T::ProtoZmodem},
        {"Ymodem", "files/by_protocol/ymodem", &T::ProtoYmodem},
        {"Ymodem/G", "files/by_protocol/ymodem_g", &T::ProtoYmodemG},
        {"Kermit", "files/by_protocol/kermit", &T::ProtoKermit},
        {"Xmodem", "files/by_protocol/xmodem", &T::ProtoXmodem},
        {"Xmodem/CRC", "files/by_protocol/xmodem_crc", &T::ProtoXmodemCrc},
        {"Xmodem/1K", "files/by_protocol/xmodem_1k", &T::ProtoXmodem1K}}},
      {"Download refusals",
       {{"Ratio warnings", "download_refusals/ratio_warnings", &T::RatioWarnings},
        {"Ratio rejections", "download_refusals/ratio_rejections", &T::RatioRejections},
        {"Count rejections", "download_refusals/count_rejections", &T::CountRejections},
        {"K-byte rejections", "download_refusals/kbyte_rejections", &T::KByteRejections}}},
  };
  return tables;
}

// Both arrays are indexed like CallsByDay, with Sunday at 0. The second holds the JSON names and
// must match those used in stats_json.cpp.
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kDayKeys[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

// Hours are written one way on the whole page: "00:00" to "23:00", each the
// hour from its first minute.
std::string HourLabel(int h) { return HourKey(h) + ":00"; }

// The doors the log names beyond those the board lists, in the order of
// their numbers, as the statistics file lists them under doors/unlisted.
std::vector<DoorFact> UnlistedDoors(const StatsFacts& f) {
  std::vector<DoorFact> doors;
  // The range and the test must stay the same as in PutFigures, because a door's position in this
  // list becomes the index in its path. With two doors listed, no use of door 3 and some of door
  // 4, door 4 is at doors/unlisted/0/uses. The name is left empty so that DoorLabel falls back on
  // the number.
  for (int d = static_cast<int>(f.doors.size()) + 1; d <= kDoorUseEntries; ++d)
    if (f.tallies.DoorUse(d) != 0) doors.push_back({d, "", f.tallies.DoorUse(d)});
  return doors;
}

// Returns plain text, not markup: a listed door gives its name, and one without a name gives, for
// example, Door 4.
std::string DoorLabel(const DoorFact& d) { return d.name.empty() ? "Door " + std::to_string(d.number) : d.name; }

// The value is written as bare digits, without separators, and data-figure carries its path. The
// column's name is added only when a label is given, as the history tables do.
std::string Cell(std::int64_t value, const std::string& figure, std::string_view label = {}) {
  std::string s = "<td class=\"n\"";
  if (!label.empty()) s += " data-label=\"" + HtmlText(label) + "\"";
  return s + " data-figure=\"" + HtmlText(figure) + "\">" + std::to_string(value) + "</td>";
}

void Figures(std::string& s, const StatsFacts& f) {
  const ActivityTallies& t = f.tallies;
  s += "<h2>Figures</h2><div class=\"grid\">";
  for (const Table& table : FigureTables()) {
    s += "<div class=\"card\"><table><caption>" + HtmlText(table.title) + "</caption><tbody>";
    // The member pointer is applied to the tallies of this run; row.field binds tighter than the
    // .* operator, so no brackets are needed. The null test has to come first, since a null member
    // pointer must not be applied; that row gets its value from CallsAtOtherSpeeds.
    for (const Row& row : table.rows)
      s += "<tr><th scope=\"row\">" + HtmlText(row.label) + "</th>" +
           Cell(row.field != nullptr ? t.*row.field : CallsAtOtherSpeeds(t), row.figure) + "</tr>";
    s += "</tbody></table></div>";
  }
  s += "<div class=\"card\"><table><caption>Doors</caption><thead><tr><th scope=\"col\">Door</th><th scope=\"col\">"
       "Name</th><th scope=\"col\">Uses</th></tr></thead><tbody>";
  // The number shown is the door's own, while the path uses the position counted from 0: door 1 at
  // the head of the list has the path doors/listed/0/uses.
  for (std::size_t i = 0; i < f.doors.size(); ++i) {
    const DoorFact& d = f.doors[i];
    s += "<tr><td class=\"n\">" + std::to_string(d.number) + "</td><td>" + HtmlText(d.name) + "</td>" +
         Cell(d.uses, "doors/listed/" + std::to_string(i) + "/uses") + "</tr>";
  }
  // Says only that the list is empty; doors found in the log can still follow, and UnlistedDoors
  // then counts from door 1.
  if (f.doors.empty()) s += "<tr><td colspan=\"3\">The board lists no doors.</td></tr>";
  const std::vector<DoorFact> unlisted = UnlistedDoors(f);
  for (std::size_t i = 0; i < unlisted.size(); ++i)
    s += "<tr><td class=\"n\">" + std::to_string(unlisted[i].number) +
         "</td><td class=\"note\">not named in VERLA.CFG</td>" +
         Cell(unlisted[i].uses, "doors/unlisted/" + std::to_string(i) + "/uses") + "</tr>";
  s += "</tbody></table></div></div>";
}

void Charts(std::string& s, const StatsFacts& f) {
  const ActivityTallies& t = f.tallies;
  s += "<h2>Charts</h2><div class=\"grid\">";
  std::vector<Bar> hours;
  for (int h = 0; h < 24; ++h) hours.push_back({HourLabel(h), t.CallsByHour[h], "calls/by_hour/" + HourKey(h)});
  s += HorizontalBarChart("Calls by hour of the day", "Hour", "Calls", hours);
  std::vector<Bar> days;
  for (int d = 0; d < 7; ++d)
    days.push_back({kDayNames[d], t.CallsByDay[d], std::string("calls/by_weekday/") + kDayKeys[d]});
  s += HorizontalBarChart("Calls by day of the week", "Day", "Calls", days);
  // The last bar comes from outside the by_speed group, hence its path calls/local_logons.
  s += HorizontalBarChart("Calls by speed", "Speed", "Calls",
                          {{"300 bps", t.Calls300, "calls/by_speed/bps_300"},
                           {"1200 bps", t.Calls1200, "calls/by_speed/bps_1200"},
                           {"2400 bps", t.Calls2400, "calls/by_speed/bps_2400"},
                           {"9600 bps", t.Calls9600, "calls/by_speed/bps_9600"},
                           {"14400 bps", t.Calls14400, "calls/by_speed/bps_14400"},
                           {"Other speeds", CallsAtOtherSpeeds(t), "calls/by_speed/other_speeds"},
                           {"Local", t.LocalLogons, "calls/local_logons"}});
  s += HorizontalBarChart("Transfers by protocol", "Protocol", "Transfers",
                          {{"Zmodem", t.ProtoZmodem, "files/by_protocol/zmodem"},
                           {"Ymodem", t.ProtoYmodem, "files/by_protocol/ymodem"},
                           {"Ymodem/G", t.ProtoYmodemG, "files/by_protocol/ymodem_g"},
                           {"Kermit", t.ProtoKermit, "files/by_protocol/kermit"},
                           {"Xmodem", t.ProtoXmodem, "files/by_protocol/xmodem"},
                           {"Xmodem/CRC", t.ProtoXmodemCrc, "files/by_protocol/xmodem_crc"},
                           {"Xmodem/1K", t.ProtoXmodem1K, "files/by_protocol/xmodem_1k"}});
  std::vector<Bar> doors;
  for (std::size_t i = 0; i < f.doors.size(); ++i)
    doors.push_back({DoorLabel(f.doors[i]), f.doors[i].uses, "doors/listed/" + std::to_string(i) + "/uses"});
  const std::vector<DoorFact> unlisted = UnlistedDoors(f);
  for (std::size_t i = 0; i < unlisted.size(); ++i)
    doors.push_back({DoorLabel(unlisted[i]) + " (not named in VERLA.CFG)", unlisted[i].uses,
                     "doors/unlisted/" + std::to_string(i) + "/uses"});
  // A board without listed doors and without any door use gets no door chart at all.
  if (!doors.empty()) s += HorizontalBarChart("Door use", "Door", "Times opened", doors);
  s += "</div>";
}

// The history covers the first and the last of its periods only from its
// first and up to its last day with a log-on.
bool IsPartial(const std::vector<PeriodFigures>& periods, std::size_t i) {
  // Only the two ends can be partial; a quiet day inside the history does not make a period so. A
  // first week from 2025-12-01 whose first log-on is on 2025-12-03 is partial. With a single
  // period both tests apply to it. The periods must be in order of time, and i must be a valid
  // index.
  return (i == 0 && periods[i].firstSeen > periods[i].first) ||
         (i + 1 == periods.size() && periods[i].lastSeen < periods[i].last);
}

void HistoryPart(std::string& s, const History& h) {
  s += "<h2>History</h2>";
  for (const std::string& line : h.unreadable) s += "<p class=\"credit\">Left out: " + HtmlText(line) + "</p>";
  std::vector<Column> weeks;
  std::size_t busiest = 0;
  for (std::size_t i = 0; i < h.weeks.size(); ++i) {
    const PeriodFigures& w = h.weeks[i];
    const bool partial = IsPartial(h.weeks, i);
    weeks.push_back({IsoText(w.first),
                     w.name + " from " + IsoText(w.first) + ": " + std::to_string(w.calls) +
                         (partial ? " calls (partial week)" : " calls"),
                     w.calls, partial});
    // Strictly greater, so the earliest of equal weeks wins: with 5, 9 and 9 calls busiest ends as
    // 1.
    if (w.calls > h.weeks[busiest].calls) busiest = i;
  }
  std::string summary = "Calls by week";
  // The guard is needed because front, back and the busiest index have nothing to refer to when
  // there are no weeks; the summary is then just the opening words.
  if (!h.weeks.empty())
    summary += ", " + std::to_string(h.weeks.size()) + " weeks from " + IsoText(h.weeks.front().first) + " to " +
               IsoText(h.weeks.back().last) + "; the most " + std::to_string(h.weeks[busiest].calls) +
               " in the week from " + IsoText(h.weeks[busiest].first) + ". The Weeks table gives every week.";
  s += "<div class=\"grid\">" +
       ColumnChart("Calls by week (from Monday)", "Calls", summary,
                   "A hollow column is a partial week: the history begins or ends inside it.", weeks) +
       "</div>";
  // Lets one loop write both tables. The pointers refer to vectors inside h, so nothing is copied,
  // and key must be the name HistoryJson gives the array.
  struct Series {
    const char* title;
    const char* key;
    const std::vector<PeriodFigures>* periods;
  } series[] = {{"Weeks", "weeks", &h.weeks}, {"Months", "months", &h.months}};
  for (const Series& one : series) {
    s += "<div class=\"card\" style=\"margin-top:16px\"><table class=\"periods\"><caption>" + std::string(one.title) +
         "</caption><thead><tr><th scope=\"col\">Period</th><th scope=\"col\">First to last day with calls</th>"
         "<th scope=\"col\">Calls</th><th scope=\"col\">Minutes</th><th scope=\"col\">Uploads</th>"
         "<th scope=\"col\">Downloads</th><th scope=\"col\">New users</th><th scope=\"col\">Messages</th></tr>"
         "</thead><tbody>";
    for (std::size_t i = 0; i < one.periods->size(); ++i) {
      const PeriodFigures& p = (*one.periods)[i];
      // Ends in a slash, ready for the name of the figure: the calls of the first week become
      // history/weeks/0/calls.
      const std::string at = std::string("history/") + one.key + "/" + std::to_string(i) + "/";
      s += "<tr><th scope=\"row\">" + HtmlText(p.name) +
           (IsPartial(*one.periods, i) ? std::string(" <span class=\"note\">(partial)</span>") : std::string()) +
           "</th><td class=\"range\">" + IsoText(p.firstSeen) + " to " + IsoText(p.lastSeen) + "</td>" +
           Cell(p.calls, at + "calls", "Calls") + Cell(p.minutesOnline, at + "minutes_online", "Minutes") +
           Cell(p.uploads, at + "uploads", "Uploads") + Cell(p.downloads, at + "downloads", "Downloads") +
           Cell(p.newUsers, at + "new_users", "New users") + Cell(p.messagesLeft, at + "messages_left", "Messages") +
           "</tr>";
    }
    s += "</tbody></table></div>";
  }
}

std::string PeriodText(const StatsFacts& f) {
  // The start decides first: without it the end is not looked at. With a start alone, that text
  // stands for the whole period.
  if (f.periodStart.empty()) return "no dated log-on line";
  if (f.periodEnd.empty()) return f.periodStart;
  return f.periodStart + " to " + f.periodEnd;
}

// The period's dates as ISO 8601 writes them, where the log's text is a
// date: " (2025-12-01 to 2025-12-28)", or nothing.
std::string IsoPeriodText(const StatsFacts& f) {
  const std::optional<Date> start = ParseLogDate(f.periodStart);
  // The two dates are parsed apart. If the start is no date nothing is shown, even when the end is
  // one; if only the end fails, the start stands alone in the brackets. The result is markup, so
  // the caller must not pass it through HtmlText.
  if (!start) return {};
  const auto shown = [](const Date& d) { return "<time datetime=\"" + IsoText(d) + "\">" + IsoText(d) + "</time>"; };
  std::string s = " (" + shown(*start);
  if (const std::optional<Date> end = ParseLogDate(f.periodEnd)) s += " to " + shown(*end);
  return s + ")";
}

}  // namespace

std::string StatsPage(const StatsFacts& f) {
  const std::string board = f.boardName.empty() ? std::string("The board") : f.boardName;
  // The policy in the head lets the browser apply inline styles and load nothing else. The style
  // element and the style attributes in HistoryPart depend on it, and a script, an outside style
  // sheet or an image file added to the page would be blocked.
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta name=\"generator\" content=\"verla " +
      HtmlText(f.programVersion) + "\">";
  s += "<title>" + HtmlText(board) + " statistics, " + HtmlText(PeriodText(f)) + "</title>";
  s += "<style>" + std::string(kPageStyle) + "</style></head><body>";
  s += "<header><h1 data-text=\"board/name\">" + HtmlText(board) + "</h1>";
  s += "<p class=\"period\">Reporting period: <span data-text=\"reporting_period\">" + HtmlText(PeriodText(f)) +
       "</span>" + IsoPeriodText(f) + "</p>";
  // The cuts below rely on fixed positions in this text: the date in characters 0 to 9, hours and
  // minutes from 11, the offset from 19. So 2025-12-28T14:05:09+01:00 is shown as 2025-12-28 14:05
  // (UTC+01:00), while the datetime attribute keeps the full text.
  const std::string made = IsoMomentText(f.made.unixSeconds, f.made.utcOffsetSeconds);
  s += "<p class=\"made\">Made <time data-text=\"made\" datetime=\"" + made + "\">" + made.substr(0, 10) + " " +
       made.substr(11, 5) + " (UTC" + made.substr(19) + ")</time></p>";
  s += "<p class=\"credit\" data-text=\"board/credit_line\">" + HtmlText(f.creditLine) + "</p></header><main>";
  // The period's own figures first, the history after them.
  Charts(s, f);
  Figures(s, f);
  s += NodesTable(f);
  s += "<h2>The bulletin as callers see it</h2><div class=\"screens\">";
  for (std::size_t p = 0; p < f.bulletinPages.size(); ++p) {
    // The frame is 80 character cells wide however short the lines, and
    // scrolls inside itself where the screen is narrower.
    s += "<pre class=\"screen\" role=\"group\" aria-label=\"Bulletin page " + std::to_string(p + 1) +
         "\"><span class=\"cells\">";
    // The line feed is what parts the rows inside the preformatted block.
    for (const std::string& line : f.bulletinPages[p]) s += HtmlText(line) + "\n";
    s += "</span></pre>";
  }
  s += "</div>";
  // Only the first bulletin page goes with the commands, as the text the drawing shows in its text
  // window; without pages an empty list is passed, since there is no element 0 to take.
  if (!f.ripCommands.empty())
    s += RipBulletinPart(f.ripCommands, f.bulletinPages.empty() ? std::vector<std::string>() : f.bulletinPages[0]);
  if (f.history) HistoryPart(s, *f.history);
  s += "</main><footer>Written by verla " + HtmlText(f.programVersion) + " from the activity log " +
       HtmlText(f.log.name.empty() ? std::string("(standard input)") : f.log.name);
  // An unknown size is left out of the sentence, where the JSON has null.
  if (f.log.bytes) s += ", " + std::to_string(*f.log.bytes) + " bytes";
  s += ", " + std::to_string(f.log.lines) + (f.log.lines == 1 ? " line." : " lines.") + "</footer></body></html>\n";
  return s;
}

}  // namespace verla::report
