/*
 * Carries the settings between memory and VERLA.SYS as a plain image of the record. Saving encodes
 * the record into a buffer, then creates, writes and closes the file; loading opens, reads and
 * closes it before decoding. Each file step passes through CheckIo with its own location, so a
 * failure names the exact step.
 */
#include "records/config_record.h"

#include <cstring>
#include <type_traits>

#include "failure/runtime_error.h"
#include "file/file_ops.h"
#include "records/config_sites.h"

namespace verla {

// memcpy into and out of the record is only defined for a trivially copyable type.
static_assert(std::is_trivially_copyable_v<ConfigRecord>);

ConfigRecord gConfig{};

namespace {
constexpr const char* kConfigName = kConfigFileName;
}

void EncodeConfig(const ConfigRecord& record, std::uint8_t (&bytes)[kConfigRecordSize]) {
  std::memcpy(bytes, &record, kConfigRecordSize);
}

void DecodeConfig(const std::uint8_t (&bytes)[kConfigRecordSize], ConfigRecord& record) {
  std::memcpy(&record, bytes, kConfigRecordSize);
}

void WriteConfigFile(const ConfigRecord& record) {
  std::uint8_t bytes[kConfigRecordSize];
  EncodeConfig(record, bytes);
  file::File f;
  CheckIo(file::CreateReplacement(f, kConfigName, kConfigRecordSize), config::loc::kSaveConfigCreate);
  CheckIo(file::WriteRecord(f, bytes, kConfigRecordSize), config::loc::kSaveConfigWrite);
  CheckIo(file::Close(f), config::loc::kSaveConfigClose);
}

ConfigRecord ReadConfigFile(ConfigAccess access) {
  std::uint8_t bytes[kConfigRecordSize];
  file::File f;
  CheckIo(access == ConfigAccess::ReadOnly ? file::OpenRead(f, kConfigName) : file::OpenReadWrite(f, kConfigName),
          config::loc::kLoadConfigOpen);
  CheckIo(file::ReadRecord(f, bytes, kConfigRecordSize), config::loc::kLoadConfigRead);
  CheckIo(file::Close(f), config::loc::kLoadConfigClose);
  ConfigRecord record;
  DecodeConfig(bytes, record);
  return record;
}

void SaveConfig() { WriteConfigFile(gConfig); }

// gConfig is assigned only after the file has been opened, read and closed without error.
void LoadConfig() { gConfig = ReadConfigFile(); }

}  // namespace verla
