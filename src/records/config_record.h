#pragma once
// The settings of a run, stored in VERLA.SYS byte for byte as they lie in
// memory: 2706 bytes, no header.
#include <cstddef>
#include <cstdint>

#include "common/counted_string.h"

namespace verla {

inline constexpr int kMaxDoors = 99;
// The backup day that means no backup on any day.
inline constexpr std::uint8_t kNeverBackUp = 7;

struct ConfigRecord {
  CountedString<15> FirstName;             // offset 0
  CountedString<15> LastName;              // 16
  std::uint8_t Reserved[2];                // 32: nothing reads or writes them
  std::uint8_t DoorCount;                  // 34: doors listed in the bulletin, 0..99
  std::uint8_t NoRipBulletin;              // 35: 0 write the RIP bulletin too, 1 colour only
  std::uint8_t BackupDay;                  // 36: 0 Sunday .. 6 Saturday, kNeverBackUp
  std::uint8_t KeepLog;                    // 37: 0 delete the log after its backup, 1 keep it
  std::uint8_t BackupDrive;                // 38: 1 A:, 2 B:, 0 current directory
  CountedString<30> ActivityLogPath;       // 39
  CountedString<30> RipBulletinPath;       // 70
  CountedString<30> ColorBulletinPath;     // 101
  CountedString<25> DoorNames[kMaxDoors];  // 132: door n at 132 + 26 * (n - 1)

  // Door n, counted from 1.
  CountedString<25>& DoorName(int n) { return DoorNames[n - 1]; }
  const CountedString<25>& DoorName(int n) const { return DoorNames[n - 1]; }
};

inline constexpr std::size_t kConfigRecordSize = 2706;
// The settings file's name, in the current directory.
inline constexpr const char kConfigFileName[] = "VERLA.SYS";
static_assert(sizeof(ConfigRecord) == kConfigRecordSize);
static_assert(offsetof(ConfigRecord, LastName) == 16);
static_assert(offsetof(ConfigRecord, DoorCount) == 34);
static_assert(offsetof(ConfigRecord, BackupDrive) == 38);
static_assert(offsetof(ConfigRecord, ActivityLogPath) == 39);
static_assert(offsetof(ConfigRecord, RipBulletinPath) == 70);
static_assert(offsetof(ConfigRecord, ColorBulletinPath) == 101);
static_assert(offsetof(ConfigRecord, DoorNames) == 132);

// The process-wide record, zero-filled at start-up.
extern ConfigRecord gConfig;

// The record as file bytes and back.
void EncodeConfig(const ConfigRecord& record, std::uint8_t (&bytes)[kConfigRecordSize]);
void DecodeConfig(const std::uint8_t (&bytes)[kConfigRecordSize], ConfigRecord& record);

// Writes the record to VERLA.SYS in the current directory (replacing it).
void WriteConfigFile(const ConfigRecord& record);
// The first record of VERLA.SYS in the current directory. The run's own
// load opens it for reading and writing, as the DOS program's did; a run
// that only reads its settings (--batch) opens it for reading only, so a
// board on a read-only mount runs.
enum class ConfigAccess { ReadWrite, ReadOnly };
ConfigRecord ReadConfigFile(ConfigAccess access = ConfigAccess::ReadWrite);

// The run's own: gConfig to VERLA.SYS, and VERLA.SYS back into gConfig.
void SaveConfig();
void LoadConfig();

}  // namespace verla
