#include "run/kept_history.h"

#include "run/kept_files.h"

#ifndef VERLA_VERSION
#define VERLA_VERSION "unknown"
#endif

namespace verla::run {

namespace {

// A file this large is no file of records: a year of daily backups takes
// some tens of KiB.
constexpr std::size_t kLargestFile = 16 * 1024 * 1024;

}  // namespace

KeptHistory LoadHistoryRecords() {
  KeptHistory kept;
  kept.bytes = ReadKeptFile(kHistoryRecordsFileName, kLargestFile);
  if (auto records = report::DecodeHistoryRecords(kept.bytes, VERLA_VERSION)) kept.records = std::move(*records);
  return kept;
}

void KeepHistoryRecords(const std::vector<report::BackupRecord>& records, const KeptHistory& before) {
  // Nothing changed (the most common night): the file stands, and is not
  // even encoded to be compared.
  if (!before.bytes.empty() && records == before.records) return;
  const std::string bytes = report::EncodeHistoryRecords(VERLA_VERSION, records);
  if (bytes == before.bytes) return;
  ReplaceKeptFile(kHistoryRecordsFileName, bytes);
}

}  // namespace verla::run
