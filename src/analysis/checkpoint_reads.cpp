/*
 * Reads the few parts of a log that tell whether a scan can go on from a kept checkpoint. The
 * bytes at the log's start and those just before an offset are hashed, and a kept checkpoint holds
 * if hashing again at its offset gives the same two values. A backward search finds where the last
 * complete line ends. A failed or cut-short read makes each of these return false.
 */
#include "analysis/checkpoint_reads.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "file/block_read.h"

namespace verla::analysis {

namespace {

constexpr std::int64_t kHashBytes = static_cast<std::int64_t>(kCheckpointHashBytes);
// The last line is looked for this much at a time, from the log's end back.
constexpr std::size_t kBackStep = 64 * 1024;

// Bytes [from, to) of the log, all of them.
bool ReadWhole(const file::File& log, std::int64_t from, std::int64_t to, unsigned char* into) {
  std::size_t have = 0;
  const auto want = static_cast<std::size_t>(to - from);
  while (have < want) {
    std::size_t got = 0;
    if (file::ReadBlockAt(log, from + static_cast<std::int64_t>(have), into + have, want - have, got) != 0)
      return false;
    if (got == 0) return false;  // the file shrank meanwhile
    have += got;
  }
  return true;
}

bool HashOf(const file::File& log, std::int64_t from, std::int64_t to, std::uint64_t& hash) {
  // Fixed size, so callers must keep the range within kCheckpointHashBytes.
  unsigned char bytes[kCheckpointHashBytes];
  if (!ReadWhole(log, from, to, bytes)) return false;
  hash = CheckpointHash(bytes, static_cast<std::size_t>(to - from));
  return true;
}

}  // namespace

// Below kHashBytes both ranges are the same [0, offset). On false, `at` may be half filled.
bool ReadCheckpointHashes(const file::File& log, std::int64_t offset, LogCheckpoint& at) {
  return HashOf(log, 0, std::min(offset, kHashBytes), at.headHash) &&
         HashOf(log, std::max<std::int64_t>(0, offset - kHashBytes), offset, at.tailHash);
}

bool FindLastLineEnd(const file::File& log, std::int64_t from, std::int64_t size, std::int64_t& end) {
  auto block = std::make_unique<unsigned char[]>(kBackStep);
  for (std::int64_t to = size; to > from;) {
    const std::int64_t start = std::max(from, to - static_cast<std::int64_t>(kBackStep));
    if (!ReadWhole(log, start, to, block.get())) return false;
    for (std::int64_t i = to - start; i > 0; --i) {
      if (block[static_cast<std::size_t>(i - 1)] == '\r') {
        // Just past the CR: in "ab\r\ncd" read from 0, end is 3 and the LF stays beyond it.
        end = start + i;
        return true;
      }
    }
    to = start;
  }
  // No CR after `from` is still success, with nothing gained.
  end = from;
  return true;
}

bool CheckpointHolds(const file::File& log, const file::FileStamp& stamp, std::int64_t size,
                     const LogCheckpoint& kept) {
  if (kept.device != stamp.device || kept.inode != stamp.inode) return false;
  // Checked before hashing, so no read is asked for past `size`.
  if (kept.offset <= 0 || kept.offset > size) return false;
  LogCheckpoint now;
  return ReadCheckpointHashes(log, kept.offset, now) && now.headHash == kept.headHash && now.tailHash == kept.tailHash;
}

}  // namespace verla::analysis
