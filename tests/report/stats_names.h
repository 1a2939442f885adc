#pragma once
// The names of the statistics file, as a script reads them: each count of
// the record at its place in the file, and the counts read back by them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "records/activity_tallies.h"
#include "report/facts.h"

namespace verla::report::testing {

using nlohmann::json;

// Where each count stands in the file: the names scripts read.
struct Named {
  const char* pointer;
  // A member pointer, so one loop can read or compare any plain 32-bit count; the counts kept in
  // arrays cannot stand here.
  std::int32_t ActivityTallies::*field;
};
// A count needs a row here to be read back or compared: without one FromJson leaves it at 0 and
// ExpectSameCounts passes over it.
inline constexpr Named kNames[] = {
    {"/calls/total", &ActivityTallies::TotalCalls},
    {"/calls/local_logons", &ActivityTallies::LocalLogons},
    {"/calls/by_speed/bps_300", &ActivityTallies::Calls300},
    {"/calls/by_speed/bps_1200", &ActivityTallies::Calls1200},
    {"/calls/by_speed/bps_2400", &ActivityTallies::Calls2400},
    {"/calls/by_speed/bps_9600", &ActivityTallies::Calls9600},
    {"/calls/by_speed/bps_14400", &ActivityTallies::Calls14400},
    {"/time_online/minutes", &ActivityTallies::MinutesOnline},
    {"/time_online/hours_of_use", &ActivityTallies::HoursOfUse},
    {"/time_online/average_minutes_per_call", &ActivityTallies::AvgMinutesPerCall},
    {"/logoffs/normal", &ActivityTallies::NormalLogoffs},
    {"/logoffs/dropped_carrier", &ActivityTallies::DroppedCarrier},
    {"/logoffs/time_exceeded", &ActivityTallies::TimeExceeded},
    {"/logoffs/forced_off_by_sysop", &ActivityTallies::ForcedOff},
    {"/logoffs/no_activity", &ActivityTallies::NoActivity},
    {"/refused_logons/name_in_badnames_list", &ActivityTallies::BadNameHits},
    {"/refused_logons/incorrect_password", &ActivityTallies::BadPasswords},
    {"/refused_logons/phone_number_errors", &ActivityTallies::PhoneErrors},
    {"/refused_logons/birthdate_errors", &ActivityTallies::BirthdateErrors},
    {"/refused_logons/birthdate_or_phone_errors", &ActivityTallies::BirthdatePhoneErrors},
    {"/messages/left", &ActivityTallies::MessagesLeft},
    {"/messages/lines", &ActivityTallies::MessageLines},
    {"/messages/average_lines_per_message", &ActivityTallies::AvgLinesPerMessage},
    {"/activity/new_users", &ActivityTallies::NewUsers},
    {"/activity/bulletins_read", &ActivityTallies::BulletinsRead},
    {"/activity/newsletter_reads", &ActivityTallies::NewsletterReads},
    {"/activity/questionnaire_answers", &ActivityTallies::QuestionnaireAnswers},
    {"/activity/sysop_pages", &ActivityTallies::SysopPages},
    {"/activity/compressed_files_viewed", &ActivityTallies::FilesViewed},
    {"/files/uploads", &ActivityTallies::Uploads},
    {"/files/downloads", &ActivityTallies::Downloads},
    {"/files/local_downloads", &ActivityTallies::LocalDownloads},
    {"/files/by_protocol/zmodem", &ActivityTallies::ProtoZmodem},
    {"/files/by_protocol/ymodem", &ActivityTallies::ProtoYmodem},
    {"/files/by_protocol/ymodem_g", &ActivityTallies::ProtoYmodemG},
    {"/files/by_protocol/kermit", &ActivityTallies::ProtoKermit},
    {"/files/by_protocol/xmodem", &ActivityTallies::ProtoXmodem},
    {"/files/by_protocol/xmodem_crc", &ActivityTallies::ProtoXmodemCrc},
    {"/files/by_protocol/xmodem_1k", &ActivityTallies::ProtoXmodem1K},
    {"/download_refusals/ratio_warnings", &ActivityTallies::RatioWarnings},
    {"/download_refusals/ratio_rejections", &ActivityTallies::RatioRejections},
    {"/download_refusals/count_rejections", &ActivityTallies::CountRejections},
    {"/download_refusals/kbyte_rejections", &ActivityTallies::KByteRejections},
    {"/doors/entered", &ActivityTallies::DoorsEntered},
};

// In the order of CallsByDay, where index 0 is Sunday; moving an entry would put calls under
// another day.
inline constexpr const char* kDays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

// The counts read back from a file, by the names above.
inline ActivityTallies FromJson(const json& j) {
  ActivityTallies t{};
  for (const Named& n : kNames) t.*n.field = j.at(json::json_pointer(n.pointer)).get<std::int32_t>();
  for (int d = 0; d < 7; ++d) t.CallsByDay[d] = j.at("calls").at("by_weekday").at(kDays[d]).get<std::int32_t>();
  const json& hours = j.at("calls").at("by_hour");
  EXPECT_EQ(hours.size(), 24u);
  for (int h = 0; h < 24; ++h) t.CallsByHour[h] = hours.at(HourKey(h)).get<std::int32_t>();
  for (const json& door : j.at("doors").at("listed")) t.DoorUse(door.at("number").get<int>()) = door.at("uses");
  for (const json& door : j.at("doors").at("unlisted")) t.DoorUse(door.at("number").get<int>()) = door.at("uses");
  return t;
}

inline void ExpectSameCounts(const ActivityTallies& got, const ActivityTallies& want) {
  // EXPECT and not ASSERT, so one run shows every count that differs. The period texts are not
  // compared.
  for (const Named& n : kNames) EXPECT_EQ(got.*n.field, want.*n.field) << n.pointer;
  for (int d = 0; d < 7; ++d) EXPECT_EQ(got.CallsByDay[d], want.CallsByDay[d]) << kDays[d];
  for (int h = 0; h < 24; ++h) EXPECT_EQ(got.CallsByHour[h], want.CallsByHour[h]) << "hour " << h;
  for (int d = 1; d <= kDoorUseEntries; ++d) EXPECT_EQ(got.DoorUse(d), want.DoorUse(d)) << "door " << d;
}

// Which schema a file is checked against: the one published in doc/, which
// lets every object hold names it does not describe, or that schema closed
// (no object holds a name it does not describe), so a name the program
// writes and the schema forgot is caught here.
enum class SchemaForm { Published, Closed, Both };

// Checks a file against the schema in doc/ with Python's jsonschema (an
// implementation of its own); the validator's verdict as an exit code, its
// complaint in *complaint.
inline int ValidateAgainstSchema(const std::string& jsonPath, std::string* complaint = nullptr,
                                 SchemaForm form = SchemaForm::Both) {
  const std::string out = jsonPath + ".verdict";
  const char* forms = form == SchemaForm::Published ? "open" : form == SchemaForm::Closed ? "closed" : "open closed";
  const std::string command =
      // Debian's own interpreter, for which scripts/deps.sh installs
      // python3-jsonschema; another python3 first on PATH may lack it.
      "py=/usr/bin/python3; [ -x \"$py\" ] || py=python3; \"$py\" -c 'import copy, json, sys, jsonschema\n"
      "def closed(s):\n"
      "    if isinstance(s, dict):\n"
      "        if \"properties\" in s: s[\"additionalProperties\"] = False\n"
      "        for v in s.values(): closed(v)\n"
      "    elif isinstance(s, list):\n"
      "        for v in s: closed(v)\n"
      "    return s\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "document = json.load(open(sys.argv[2]))\n"
      "for form in sys.argv[3].split():\n"
      "    one = schema if form == \"open\" else closed(copy.deepcopy(schema))\n"
      "    jsonschema.Draft202012Validator.check_schema(one)\n"
      "    jsonschema.Draft202012Validator(one).validate(document)' "
      "'" VERLA_SOURCE_DIR "/doc/verla-stats.schema.json' '" +
      jsonPath + "' '" + forms + "' >'" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  if (complaint) {
    std::ifstream in(out);
    std::ostringstream s;
    s << in.rdbuf();
    *complaint = s.str();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
}

}  // namespace verla::report::testing
