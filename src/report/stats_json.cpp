/*
 * Builds one JSON document from a StatsFacts, with the keys in the order they are added, since
 * ordered_json keeps that order. StatsJson writes the head, has PutFigures add the board's figures
 * at the top level, then appends the nodes, the backup, the warnings and, where there is one, the
 * history. NodesJson runs the same PutFigures on each node's object, so a node's figures carry the
 * same names as the board's. The page refers to its figures by slash-separated paths into this
 * document, so a key renamed here must be renamed there too.
 */
#include "report/stats_json.h"

#include <nlohmann/json.hpp>

namespace verla::report {

namespace {

using nlohmann::ordered_json;

// Text that ParseLogDate does not take as a date gives a JSON null, so the key stays in place for
// scripts.
ordered_json DateOrNull(const std::string& written) {
  if (const std::optional<Date> d = ParseLogDate(written)) return IsoText(*d);
  return nullptr;
}

// The history has an entry a week, a month and a file: its objects are
// filled in place and moved, not built from lists, which copy every value.
ordered_json PeriodJson(const PeriodFigures& p) {
  ordered_json j = ordered_json::object();
  j["period"] = p.name;
  j["first_day"] = IsoText(p.first);
  j["last_day"] = IsoText(p.last);
  j["first_logon_day"] = IsoText(p.firstSeen);
  j["last_logon_day"] = IsoText(p.lastSeen);
  // From here on the names are also the last step of the page's history paths, such as
  // history/weeks/0/minutes_online.
  j["calls"] = p.calls;
  j["minutes_online"] = p.minutesOnline;
  j["uploads"] = p.uploads;
  j["downloads"] = p.downloads;
  j["new_users"] = p.newUsers;
  j["messages_left"] = p.messagesLeft;
  return j;
}

ordered_json HistoryJson(const History& h) {
  ordered_json sources = ordered_json::array();
  for (const HistorySource& s : h.sources) {
    // The reference holds only until the array grows again, so each object is filled before the
    // next is added.
    ordered_json& j = sources.emplace_back(ordered_json::object());
    j["name"] = s.name;
    j["bytes"] = s.bytes;
    // A source that is held by another gives counted false and names its holder; one counted in
    // part with heldBy empty gives counted false and held_by null.
    j["counted"] = s.heldBy.empty() && !s.countedInPart;
    j["held_by"] = s.heldBy.empty() ? ordered_json(nullptr) : ordered_json(s.heldBy);
    j["counted_in_part"] = s.countedInPart;
  }
  ordered_json weeks = ordered_json::array(), months = ordered_json::array();
  for (const PeriodFigures& p : h.weeks) weeks.push_back(PeriodJson(p));
  for (const PeriodFigures& p : h.months) months.push_back(PeriodJson(p));
  ordered_json j = ordered_json::object();
  j["sources"] = std::move(sources);
  j["unreadable"] = h.unreadable;
  j["lines_before_any_dated_logon"] = h.linesBeforeAnyDate;
  j["weeks"] = std::move(weeks);
  j["months"] = std::move(months);
  return j;
}

// The figures of one log, or of the board: from "calls" to "doors".
void PutFigures(ordered_json& j, const ActivityTallies& t, const std::vector<DoorFact>& listedDoors) {
  // Both by the hour and by the day: an object, one name a slot ("00" is
  // midnight to 00:59), so a script reads each the same way.
  ordered_json byHour = ordered_json::object();
  for (int h = 0; h < 24; ++h) byHour[HourKey(h)] = t.CallsByHour[h];
  static constexpr const char* kDays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
  ordered_json byDay = ordered_json::object();
  // Slot 0 is Sunday, so kDays must keep the order of CallsByDay.
  for (int d = 0; d < 7; ++d) byDay[kDays[d]] = t.CallsByDay[d];

  ordered_json doors = ordered_json::array();
  for (const DoorFact& d : listedDoors) doors.push_back({{"number", d.number}, {"name", d.name}, {"uses", d.uses}});
  // Doors the log names beyond those the board lists are counted too.
  ordered_json unlisted = ordered_json::array();
  // Starting after the number of listed doors relies on these being numbered from 1 without gaps.
  // With three doors listed the scan runs from 4 up to and including kDoorUseEntries, and leaves
  // out doors with no use.
  for (int d = static_cast<int>(listedDoors.size()) + 1; d <= kDoorUseEntries; ++d)
    if (t.DoorUse(d) != 0) unlisted.push_back({{"number", d}, {"uses", t.DoorUse(d)}});

  // The nesting rests on a rule of the library: a braced list whose items are all pairs beginning
  // with a string becomes an object, not an array.
  const ordered_json figures = {
      {"calls",
       {{"total", t.TotalCalls},
        {"local_logons", t.LocalLogons},
        {"by_speed",
         {{"bps_300", t.Calls300},
          {"bps_1200", t.Calls1200},
          {"bps_2400", t.Calls2400},
          {"bps_9600", t.Calls9600},
          {"bps_14400", t.Calls14400},
          {"other_speeds", CallsAtOtherSpeeds(t)}}},
        {"by_weekday", byDay},
        {"by_hour", byHour}}},
      {"time_online",
       {{"minutes", t.MinutesOnline},
        {"hours_of_use", t.HoursOfUse},
        {"average_minutes_per_call", t.AvgMinutesPerCall}}},
      {"logoffs",
       {{"normal", t.NormalLogoffs},
        {"dropped_carrier", t.DroppedCarrier},
        {"time_exceeded", t.TimeExceeded},
        {"forced_off_by_sysop", t.ForcedOff},
        {"no_activity", t.NoActivity}}},
      {"refused_logons",
       {{"name_in_badnames_list", t.BadNameHits},
        {"incorrect_password", t.BadPasswords},
        {"phone_number_errors", t.PhoneErrors},
        {"birthdate_errors", t.BirthdateErrors},
        {"birthdate_or_phone_errors", t.BirthdatePhoneErrors}}},
      {"messages",
       {{"left", t.MessagesLeft}, {"lines", t.MessageLines}, {"average_lines_per_message", t.AvgLinesPerMessage}}},
      {"activity",
       {{"new_users", t.NewUsers},
        {"bulletins_read", t.BulletinsRead},
        {"newsletter_reads", t.NewsletterReads},
        {"questionnaire_answers", t.QuestionnaireAnswers},
        {"sysop_pages", t.SysopPages},
        {"compressed_files_viewed", t.FilesViewed}}},
      {"files",
       {{"uploads", t.Uploads},
        {"downloads", t.Downloads},
        {"local_downloads", t.LocalDownloads},
        {"by_protocol",
         {{"zmodem", t.ProtoZmodem},
          {"ymodem", t.ProtoYmodem},
          {"ymodem_g", t.ProtoYmodemG},
          {"kermit", t.ProtoKermit},
          {"xmodem", t.ProtoXmodem},
          {"xmodem_crc", t.ProtoXmodemCrc},
          {"xmodem_1k", t.ProtoXmodem1K}}}}},
      {"download_refusals",
       {{"ratio_warnings", t.RatioWarnings},
        {"ratio_rejections", t.RatioRejections},
        {"count_rejections", t.CountRejections},
        {"kbyte_rejections", t.KByteRejections}}},
      {"doors", {{"entered", t.DoorsEntered}, {"listed", doors}, {"unlisted", unlisted}}},
  };
  // Adds each group after what j already holds. A key already in j would keep its place and have
  // its value replaced.
  for (const auto& [name, value] : figures.items()) j[name] = value;
}

// The written text stays beside the parsed date, so a period that is no date can still be read
// where its parsed twin is null.
ordered_json PeriodJson(const std::string& start, const std::string& end) {
  return {{"start_as_written", start}, {"end_as_written", end}, {"start", DateOrNull(start)}, {"end", DateOrNull(end)}};
}

ordered_json LogJson(const LogFact& log) {
  ordered_json j = {{"name", log.name}, {"from_standard_input", log.name.empty()}, {"there", log.there}};
  // An unknown size is null, to tell it from 0, the size of an empty log.
  j["bytes"] = log.bytes ? ordered_json(*log.bytes) : ordered_json(nullptr);
  j["lines"] = log.lines;
  return j;
}

ordered_json NodesJson(const StatsFacts& f) {
  ordered_json nodes = ordered_json::array();
  // Without a node list the board itself is written as node 1, from its own log, period and
  // tallies, so the array has at least one entry either way.
  if (f.nodes.empty()) {
    ordered_json& j = nodes.emplace_back(ordered_json::object());
    j["node"] = 1;
    j["log"] = LogJson(f.log);
    j["reporting_period"] = PeriodJson(f.periodStart, f.periodEnd);
    PutFigures(j, f.tallies, f.doors);
    return nodes;
  }
  for (const NodeFact& n : f.nodes) {
    ordered_json& j = nodes.emplace_back(ordered_json::object());
    j["node"] = n.node;
    j["log"] = LogJson(n.log);
    j["reporting_period"] = PeriodJson(n.periodStart, n.periodEnd);
    std::vector<DoorFact> doors = f.doors;  // the board's names, this node's uses
    // PutFigures takes the uses of listed doors from the list, not from the tallies, so without
    // this step a node would show the board's uses as its own.
    for (DoorFact& d : doors) d.uses = n.tallies.DoorUse(d.number);
    PutFigures(j, n.tallies, doors);
  }
  return nodes;
}

ordered_json OrNull(const std::optional<std::int64_t>& n) { return n ? ordered_json(*n) : ordered_json(nullptr); }

ordered_json BackupJson(const std::optional<BackupFact>& b) {
  if (!b) return nullptr;
  // Indexed by the numeric value of the outcome, so the names must stand in the order of the
  // enumerators, and a new outcome needs its name at the matching place.
  static constexpr const char* kOutcomes[] = {"not_due", "made", "skipped", "refused"};
  ordered_json files = ordered_json::array();
  for (const BackupFileFact& file : b->files)
    files.push_back({{"node", file.node}, {"log", file.log}, {"backup", file.backup}, {"log_taken", file.logTaken}});
  ordered_json j = ordered_json::object();
  j["outcome"] = kOutcomes[static_cast<int>(b->outcome)];
  j["reason"] = b->reason;
  j["drive"] = b->drive;
  j["free_bytes"] = OrNull(b->freeBytes);
  j["bytes_needed"] = OrNull(b->bytesNeeded);
  j["files"] = std::move(files);
  return j;
}

}  // namespace

std::string StatsJson(const StatsFacts& f) {
  ordered_json j = {
      {"format", "verla-stats"},
      {"format_version", kFormatVersion},
      {"made", IsoMomentText(f.made.unixSeconds, f.made.utcOffsetSeconds)},
      {"program", {{"name", "verla"}, {"version", f.programVersion}}},
      {"board", {{"name", f.boardName}, {"credit_line", f.creditLine}}},
      {"log", LogJson(f.log)},
      {"reporting_period", PeriodJson(f.periodStart, f.periodEnd)},
  };
  PutFigures(j, f.tallies, f.doors);
  j["nodes"] = NodesJson(f);
  j["backup"] = BackupJson(f.backup);
  j["warnings"] = f.warnings;
  // Unlike backup, which is null when there is none, history is left out altogether.
  if (f.history) j["history"] = HistoryJson(*f.history);
  // Texts are UTF-8 already; a byte that is not is shown as U+FFFD rather
  // than stopping the run.
  return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace verla::report
