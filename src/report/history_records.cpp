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
constexpr std::uint32_t kFormat = 2;
constexpr std::int64_t kHashBytes = static_cast<std::int64_t>(analysis::kCheckpointHashBytes);
// More than any drive's backups, days or comparisons: a file that claims
// more is not ours.
constexpr std::uint64_t kMostRecords = 1 << 20, kMostDays = 1 << 24, kMostCompared = 1 << 20;
// The fewest bytes each takes: a record of an empty name with no count and
// no comparison, a day, a comparison with an empty name.
constexpr std::size_t kLeastRecordBytes = 2 + 5 * 8 + 1 + 4, kDayBytes = 8 * 8, kLeastComparedBytes = 2 + 1;

// A day kept as day + 1: a resume point's days may begin with day -1.
void PutDay(ByteWriter& w, const DayCount& d) {
  for (const std::int64_t v : {d.day + 1, d.calls, d.minutes, d.uploads, d.downloads, d.newUsers, d.messages, d.lines})
    w.Unsigned(static_cast<std::uint64_t>(v), 8);
}

bool GetDay(ByteReader& r, DayCount& d) {
  for (std::int64_t* v : {&d.day, &d.calls, &d.minutes, &d.uploads, &d.downloads, &d.newUsers, &d.messages, &d.lines})
    if (!r.Count(*v)) return false;
  d.day -= 1;
  return true;
}

void PutDays(ByteWriter& w, const std::vector<DayCount>& days) {
  w.Unsigned(days.size(), 4);
  for (const DayCount& d : days) PutDay(w, d);
}

// Days of at least `least` (-1 or 0).
bool GetDays(ByteReader& r, std::vector<DayCount>& days, std::int64_t least) {
  std::uint64_t count = 0;
  if (!r.ItemCount(count, 4, kDayBytes) || count > kMostDays) return false;
  days.resize(static_cast<std::size_t>(count));
  for (DayCount& d : days)
    if (!GetDay(r, d) || d.day < least) return false;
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
    PutDays(w, r.counted->days);
    w.Unsigned(r.resume ? 1 : 0, 1);
    if (r.resume) {
      w.Unsigned(static_cast<std::uint64_t>(r.resume->offset), 8);
      w.Unsigned(r.resume->headHash, 8);
      w.Unsigned(r.resume->tailHash, 8);
      PutDays(w, r.resume->days);
    }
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
    if (!r.Count(counted.undatedLines) || !GetDays(r, counted.days, 0) || !r.Unsigned(flag, 1) || flag > 1)
      return false;
    if (flag == 1) {
      ResumePoint& resume = record.resume.emplace();
      if (!r.Count(resume.offset) || resume.offset > record.size || !r.Unsigned(resume.headHash, 8) ||
          !r.Unsigned(resume.tailHash, 8) || !GetDays(r, resume.days, -1))
        return false;
    }
  }
  if (!r.ItemCount(count, 4, kLeastComparedBytes) || count > kMostCompared) return false;
  record.compared.resize(static_cast<std::size_t>(count));
  for (BackupRecord::Compared& c : record.compared) {
    if (!r.Text(c.with) || !r.Unsigned(flag, 1) || flag > 1) return false;
    c.heldWhole = flag == 1;
  }
  return true;
}

// Bytes [from, to) of a file, read at once, so that the hashes of the
// stretches within them need no read of their own.
struct Stretch {
  std::int64_t from = 0;
  std::string bytes;
  bool Holds(std::int64_t a, std::int64_t b) const {
    return a >= from && b <= from + static_cast<std::int64_t>(bytes.size());
  }
  std::uint64_t Hash(std::int64_t a, std::int64_t b) const {
    return analysis::CheckpointHash(bytes.data() + (a - from), static_cast<std::size_t>(b - a));
  }
};

// All of them; false where a read fails (error set) or comes short (the
// file is shorter now).
bool ReadStretch(const counting::Source& source, std::int64_t from, std::int64_t to, Stretch& into, int& error) {
  into.from = from;
  into.bytes.resize(static_cast<std::size_t>(to - from));
  std::size_t got = 0;
  error = source.ReadFully(from, into.bytes.data(), into.bytes.size(), got);
  return error == 0 && got == into.bytes.size();
}

// The hash of the bytes [from, to), from the stretch that holds them or
// read; false where the read fails or comes short.
bool HashOf(const counting::Source& source, const Stretch& near, std::int64_t from, std::int64_t to,
            std::uint64_t& hash, int& error) {
  if (near.Holds(from, to)) {
    hash = near.Hash(from, to);
    return true;
  }
  Stretch read;
  if (!ReadStretch(source, from, to, read, error)) return false;
  hash = read.Hash(from, to);
  return true;
}

