#include "run/scan_checkpoints.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/scanner.h"
#include "file/file_ops.h"
#include "run/board_sharing.h"

#ifndef VERLA_VERSION
#define VERLA_VERSION "unknown"
#endif

namespace verla::run {

namespace {

// A file this large is no file of checkpoints.
constexpr std::size_t kLargestFile = 1024 * 1024;

// On a board shared with its group the file is the group's, as the lock
// is: whichever member's run made it, the next member's reads and replaces
// it. nullopt on any other board.
std::optional<file::GroupShare> BoardShare() {
  struct stat board;
  if (stat(".", &board) != 0 || !SharedWithGroup(board)) return std::nullopt;
  return file::GroupShare{board.st_gid, [board](uid_t owner) { return TrustedLockOwner(board, owner); }};
}

// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes() {
  file::File f;
  const std::optional<file::GroupShare> share = BoardShare();
  if (file::OpenOwnRead(f, kCheckpointFileName, share ? &*share : nullptr) != 0) return {};
  std::string bytes;
  char block[16 * 1024];
  for (;;) {
    std::size_t got = 0;
    if (file::ReadBlock(f, block, sizeof block, got) != 0) return {};
    if (got == 0) break;
    bytes.append(block, got);
    if (bytes.size() > kLargestFile) return {};
  }
  if (file::Close(f) != 0) return {};
  return bytes;
}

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
  file::File f;
  const std::optional<file::GroupShare> share = BoardShare();
  if (file::CreateOwnReplacement(f, kCheckpointFileName, share ? &*share : nullptr) != 0) return;
  std::size_t put = 0;
  if (file::WriteBlock(f, bytes.data(), bytes.size(), put) != 0 || put != bytes.size()) {
    file::Abandon(f);
    return;
  }
  // A failed close leaves the old file at the name: its checkpoints still
  // hold for what they describe, or are found not to.
  (void)file::Close(f);
}

ActivityTallies ScanCheckpointed(std::string_view logName, CheckpointUse use, std::int64_t& lines, bool* kept) {
  if (kept != nullptr) *kept = false;
  if (logName.empty() || use == CheckpointUse::None) return analysis::ScanLogNamed(logName, &lines);
  const std::optional<analysis::LogCheckpoint> before =
      use == CheckpointUse::FromKept ? LoadCheckpoint(logName) : std::nullopt;
  analysis::ScanResume resume;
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
  if (file::StatName(logName, stamp) != 0 || stamp.device != kept->device || stamp.inode != kept->inode)
    KeepCheckpoint(logName, std::nullopt);
}

}  // namespace verla::run
