#pragma once
// Where the scan of a log stood after its last complete line, so that the
// next scan of the same log, grown only at its end, reads only what is new.
//
// A checkpoint names the log by its device and inode, and holds the offset
// just behind the CR of its last complete line, hashes of the log's first
// and of its last kCheckpointHashBytes before that offset, and the counts of
// every line before it: the tallies (the period texts byte for byte), the
// period flag and the line count. A later scan takes it up only for the same
// file, at least as long, with the same two hashes; anything else is a scan
// from the first byte. A log rewritten in its middle, no shorter, with its
// first and last 4 KiB unchanged, is the one change it cannot see.
//
// The codec keeps the checkpoints of several logs (one a log, by its name)
// in one small file: a fixed head with the program's version, the records,
// and a hash of all of them. A text that does not parse gives nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/activity_tallies.h"

namespace verla::analysis {

inline constexpr std::size_t kCheckpointHashBytes = 4096;

struct LogCheckpoint {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t offset = 0;     // just behind the CR of the last line counted
  std::uint64_t headHash = 0;  // of the bytes [0, min(offset, 4 KiB))
  std::uint64_t tailHash = 0;  // of the bytes [max(0, offset - 4 KiB), offset)
  ActivityTallies tallies{};   // the counts of the lines before offset
  bool periodStartTaken = false;
  std::int64_t lines = 0;
};

// The checkpoint of the log known by this name (as the settings name it).
struct NamedCheckpoint {
  std::string logName;
  LogCheckpoint at;
};

// The 64-bit hash the checkpoints keep of a stretch of bytes.
std::uint64_t CheckpointHash(const void* data, std::size_t size);

// The file's bytes, for a program of this version.
std::string EncodeCheckpoints(std::string_view programVersion, const std::vector<NamedCheckpoint>& logs);
// nullopt for anything but what EncodeCheckpoints wrote for this version.
std::optional<std::vector<NamedCheckpoint>> DecodeCheckpoints(std::string_view bytes, std::string_view programVersion);

// What a scan is given and gives back: the checkpoint of an earlier scan of
// this log (nullptr: none) and, after a scan of a regular file that counted
// a complete line, where it stands now.
struct ScanResume {
  const LogCheckpoint* kept = nullptr;
  std::optional<LogCheckpoint> made;
  bool resumed = false;  // the kept checkpoint was taken up
};

}  // namespace verla::analysis
