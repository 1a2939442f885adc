#pragma once
// The history's records (report/history_records.h), kept in one small file
// of the board's own beside VERLA.SYS (run/kept_files.h) by an unattended
// run with --history, so that the next one reads again only the backups
// that changed. A file that cannot be read or does not parse (another
// version wrote it) is no record: every backup is read, and the file is
// made anew. --rescan reads every backup and keeps what it found.
#include <string>
#include <vector>

#include "report/history_records.h"

namespace verla::run {

inline constexpr char kHistoryRecordsFileName[] = ".verla.history";

// The records kept, and the file's bytes they come from (empty: none).
struct KeptHistory {
  std::string bytes;
  std::vector<report::BackupRecord> records;
};
KeptHistory LoadHistoryRecords();

// Keeps these records in place of those loaded before; a file that would
// not change is left alone.
void KeepHistoryRecords(const std::vector<report::BackupRecord>& records, const KeptHistory& before);

}  // namespace verla::run
