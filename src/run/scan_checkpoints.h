#pragma once
// The checkpoints of the board's logs (analysis/log_checkpoint.h), kept in
// one small file of the board's own beside VERLA.SYS: one record a log, by
// the name the settings give it. Only an unattended run keeps them; the file
// is read and replaced while the run holds the board's lock.
//
// On a board shared with its group (board_sharing.h) the file is the
// group's, as the lock file is: 0660, and one of a member's run is read.
//
// Nothing of it ever stops a run: a file that cannot be read, is not the
// board user's alone (or the group's), or does not parse (another version
// wrote it) is no checkpoint, and a checkpoint that cannot be written is not
// kept.
#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/log_checkpoint.h"
#include "records/activity_tallies.h"

namespace verla::run {

inline constexpr char kCheckpointFileName[] = ".verla.scan";

// The checkpoint kept for the log of this name, if any.
std::optional<analysis::LogCheckpoint> LoadCheckpoint(std::string_view logName);

// Keeps `made` as the checkpoint of the log of this name (nullopt: forgets
// it); the other logs' records stay as they were.
void KeepCheckpoint(std::string_view logName, const std::optional<analysis::LogCheckpoint>& made);

// How a scan treats the checkpoints: not at all (an interactive run), read
// on from the kept one, or from the first byte (--rescan), keeping the new.
enum class CheckpointUse { None, FromKept, Afresh };

// The counts of the log of this name (empty: standard input, which has no
// checkpoint) and its line count, as analysis::ScanLogNamed gives them,
// with its checkpoint used as asked. Whether one is kept for it now.
ActivityTallies ScanCheckpointed(std::string_view logName, CheckpointUse use, std::int64_t& lines,
                                 bool* kept = nullptr);

// After a backup: the checkpoint of a log no longer at its name, or of
// another file there now, is forgotten, so the next log starts afresh.
void ForgetCheckpointIfTakenAway(std::string_view logName);

}  // namespace verla::run
