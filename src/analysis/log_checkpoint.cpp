#include "analysis/log_checkpoint.h"

#include <cstddef>
#include <cstring>

#define XXH_INLINE_ALL  // the hash compiled in: no library to bind at start-up
#include <xxhash.h>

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

class Writer {
 public:
  void Bytes(const void* data, std::size_t n) { out_.append(static_cast<const char*>(data), n); }
  void Unsigned(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::string& Out() { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool Bytes(void* data, std::size_t n) {
    if (in_.size() - at_ < n) return false;
    std::memcpy(data, in_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool Unsigned(std::uint64_t& v, int bytes) {
    if (in_.size() - at_ < static_cast<std::size_t>(bytes)) return false;
    v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[at_ + static_cast<std::size_t>(i)])) << (8 * i);
    at_ += static_cast<std::size_t>(bytes);
    return true;
  }
  bool AtEnd() const { return at_ == in_.size(); }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

void PutCounters(Writer& w, const ActivityTallies& t, std::size_t from, std::size_t to) {
  const auto* p = reinterpret_cast<const unsigned char*>(&t);
  for (std::size_t at = from; at < to; at += 4) {
    std::uint32_t v;
    std::memcpy(&v, p + at, 4);
    w.Unsigned(v, 4);
  }
}

bool GetCounters(Reader& r, ActivityTallies& t, std::size_t from, std::size_t to) {
  auto* p = reinterpret_cast<unsigned char*>(&t);
  for (std::size_t at = from; at < to; at += 4) {
    std::uint64_t v;
    if (!r.Unsigned(v, 4)) return false;
    const auto word = static_cast<std::uint32_t>(v);
    std::memcpy(p + at, &word, 4);
  }
  return true;
}

void PutRecord(Writer& w, const NamedCheckpoint& log) {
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

bool GetRecord(Reader& r, NamedCheckpoint& log) {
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
  Writer w;
  w.Bytes(kMagic.data(), kMagic.size());
  w.Unsigned(kFormat, 4);
  w.Unsigned(programVersion.size(), 2);
  w.Bytes(programVersion.data(), programVersion.size());
  w.Unsigned(logs.size(), 4);
  for (const NamedCheckpoint& log : logs) PutRecord(w, log);
  const std::uint64_t sum = CheckpointHash(w.Out().data(), w.Out().size());
  w.Unsigned(sum, 8);
  return std::move(w.Out());
}

std::optional<std::vector<NamedCheckpoint>> DecodeCheckpoints(std::string_view bytes, std::string_view programVersion) {
  if (bytes.size() < kMagic.size() + 8 || bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  std::uint64_t sum = 0;
  Reader tail(bytes.substr(bytes.size() - 8));
  if (!tail.Unsigned(sum, 8) || sum != CheckpointHash(body.data(), body.size())) return std::nullopt;
  Reader r(body.substr(kMagic.size()));
  std::uint64_t format = 0, versionLength = 0, count = 0;
  if (!r.Unsigned(format, 4) || format != kFormat || !r.Unsigned(versionLength, 2)) return std::nullopt;
  // Two bytes, and at most kMostLogs: both fit a size_t on every processor.
  std::string version(static_cast<std::size_t>(versionLength), '\0');
  if (!r.Bytes(version.data(), static_cast<std::size_t>(versionLength)) || version != programVersion)
    return std::nullopt;
  if (!r.Unsigned(count, 4) || count > kMostLogs) return std::nullopt;
  std::vector<NamedCheckpoint> logs(static_cast<std::size_t>(count));
  for (NamedCheckpoint& log : logs)
    if (!GetRecord(r, log)) return std::nullopt;
  if (!r.AtEnd()) return std::nullopt;
  return logs;
}

}  // namespace verla::analysis
