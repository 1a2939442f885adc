/*
 * Moves the settings between gConfig and VERLA.SYS as a raw image of the record's bytes. Every
 * file step passes through CheckIo, which ends the run on an error, so a later step can rely on
 * the earlier ones.
 */
#include "run/config_record.h"

#include <cstring>
#include <type_traits>

#include "file/file_ops.h"
#include "run/failure.h"
#include "run/locations.h"

namespace verla {

static_assert(std::is_trivially_copyable_v<ConfigRecord>);

ConfigRecord gConfig{};

namespace {
constexpr const char* kConfigName = "VERLA.SYS";
}

void EncodeConfig(const ConfigRecord& record, std::uint8_t (&bytes)[kConfigRecordSize]) {
  // The record's memory layout is the file format: moving or resizing a field changes how existing
  // files are read.
  std::memcpy(bytes, &record, kConfigRecordSize);
}

void DecodeConfig(const std::uint8_t (&bytes)[kConfigRecordSize], ConfigRecord& record) {
  std::memcpy(&record, bytes, kConfigRecordSize);
}

void SaveConfig() {
  std::uint8_t bytes[kConfigRecordSize];
  EncodeConfig(gConfig, bytes);
  file::File f;
  run::CheckIo(file::Create(f, kConfigName), run::loc::kSaveConfigCreate);
  run::CheckIo(file::WriteRecord(f, bytes, kConfigRecordSize), run::loc::kSaveConfigWrite);
  run::CheckIo(file::Close(f), run::loc::kSaveConfigClose);
}

void LoadConfig() {
  std::uint8_t bytes[kConfigRecordSize];
  file::File f;
  run::CheckIo(file::OpenReadWrite(f, kConfigName), run::loc::kLoadConfigOpen);
  run::CheckIo(file::ReadRecord(f, bytes, kConfigRecordSize), run::loc::kLoadConfigRead);
  run::CheckIo(file::Close(f), run::loc::kLoadConfigClose);
  // Decoded last, so a failed load leaves gConfig untouched.
  DecodeConfig(bytes, gConfig);
}

}  // namespace verla
