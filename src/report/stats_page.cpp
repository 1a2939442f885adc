#include "report/stats_page.h"

#include <string_view>
#include <vector>

#include "report/html_parts.h"
#include "report/rip_drawing.h"

namespace verla::report {

namespace {

struct Row {
  const char* label;
  const char* figure;
  std::int32_t ActivityTallies::*field;
};

struct Table {
  const char* title;
  std::vector<Row> rows;
};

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
        {"14400+ bps", "calls/by_speed/bps_14400", &T::Calls14400}}},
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

constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kDayKeys[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

std::string HourLabel(int h) {
  const int twelve = h % 12 == 0 ? 12 : h % 12;
  return std::to_string(twelve) + (h < 12 ? " am" : " pm");
}

std::string Cell(std::int64_t value, const std::string& figure) {
  return "<td class=\"n\" data-figure=\"" + HtmlText(figure) + "\">" + std::to_string(value) + "</td>";
}

constexpr std::string_view kStyle = R"(
:root{color-scheme:light;--ink:#1d2330;--muted:#5a6272;--line:#d5d9e0;--bar:#2f6db5;--paper:#fff;--page:#f3f4f7}
*{box-sizing:border-box}
body{margin:0;background:var(--page);color:var(--ink);font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
header,main,footer{max-width:1200px;margin:0 auto;padding:0 16px}
header{padding-top:20px}
h1{margin:0;font-size:1.8rem;overflow-wrap:anywhere}
h2{font-size:1.25rem;margin:28px 0 10px}
.period{margin:4px 0;font-size:1.1rem}
.credit,footer{color:var(--muted);overflow-wrap:anywhere}
.grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(320px,1fr));gap:16px}
.card,figure.chart{background:var(--paper);border:1px solid var(--line);border-radius:8px;padding:12px;margin:0}
figure.chart.wide{grid-column:1/-1}
figcaption{font-weight:600;margin-bottom:6px}
svg{width:100%;height:auto;display:block}
svg text{font-size:11px;fill:var(--ink);font-family:inherit}
svg .axis{stroke:var(--muted);stroke-width:1}
svg .axis-name,svg .tick{fill:var(--muted)}
svg .bar{fill:var(--bar)}
table{border-collapse:collapse;width:100%}
caption{text-align:left;font-weight:600;padding-bottom:6px}
th,td{padding:3px 6px;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}
td.n{text-align:right;font-variant-numeric:tabular-nums}
.scroll{overflow-x:auto}
.screens{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,660px),1fr));gap:16px}
pre.screen{margin:0;padding:10px 12px;background:#000;color:#aaa;font:13px/1.2 "DejaVu Sans Mono","Liberation Mono",Consolas,monospace;overflow-x:auto;border-radius:4px}
.rip-screen{margin:0}
.rip-frame{overflow-x:auto;background:#000;border-radius:4px}
svg.rip{width:max(100%,960px);max-width:none}
svg.rip text{font-size:8px;fill:#aaaaaa;font-family:"DejaVu Sans Mono","Liberation Mono",Consolas,monospace;white-space:pre}
footer{padding-bottom:24px;margin-top:28px;font-size:.9rem}
@media (max-width:480px){body{font-size:15px}h1{font-size:1.45rem}header,main,footer{padding:0 10px}pre.screen{font-size:11px}}
)";

void Figures(std::string& s, const StatsFacts& f) {
  const ActivityTallies& t = f.tallies;
  s += "<h2>Figures</h2><div class=\"grid\">";
  for (const Table& table : FigureTables()) {
    s += "<div class=\"card\"><table><caption>" + HtmlText(table.title) + "</caption><tbody>";
    for (const Row& row : table.rows)
      s += "<tr><th scope=\"row\">" + HtmlText(row.label) + "</th>" + Cell(t.*row.field, row.figure) + "</tr>";
    s += "</tbody></table></div>";
  }
  s += "<div class=\"card\"><table><caption>Calls by day of the week</caption><tbody>";
  for (int d = 0; d < 7; ++d)
    s += "<tr><th scope=\"row\">" + std::string(kDayNames[d]) + "</th>" +
         Cell(t.CallsByDay[d], std::string("calls/by_weekday/") + kDayKeys[d]) + "</tr>";
  s += "</tbody></table></div>";
  s += "<div class=\"card\"><table><caption>Calls by hour of the day</caption><thead><tr><th scope=\"col\">Hour"
       "</th><th scope=\"col\">Calls</th></tr></thead><tbody>";
  for (int h = 0; h < 24; ++h)
    s += "<tr><th scope=\"row\">" + std::to_string(h) + ":00</th>" +
         Cell(t.CallsByHour[h], "calls/by_hour/" + HourKey(h)) + "</tr>";
  s += "</tbody></table></div>";
  s += "<div class=\"card\"><table><caption>Doors</caption><thead><tr><th scope=\"col\">Door</th><th scope=\"col\">"
       "Name</th><th scope=\"col\">Uses</th></tr></thead><tbody>";
  for (std::size_t i = 0; i < f.doors.size(); ++i) {
    const DoorFact& d = f.doors[i];
    s += "<tr><td class=\"n\">" + std::to_string(d.number) + "</td><td>" + HtmlText(d.name) + "</td>" +
         Cell(d.uses, "doors/listed/" + std::to_string(i) + "/uses") + "</tr>";
  }
  if (f.doors.empty()) s += "<tr><td colspan=\"3\">The board lists no doors.</td></tr>";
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
  s += HorizontalBarChart("Calls by speed", "Speed", "Calls",
                          {{"300 bps", t.Calls300, "calls/by_speed/bps_300"},
                           {"1200 bps", t.Calls1200, "calls/by_speed/bps_1200"},
                           {"2400 bps", t.Calls2400, "calls/by_speed/bps_2400"},
                           {"9600 bps", t.Calls9600, "calls/by_speed/bps_9600"},
                           {"14400+ bps", t.Calls14400, "calls/by_speed/bps_14400"},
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
    doors.push_back(
        {"Door " + std::to_string(f.doors[i].number), f.doors[i].uses, "doors/listed/" + std::to_string(i) + "/uses"});
  if (!doors.empty()) s += HorizontalBarChart("Door use", "Door", "Times opened", doors);
  s += "</div>";
}

void HistoryPart(std::string& s, const History& h) {
  s += "<h2>History</h2>";
  for (const std::string& line : h.unreadable) s += "<p class=\"credit\">Left out: " + HtmlText(line) + "</p>";
  std::vector<Bar> weeks;
  for (std::size_t i = 0; i < h.weeks.size(); ++i)
    weeks.push_back({h.weeks[i].name, h.weeks[i].calls, "history/weeks/" + std::to_string(i) + "/calls"});
  s += "<div class=\"grid\">" + ColumnChart("Calls by week", "Week", "Calls", weeks) + "</div>";
  struct Series {
    const char* title;
    const char* key;
    const std::vector<PeriodFigures>* periods;
  } series[] = {{"Weeks", "weeks", &h.weeks}, {"Months", "months", &h.months}};
  for (const Series& one : series) {
    s += "<div class=\"card scroll\" style=\"margin-top:16px\"><table><caption>" + std::string(one.title) +
         "</caption><thead><tr><th scope=\"col\">Period</th><th scope=\"col\">Days</th><th scope=\"col\">Calls</th>"
         "<th scope=\"col\">Minutes</th><th scope=\"col\">Uploads</th><th scope=\"col\">Downloads</th>"
         "<th scope=\"col\">New users</th><th scope=\"col\">Messages</th></tr></thead><tbody>";
    for (std::size_t i = 0; i < one.periods->size(); ++i) {
      const PeriodFigures& p = (*one.periods)[i];
      const std::string at = std::string("history/") + one.key + "/" + std::to_string(i) + "/";
      s += "<tr><th scope=\"row\">" + HtmlText(p.name) + "</th><td>" + IsoText(p.firstSeen) + " to " +
           IsoText(p.lastSeen) + "</td>" + Cell(p.calls, at + "calls") + Cell(p.minutesOnline, at + "minutes_online") +
           Cell(p.uploads, at + "uploads") + Cell(p.downloads, at + "downloads") + Cell(p.newUsers, at + "new_users") +
           Cell(p.messagesLeft, at + "messages_left") + "</tr>";
    }
    s += "</tbody></table></div>";
  }
}

std::string PeriodText(const StatsFacts& f) {
  if (f.periodStart.empty()) return "no dated log-on line";
  if (f.periodEnd.empty()) return f.periodStart;
  return f.periodStart + " to " + f.periodEnd;
}

}  // namespace

std::string StatsPage(const StatsFacts& f) {
  const std::string board = f.boardName.empty() ? std::string("The board") : f.boardName;
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta name=\"generator\" content=\"verla " +
      HtmlText(f.programVersion) + "\">";
  s += "<title>" + HtmlText(board) + " statistics, " + HtmlText(PeriodText(f)) + "</title>";
  s += "<style>" + std::string(kStyle) + "</style></head><body>";
  s += "<header><h1 data-text=\"board/name\">" + HtmlText(board) + "</h1>";
  s += "<p class=\"period\">Reporting period: <span data-text=\"reporting_period\">" + HtmlText(PeriodText(f)) +
       "</span></p>";
  s += "<p class=\"credit\" data-text=\"board/credit_line\">" + HtmlText(f.creditLine) + "</p></header><main>";
  Charts(s, f);
  if (f.history) HistoryPart(s, *f.history);
  Figures(s, f);
  s += "<h2>The bulletin as callers see it</h2><div class=\"screens\">";
  for (std::size_t p = 0; p < f.bulletinPages.size(); ++p) {
    s += "<pre class=\"screen\" aria-label=\"Bulletin page " + std::to_string(p + 1) + "\">";
    for (const std::string& line : f.bulletinPages[p]) s += HtmlText(line) + "\n";
    s += "</pre>";
  }
  s += "</div>";
  if (!f.ripCommands.empty())
    s += RipBulletinPart(f.ripCommands, f.bulletinPages.empty() ? std::vector<std::string>() : f.bulletinPages[0]);
  s += "</main><footer>Written by verla " + HtmlText(f.programVersion) + " from the activity log " +
       HtmlText(f.log.name.empty() ? std::string("(standard input)") : f.log.name);
  if (f.log.bytes) s += ", " + std::to_string(*f.log.bytes) + " bytes";
  s += ", " + std::to_string(f.log.lines) + (f.log.lines == 1 ? " line." : " lines.") + "</footer></body></html>\n";
  return s;
}

}  // namespace verla::report
