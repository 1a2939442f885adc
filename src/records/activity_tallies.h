#pragma once
// The counts gathered from the activity log, and the five figures derived
// from them for the bulletin. Counters are 32-bit: a busy board passes 32767
// minutes online within days, and the bulletin must not show it negative.
#include <cstdint>

#include "common/counted_string.h"

namespace verla {

inline constexpr int kDoorUseEntries = 200;

struct ActivityTallies {
  std::int32_t Calls300;
  std::int32_t Calls1200;
  std::int32_t Calls2400;
  std::int32_t Calls9600;
  std::int32_t Calls14400;
  std::int32_t LocalLogons;
  std::int32_t Uploads;
  std::int32_t Downloads;
  std::int32_t RatioWarnings;  // no log line raises it
  std::int32_t RatioRejections;
  std::int32_t CountRejections;  // no log line raises it
  std::int32_t KByteRejections;  // no log line raises it
  std::int32_t ProtoZmodem;
  std::int32_t ProtoYmodem;  // Ymodem/G included
  std::int32_t ProtoYmodemG;
  std::int32_t ProtoKermit;  // no log line raises it
  std::int32_t ProtoXmodemCrc;
  std::int32_t ProtoXmodem1K;
  std::int32_t ProtoXmodem;  // plain Xmodem only
  std::int32_t LocalDownloads;
  std::int32_t DoorsEntered;
  std::int32_t BulletinsRead;
  std::int32_t SysopPages;
  std::int32_t MessagesLeft;
  std::int32_t MessageLines;
  std::int32_t QuestionnaireAnswers;
  std::int32_t FilesViewed;
  std::int32_t NewsletterReads;
  std::int32_t NewUsers;
  std::int32_t DroppedCarrier;
  std::int32_t NormalLogoffs;
  std::int32_t TimeExceeded;
  std::int32_t ForcedOff;
  std::int32_t NoActivity;
  std::int32_t BadNameHits;
  std::int32_t BadPasswords;
  std::int32_t PhoneErrors;
  std::int32_t BirthdateErrors;
  std::int32_t BirthdatePhoneErrors;  // derived
  std::int32_t TotalCalls;            // derived
  std::int32_t MinutesOnline;
  std::int32_t AvgLinesPerMessage;  // derived
  std::int32_t AvgMinutesPerCall;   // derived
  std::int32_t HoursOfUse;          // derived
  std::int32_t CallsByDay[7];       // 0 = Sunday
  std::int32_t CallsByHour[24];
  CountedString<8> PeriodStart;
  CountedString<8> PeriodEnd;
  std::int32_t DoorUseTable[kDoorUseEntries];  // door d at index d - 1

  // Openings of door d, 1..200.
  std::int32_t& DoorUse(int d) { return DoorUseTable[d - 1]; }
  std::int32_t DoorUse(int d) const { return DoorUseTable[d - 1]; }
};

// The process-wide record, zero at start-up.
extern ActivityTallies gTallies;

}  // namespace verla
