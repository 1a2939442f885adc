#include "analysis/log_checkpoint.h"

#include <cstddef>
#include <cstring>

#define XXH_INLINE_ALL  // the hash compiled in: no library to bind at start-up
#include <xxhash.h>

#include "analysis/kept_bytes.h"

namespace verla::analysis {

namespace {

constexpr std::string_view kMagic = "verla scan checkpoint\n";
constexpr std::uint32_t kFormat = 1;
// More logs than any board has nodes: a file that claims more is not ours.
constexpr std::uint32_t kMostLogs = 4096;

// The counters fill the record but for the two period texts.
constexpr std::size_t kCountersBefore = offsetof(ActivityTallies, PeriodStart);
constexpr std::size_t kCountersAfter = offsetof(ActivityTallies, DoorUseTable);
static_assert(kCountersBefore % 4 == 0 && kCountersAfter % 4 == 0);
static_assert(offsetof(ActivityTallies, PeriodEnd) == kCountersBefore + sizeof(CountedString<8>));

void PutCounters(ByteWriter& w, const ActivityTallies& t, std::size_t from, std::size_t to) {
  const auto* p = reinterpret_cast<const unsigned char*>(&t);
  for (std::size_t at = from; at < to; at += 4) {
    std::uint32_t v;
    std::memcpy(&v, p + at, 4);
    w.Unsigned(v, 4);
  }
}

bool GetCounters(ByteReader& r, ActivityTallies& t, std::size_t from, std::size_t to) {
  auto* p = reinterpret_cast<unsigned char*>(&t);
  for (std::size_t at = from; at < to; at += 4) {
    std::uint64_t v;
    if (!r.Unsigned(v, 4)) return false;
    const auto word = static_cast<std::uint32_t>(v);
    std::memcpy(p + at, &word, 4);
  }
  return true;
}

void PutRecord(ByteWriter& w, const NamedCheckpoint& log) {
  const LogCheckpoint& c = log.at;
  w.Unsigned(log.logName.size(), 2);
  w.Bytes(log.logName.data(), log.logName.size());
  w.Unsigned(c.device, 8);
  w.Unsigned(c.inode, 8);
  w.Unsigned(static_cast<std::uint64_t>(c.offset), 8);
  w.Unsigned(c.headHash, 8);
  w.Unsigned(c.tailHash, 8);
  w.Unsigned(c.periodStartTaken ? 1 : 0, 1);
  w.Unsigned(static_cast<std::uint64_t>(c.lines), 8);
  PutCounters(w, c.tallies, 0, kCountersBefore);
  // Both period texts whole: bytes past a text's length are part of what a
  // later, shorter date leaves behind.
  w.Bytes(&c.tallies.PeriodStart, sizeof c.tallies.PeriodStart);
  w.Bytes(&c.tallies.PeriodEnd, sizeof c.tallies.PeriodEnd);
  PutCounters(w, c.tallies, kCountersAfter, sizeof(ActivityTallies));
}

bool GetRecord(ByteReader& r, NamedCheckpoint& log) {
  LogCheckpoint& c = log.at;
  std::uint64_t nameLength = 0, offset = 0, flag = 0, lines = 0;
  if (!r.Unsigned(nameLength, 2)) return false;
  // Two bytes: the length fits a size_t on every processor.
  log.logName.resize(static_cast<std::size_t>(nameLength));
  if (!r.Bytes(log.logName.data(), static_cast<std::size_t>(nameLength))) return false;
  if (!r.Unsigned(c.device, 8) || !r.Unsigned(c.inode, 8) || !r.Unsigned(offset, 8) || !r.Unsigned(c.headHash, 8) ||
      !r.Unsigned(c.tailHash, 8) || !r.Unsigned(flag, 1) || !r.Unsigned(lines, 8))
    return false;
  if (flag > 1 || offset > INT64_MAX || lines > INT64_MAX) return false;
  c.offset = static_cast<std::int64_t>(offset);
  c.periodStartTaken = flag == 1;
  c.lines = static_cast<std::int64_t>(lines);
  if (!GetCounters(r, c.tallies, 0, kCountersBefore)) return false;
  if (!r.Bytes(&c.tallies.PeriodStart, sizeof c.tallies.PeriodStart) ||
      !r.Bytes(&c.tallies.PeriodEnd, sizeof c.tallies.PeriodEnd))
    return false;
  // A scan writes no date longer than the texts hold.
  if (c.tallies.PeriodStart.length > 8 || c.tallies.PeriodEnd.length > 8) return false;
  return GetCounters(r, c.tallies, kCountersAfter, sizeof(ActivityTallies));
}

}  // namespace

std::uint64_t CheckpointHash(const void* data, std::size_t size) { return XXH3_64bits(data, size); }

std::string EncodeCheckpoints(std::string_view programVersion, const std::vector<NamedCheckpoint>& logs) {
  ByteWriter w;
  w.Unsigned(logs.size(), 4);
  for (const NamedCheckpoint& log : logs) PutRecord(w, log);
  return FramedBytes(kMagic, kFormat, programVersion, w.Out());
}

std::optional<std::vector<NamedCheckpoint>> DecodeCheckpoints(std::string_view bytes, std::string_view programVersion) {
  const std::optional<std::string_view> body = FramedBody(bytes, kMagic, kFormat, programVersion);
  if (!body) return std::nullopt;
  ByteReader r(*body);
  std::uint64_t count = 0;
  // At most kMostLogs: the count fits a size_t on every processor.
  if (!r.Unsigned(count, 4) || count > kMostLogs) return std::nullopt;
  std::vector<NamedCheckpoint> logs(static_cast<std::size_t>(count));
  for (NamedCheckpoint& log : logs)
    if (!GetRecord(r, log)) return std::nullopt;
  if (!r.AtEnd()) return std::nullopt;
  return logs;
}

}  // namespace verla::analysis