// Whether the bytes before the resume point are as they were.
bool ResumeHolds(const counting::Source& source, std::string_view probe, const Stretch& near, const ResumePoint& resume,
                 int& error) {
  const std::int64_t at = resume.offset;
  if (at <= 0 || at > source.size) return false;
  std::uint64_t tail = 0;
  return analysis::CheckpointHash(probe.data(), static_cast<std::size_t>(std::min(at, kHashBytes))) ==
             resume.headHash &&
         HashOf(source, near, std::max<std::int64_t>(0, at - kHashBytes), at, tail, error) && tail == resume.tailHash;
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
    if (!out.days.empty() && out.days.back().day == c.day)
      out.days.back() += c;
    else
      out.days.push_back(c);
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

std::vector<DayCount> CompactDays(const std::vector<DayCount>& counted) {
  if (std::any_of(counted.begin(), counted.end(), [](const DayCount& c) { return c.day >= 0; }))
    return ResolvedDays(counted).days;
  if (counted.empty()) return {};
  DayCount all{-1, 0, 0, 0, 0, 0, 0, 0};
  for (const DayCount& c : counted) all += c;
  return {all};
}

int MatchRecord(const counting::Source& source, const file::FileStamp& stamp, std::string_view probe,
                const BackupRecord* record, RecordMatch& match) {
  match = {};
  const std::int64_t size = source.size;
  if (static_cast<std::int64_t>(probe.size()) != std::min(size, kHashBytes)) return 0;  // cut short meanwhile
  match.headHash = analysis::CheckpointHash(probe.data(), probe.size());
  Stretch last;
  int error = 0;
  if (!ReadStretch(source, std::max<std::int64_t>(0, size - kHashBytes), size, last, error)) return error;
  match.tailHash = last.Hash(last.from, size);
  if (record == nullptr || record->device != stamp.device || record->inode != stamp.inode || record->size > size)
    return 0;
  const ResumePoint* resume = record->counted && record->resume ? &*record->resume : nullptr;
  if (record->size == size) {
    match.unchanged = record->headHash == match.headHash && record->tailHash == match.tailHash;
    match.frontKept = match.unchanged;
    // Its last line changed: the lines before it are as they were.
    if (!match.unchanged && resume != nullptr && ResumeHolds(source, probe, last, *resume, error))
      match.resumeFrom = resume;
  } else {
    // Grown: its bytes where the record's hashes were taken, the last 8 KiB
    // as it was in one read (the resume point's 4 KiB among them).
    Stretch before;
    if (!ReadStretch(source, std::max<std::int64_t>(0, record->size - 2 * kHashBytes), record->size, before, error))
      return error;
    const auto headBytes = static_cast<std::size_t>(std::min(record->size, kHashBytes));
    match.frontKept =
        analysis::CheckpointHash(probe.data(), headBytes) == record->headHash &&
        before.Hash(std::max<std::int64_t>(0, record->size - kHashBytes), record->size) == record->tailHash;
    if (resume != nullptr && ResumeHolds(source, probe, before, *resume, error)) match.resumeFrom = resume;
  }
  if (error != 0) return error;
  if (match.frontKept || match.resumeFrom != nullptr) match.before = record;
  return 0;
}

int FindLineEnd(const counting::Source& source, std::string_view probe, RecordMatch& match) {
  // The last 8 KiB in one read: the end of the last complete line with the
  // 4 KiB before it.
  const std::int64_t size = source.size;
  if (static_cast<std::int64_t>(probe.size()) != std::min(size, kHashBytes)) return 0;  // cut short meanwhile
  Stretch last;
  int error = 0;
  if (!ReadStretch(source, std::max<std::int64_t>(0, size - 2 * kHashBytes), size, last, error)) return error;
  const std::int64_t lowest = std::max<std::int64_t>(1, last.from == 0 ? 0 : last.from + kHashBytes);
  for (std::int64_t end = size; end >= lowest; --end) {
    if (last.bytes[static_cast<std::size_t>(end - 1 - last.from)] != '\r') continue;
    match.lineEnd.offset = end;
    match.lineEnd.headHash =
        analysis::CheckpointHash(probe.data(), static_cast<std::size_t>(std::min(end, kHashBytes)));
    match.lineEnd.tailHash = last.Hash(std::max<std::int64_t>(0, end - kHashBytes), end);
    break;
  }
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
  return HashOf(source, {}, 0, std::min(size, kHashBytes), head, error) && head == match.headHash;
}

}  // namespace verla::report
