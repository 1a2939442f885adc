#include "report/history_records.h"

#include <algorithm>
#include <memory>

#include "analysis/kept_bytes.h"
#include "analysis/log_checkpoint.h"

namespace verla::report {

namespace {

using analysis::ByteReader;
using analysis::ByteWriter;
using counting::DayCount;

constexpr std::string_view kMagic = "verla history records\n";
constexpr std::uint32_t kFormat = 1;
constexpr std::int64_t kHashBytes = static_cast<std::int64_t>(analysis::kCheckpointHashBytes);
// More than any drive's backups, days or comparisons: a file that claims
// more is not ours.
constexpr std::uint64_t kMostRecords = 1 << 20, kMostDays = 1 << 24, kMostCompared = 1 << 20;
// The fewest bytes each takes: a record of an empty name with no count and
// no comparison, a day, a comparison with an empty name.
constexpr std::size_t kLeastRecordBytes = 2 + 5 * 8 + 1 + 4, kDayBytes = 8 * 8, kLeastComparedBytes = 2 + 1;

void PutDay(ByteWriter& w, const DayCount& d) {
  for (const std::int64_t v : {d.day, d.calls, d.minutes, d.uploads, d.downloads, d.newUsers, d.messages, d.lines})
    w.Unsigned(static_cast<std::uint64_t>(v), 8);
}

bool GetDay(ByteReader& r, DayCount& d) {
  for (std::int64_t* v : {&d.day, &d.calls, &d.minutes, &d.uploads, &d.downloads, &d.newUsers, &d.messages, &d.lines})
    if (!r.Count(*v)) return false;
  return true;
}

void PutRecord(ByteWriter& w, const BackupRecord& r) {
  w.Text(r.name);
  w.Unsigned(r.device, 8);
  w.Unsigned(r.inode, 8);
  w.Unsigned(static_cast<std::uint64_t>(r.size), 8);
  w.Unsigned(r.headHash, 8);
  w.Unsigned(r.tailHash, 8);
  w.Unsigned(r.counted ? 1 : 0, 1);
  if (r.counted) {
    w.Unsigned(static_cast<std::uint64_t>(r.counted->undatedLines), 8);
    w.Unsigned(r.counted->days.size(), 4);
    for (const DayCount& d : r.counted->days) PutDay(w, d);
  }
  w.Unsigned(r.compared.size(), 4);
  for (const BackupRecord::Compared& c : r.compared) {
    w.Text(c.with);
    w.Unsigned(c.heldWhole ? 1 : 0, 1);
  }
}

bool GetRecord(ByteReader& r, BackupRecord& record) {
  std::uint64_t flag = 0, count = 0;
  if (!r.Text(record.name) || !r.Unsigned(record.device, 8) || !r.Unsigned(record.inode, 8) || !r.Count(record.size) ||
      !r.Unsigned(record.headHash, 8) || !r.Unsigned(record.tailHash, 8) || !r.Unsigned(flag, 1) || flag > 1)
    return false;
  if (flag == 1) {
    FileDays& counted = record.counted.emplace();
    if (!r.Count(counted.undatedLines) || !r.ItemCount(count, 4, kDayBytes) || count > kMostDays) return false;
    counted.days.resize(static_cast<std::size_t>(count));
    for (DayCount& d : counted.days)
      if (!GetDay(r, d) || d.day < 0) return false;
  }
  if (!r.ItemCount(count, 4, kLeastComparedBytes) || count > kMostCompared) return false;
  record.compared.resize(static_cast<std::size_t>(count));
  for (BackupRecord::Compared& c : record.compared) {
    if (!r.Text(c.with) || !r.Unsigned(flag, 1) || flag > 1) return false;
    c.heldWhole = flag == 1;
  }
  return true;
}

// Bytes [from, to) of the file, all of them, hashed; false where a read
// fails (error set) or comes short (the file is shorter now).
bool HashOf(const counting::Source& source, std::int64_t from, std::int64_t to, std::uint64_t& hash, int& error) {
  unsigned char bytes[analysis::kCheckpointHashBytes];
  const auto want = static_cast<std::size_t>(to - from);
  std::size_t got = 0;
  error = source.ReadFully(from, reinterpret_cast<char*>(bytes), want, got);
  if (error != 0 || got != want) return false;
  hash = analysis::CheckpointHash(bytes, want);
  return true;
}

}  // namespace

FileDays ResolvedDays(const std::vector<DayCount>& counted) {
  FileDays out;
  std::int64_t firstDay = -1;
  for (const DayCount& c : counted)
    if (firstDay < 0) firstDay = c.day;
  if (firstDay < 0) {
    for (const DayCount& c : counted) out.undatedLines += c.lines;
    return out;
  }
  std::int64_t dayBefore = firstDay;
  for (DayCount c : counted) {
    if (c.day < 0) c.day = dayBefore;
    dayBefore = c.day;
    if (!out.days.empty() && out.days.back().day == c.day) {
      DayCount& d = out.days.back();
      d.calls += c.calls;
      d.minutes += c.minutes;
      d.uploads += c.uploads;
      d.downloads += c.downloads;
      d.newUsers += c.newUsers;
      d.messages += c.messages;
      d.lines += c.lines;
    } else {
      out.days.push_back(c);
    }
  }
  return out;
}

std::string EncodeHistoryRecords(std::string_view programVersion, const std::vector<BackupRecord>& records) {
  ByteWriter w;
  w.Unsigned(records.size(), 4);
  for (const BackupRecord& r : records) PutRecord(w, r);
  return analysis::FramedBytes(kMagic, kFormat, programVersion, w.Out());
}

std::optional<std::vector<BackupRecord>> DecodeHistoryRecords(std::string_view bytes, std::string_view programVersion) {
  const std::optional<std::string_view> body = analysis::FramedBody(bytes, kMagic, kFormat, programVersion);
  if (!body) return std::nullopt;
  ByteReader r(*body);
  std::uint64_t count = 0;
  if (!r.ItemCount(count, 4, kLeastRecordBytes) || count > kMostRecords) return std::nullopt;
  std::vector<BackupRecord> records(static_cast<std::size_t>(count));
  for (BackupRecord& record : records)
    if (!GetRecord(r, record)) return std::nullopt;
  if (!r.AtEnd()) return std::nullopt;
  return records;
}

int MatchRecord(const counting::Source& source, const file::FileStamp& stamp, std::string_view probe,
                const BackupRecord* record, RecordMatch& match) {
  match = {};
  const std::int64_t size = source.size;
  if (static_cast<std::int64_t>(probe.size()) != std::min(size, kHashBytes)) return 0;  // cut short meanwhile
  match.headHash = analysis::CheckpointHash(probe.data(), probe.size());
  int error = 0;
  if (!HashOf(source, std::max<std::int64_t>(0, size - kHashBytes), size, match.tailHash, error)) return error;
  if (record == nullptr || record->device != stamp.device || record->inode != stamp.inode || record->size > size)
    return 0;
  if (record->size == size) {
    match.unchanged = record->headHash == match.headHash && record->tailHash == match.tailHash;
    match.frontKept = match.unchanged;
  } else {
    // Grown: its bytes where the record's hashes were taken.
    std::uint64_t head = 0, tail = 0;
    const auto headBytes = static_cast<std::size_t>(std::min(record->size, kHashBytes));
    head = analysis::CheckpointHash(probe.data(), headBytes);
    if (!HashOf(source, std::max<std::int64_t>(0, record->size - kHashBytes), record->size, tail, error)) return error;
    match.frontKept = head == record->headHash && tail == record->tailHash;
  }
  if (match.frontKept) match.before = record;
  return 0;
}

bool StillAsMatched(const counting::Source& source, const RecordMatch& match) {
  const std::int64_t size = source.size;
  const std::int64_t from = std::max<std::int64_t>(0, size - kHashBytes);
  // One byte more than the tail: there must be none.
  auto bytes = std::make_unique<char[]>(analysis::kCheckpointHashBytes + 1);
  std::size_t got = 0;
  if (source.ReadFully(from, bytes.get(), static_cast<std::size_t>(size - from) + 1, got) != 0 ||
      got != static_cast<std::size_t>(size - from))
    return false;
  if (analysis::CheckpointHash(bytes.get(), got) != match.tailHash) return false;
  std::uint64_t head = 0;
  int error = 0;
  return HashOf(source, 0, std::min(size, kHashBytes), head, error) && head == match.headHash;
}

}  // namespace verla::report
