/*
 * Keeps one checkpoint per log name, so that a scan can read on from where an earlier one stopped.
 * ScanCheckpointed looks up the log's record, passes it to the scanner and stores the checkpoint
 * the scanner made. LoadCheckpoint and KeepCheckpoint share no state in memory: each reads and
 * decodes the file anew, and a change replaces the file as a whole.
 */
#include "run/scan_checkpoints.h"

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/scanner.h"
#include "file/file_ops.h"
#include "run/kept_files.h"

#ifndef VERLA_VERSION
#define VERLA_VERSION "unknown"
#endif

namespace verla::run {

namespace {

// A file this large is no file of checkpoints.
constexpr std::size_t kLargestFile = 1024 * 1024;

// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes() { return ReadKeptFile(kCheckpointFileName, kLargestFile); }

// Bytes that do not decode count as an empty list, so the next checkpoint made replaces such a
// file with a single record.
std::vector<analysis::NamedCheckpoint> Decoded(std::string_view bytes) {
  return analysis::DecodeCheckpoints(bytes, VERLA_VERSION).value_or(std::vector<analysis::NamedCheckpoint>{});
}

}  // namespace

std::optional<analysis::LogCheckpoint> LoadCheckpoint(std::string_view logName) {
  for (analysis::NamedCheckpoint& log : Decoded(ReadFileBytes()))
    if (log.logName == logName) return log.at;
  return std::nullopt;
}

void KeepCheckpoint(std::string_view logName, const std::optional<analysis::LogCheckpoint>& made) {
  const std::string before = ReadFileBytes();
  std::vector<analysis::NamedCheckpoint> logs = Decoded(before);
  auto it = std::find_if(logs.begin(), logs.end(),
                         [&](const analysis::NamedCheckpoint& log) { return log.logName == logName; });
  if (it == logs.end() && !made) return;  // nothing kept, nothing to forget
  if (it == logs.end()) {
    logs.push_back({std::string(logName), *made});
  } else if (made) {
    it->at = *made;
  } else {
    logs.erase(it);
  }
  const std::string bytes = analysis::EncodeCheckpoints(VERLA_VERSION, logs);
  if (bytes == before) return;  // a log that has not grown: the file stands
  ReplaceKeptFile(kCheckpointFileName, bytes);
}

ActivityTallies ScanCheckpointed(std::string_view logName, CheckpointUse use, std::int64_t& lines, bool* kept) {
  if (kept != nullptr) *kept = false;
  // No resume is passed here, so the checkpoint file is neither read nor written.
  if (logName.empty() || use == CheckpointUse::None) return analysis::ScanLogNamed(logName, &lines);
  const std::optional<analysis::LogCheckpoint> before =
      use == CheckpointUse::FromKept ? LoadCheckpoint(logName) : std::nullopt;
  analysis::ScanResume resume;
  // Points into `before`, which therefore has to outlive the scan; null makes the scanner start at
  // the first byte.
  resume.kept = before ? &*before : nullptr;
  const ActivityTallies counts = analysis::ScanLogNamed(logName, &lines, &resume);
  // Without a checkpoint before or after (and none passed over) the file
  // has nothing to change.
  if (before || resume.made || use == CheckpointUse::Afresh) KeepCheckpoint(logName, resume.made);
  if (kept != nullptr) *kept = resume.made.has_value();
  return counts;
}

void ForgetCheckpointIfTakenAway(std::string_view logName) {
  if (logName.empty()) return;
  const std::optional<analysis::LogCheckpoint> kept = LoadCheckpoint(logName);
  if (!kept) return;
  file::FileStamp stamp;
  // A log that only grew keeps its device and inode, and so its checkpoint. The stamp is compared
  // only after StatName has succeeded.
  if (file::StatName(logName, stamp) != 0 || stamp.device != kept->device || stamp.inode != kept->inode)
    KeepCheckpoint(logName, std::nullopt);
}

}  // namespace verla::run
