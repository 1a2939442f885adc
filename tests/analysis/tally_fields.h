/*
 * Turns two ActivityTallies records into a readable list of their mismatches. A static table pairs
 * each scalar counter's name with a pointer to that member, and the comparison walks this table,
 * then handles the day, hour and door counts and the two period dates on its own. A member that is
 * neither in the table nor in one of those later steps is not compared, so a new field needs an
 * entry here before a difference in it can show.
 */
#pragma once
// Field-by-field comparison of two tallies, naming what differs, so a
// failing check says which counter went wrong.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records/activity_tallies.h"

namespace verla::testing {

using Counter = std::int32_t ActivityTallies::*;

// The scalar counters and figures, in declaration order.
inline const std::vector<std::pair<const char*, Counter>>& CounterFields() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The macro makes the name and the pointer from one token, so a label cannot name a
  // different member from the one read.
  static const std::vector<std::pair<const char*, Counter>> kCounters = {
#define VERLA_FIELD(f) {#f, &ActivityTallies::f}
      VERLA_FIELD(Calls300),
      VERLA_FIELD(Calls1200),
      VERLA_FIELD(Calls2400),
      VERLA_FIELD(Calls9600),
      VERLA_FIELD(Calls14400),
      VERLA_FIELD(LocalLogons),
      VERLA_FIELD(Uploads),
      VERLA_FIELD(Downloads),
      VERLA_FIELD(RatioWarnings),
      VERLA_FIELD(RatioRejections),
      VERLA_FIELD(CountRejections),
      VERLA_FIELD(KByteRejections),
      VERLA_FIELD(ProtoZmodem),
      VERLA_FIELD(ProtoYmodem),
      VERLA_FIELD(ProtoYmodemG),
      VERLA_FIELD(ProtoKermit),
      VERLA_FIELD(ProtoXmodemCrc),
      VERLA_FIELD(ProtoXmodem1K),
      VERLA_FIELD(ProtoXmodem),
      VERLA_FIELD(LocalDownloads),
      VERLA_FIELD(DoorsEntered),
      VERLA_FIELD(BulletinsRead),
      VERLA_FIELD(SysopPages),
      VERLA_FIELD(MessagesLeft),
      VERLA_FIELD(MessageLines),
      VERLA_FIELD(QuestionnaireAnswers),
      VERLA_FIELD(FilesViewed),
      VERLA_FIELD(NewsletterReads),
      VERLA_FIELD(NewUsers),
      VERLA_FIELD(DroppedCarrier),
      VERLA_FIELD(NormalLogoffs),
      VERLA_FIELD(TimeExceeded),
      VERLA_FIELD(ForcedOff),
      VERLA_FIELD(NoActivity),
      VERLA_FIELD(BadNameHits),
      VERLA_FIELD(BadPasswords),
      VERLA_FIELD(PhoneErrors),
      VERLA_FIELD(BirthdateErrors),
      VERLA_FIELD(BirthdatePhoneErrors),
      VERLA_FIELD(TotalCalls),
      VERLA_FIELD(MinutesOnline),
      VERLA_FIELD(AvgLinesPerMessage),
      VERLA_FIELD(AvgMinutesPerCall),
      VERLA_FIELD(HoursOfUse),
#undef VERLA_FIELD
  };
  return kCounters;
}

// Returns one line per mismatch, or an empty string when everything compared agrees.
inline std::string TallyDifferences(const ActivityTallies& want, const ActivityTallies& got) {
  std::string out;
  // Takes long long so that one helper serves every numeric field; Uploads of 3 against 5 adds
  // "Uploads: want 3, got 5" and a newline.
  auto note = [&](const std::string& name, long long w, long long g) {
    out += name + ": want " + std::to_string(w) + ", got " + std::to_string(g) + "\n";
  };
  for (const auto& [name, field] : CounterFields())
    if (want.*field != got.*field) note(name, want.*field, got.*field);
  for (int d = 0; d < 7; ++d)
    if (want.CallsByDay[d] != got.CallsByDay[d])
      note("CallsByDay[" + std::to_string(d) + "]", want.CallsByDay[d], got.CallsByDay[d]);
  for (int h = 0; h < 24; ++h)
    if (want.CallsByHour[h] != got.CallsByHour[h])
      note("CallsByHour[" + std::to_string(h) + "]", want.CallsByHour[h], got.CallsByHour[h]);
  // Doors are numbered from 1, so the last entry is included, unlike the zero-based day and hour
  // loops above.
  for (int d = 1; d <= kDoorUseEntries; ++d)
    if (want.DoorUse(d) != got.DoorUse(d)) note("DoorUse(" + std::to_string(d) + ")", want.DoorUse(d), got.DoorUse(d));
  // The quotes make an empty or blank-padded date visible in the message.
  if (want.PeriodStart.View() != got.PeriodStart.View())
    out += "PeriodStart: want \"" + want.PeriodStart.Str() + "\", got \"" + got.PeriodStart.Str() + "\"\n";
  if (want.PeriodEnd.View() != got.PeriodEnd.View())
    out += "PeriodEnd: want \"" + want.PeriodEnd.Str() + "\", got \"" + got.PeriodEnd.Str() + "\"\n";
  return out;
}

}  // namespace verla::testing
