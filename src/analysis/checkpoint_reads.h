#pragma once
// The reads of a log that a checkpoint needs besides the scan: the hashes
// it keeps and the end of the log's last complete line. Each is a block read
// of the file layer; one that fails gives false, and the scan then goes on
// without the checkpoint (it is only a shortcut).
#include <cstdint>

#include "analysis/log_checkpoint.h"
#include "file/file_ops.h"

namespace verla::analysis {

// The hashes of a checkpoint at `offset` (see LogCheckpoint) into `at`.
bool ReadCheckpointHashes(const file::File& log, std::int64_t offset, LogCheckpoint& at);

// Just behind the last CR in bytes [from, size) of the log, or from when
// they hold none.
bool FindLastLineEnd(const file::File& log, std::int64_t from, std::int64_t size, std::int64_t& end);

// Whether the kept checkpoint is one of this very file (stamp and size as
// the scan found them), no longer than it, with the same bytes where the
// hashes were taken.
bool CheckpointHolds(const file::File& log, const file::FileStamp& stamp, std::int64_t size, const LogCheckpoint& kept);

}  // namespace verla::analysis
