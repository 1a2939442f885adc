#pragma once
// The checkpoints of the board's logs (analysis/log_checkpoint.h), kept in
// one small file of the board's own beside VERLA.SYS: one record a log, by
// the name the settings give it. Only an unattended run keeps them; the file
// is read and replaced while the run holds the board's lock.
//
// Nothing of it ever stops a run: a file that cannot be read, is not the
// board user's alone, or does not parse (another version wrote it) is no
// checkpoint, and a checkpoint that cannot be written is not kept.
#include <optional>
#include <string_view>

#include "analysis/log_checkpoint.h"

namespace verla::run {

inline constexpr char kCheckpointFileName[] = ".verla.scan";

// The checkpoint kept for the log of this name, if any.
std::optional<analysis::LogCheckpoint> LoadCheckpoint(std::string_view logName);

// Keeps `made` as the checkpoint of the log of this name (nullopt: forgets
// it); the other logs' records stay as they were.
void KeepCheckpoint(std::string_view logName, const std::optional<analysis::LogCheckpoint>& made);

}  // namespace verla::run
