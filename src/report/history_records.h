#pragma once
// The records the history keeps of the files it read, so that a backup
// unchanged since the last run is not read again: one record a file, by the
// name the history shows, with the file's device, inode and size, hashes of
// its first and of its last 4 KiB (as the scan's checkpoint takes them), its
// count day by day once it was read whole, where a count of it grown at its
// end may go on from, and what comparing it byte for byte with the files at
// least as long found (whether it is all their first bytes).
//
// A record stands for its file only while the file is the same one (device
// and inode) with the same size and hashes; a comparison stands while both
// files stand, the longer one grown at its end at most. The same file grown
// (at least as long, the same hashes where its resume point took them) is
// read only from that point on, its count there added. Anything else is read
// again. A file rewritten in its middle, no shorter, first and last 4 KiB
// unchanged, is the one change a record cannot see.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file/operation.h"
#include "report/day_counter.h"

namespace verla::report {

// A file's count as the history adds it up: its days, each line in the day
// of the dated log-on line before it (the lines before the first such line
// in its first day), and its lines when it holds no dated log-on line at
// all.
struct FileDays {
  std::vector<counting::DayCount> days;  // no day -1; neighbours of one day joined
  std::int64_t undatedLines = 0;
  friend bool operator==(const FileDays&, const FileDays&) = default;
};

// The days the pieces of one file gave, in the file's order (day -1: the
// lines of a piece before its first dated log-on line).
FileDays ResolvedDays(const std::vector<counting::DayCount>& counted);

// The days of a file's first bytes, in the form they keep their meaning in
// when the days of the bytes after them are added: neighbours of one day
// joined, and the lines before the first dated log-on line in the first day;
// where there is no dated log-on line, one count of day -1 with every figure
// of the lines (a later day takes them all).
std::vector<counting::DayCount> CompactDays(const std::vector<counting::DayCount>& counted);

// Where a count of a file may go on from once the file has grown: just
// behind the CR of its last complete line (no Ctrl-Z before it), the hashes
// of the bytes [0, min(offset, 4 KiB)) and [max(0, offset - 4 KiB), offset),
// and the days of the lines before it (CompactDays).
struct ResumePoint {
  std::int64_t offset = 0;
  std::uint64_t headHash = 0, tailHash = 0;
  std::vector<counting::DayCount> days;
  friend bool operator==(const ResumePoint&, const ResumePoint&) = default;
};

struct BackupRecord {
  std::string name;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::uint64_t headHash = 0;  // of the bytes [0, min(size, 4 KiB))
  std::uint64_t tailHash = 0;  // of the bytes [max(0, size - 4 KiB), size)
  std::optional<FileDays> counted;
  std::optional<ResumePoint> resume;  // only with counted
  struct Compared {
    std::string with;  // the other file's name
    bool heldWhole = false;
    friend bool operator==(const Compared&, const Compared&) = default;
  };
  std::vector<Compared> compared;
  friend bool operator==(const BackupRecord&, const BackupRecord&) = default;
};

// The file's bytes, for a program of this version.
std::string EncodeHistoryRecords(std::string_view programVersion, const std::vector<BackupRecord>& records);
// nullopt for anything but what EncodeHistoryRecords wrote for this version.
std::optional<std::vector<BackupRecord>> DecodeHistoryRecords(std::string_view bytes, std::string_view programVersion);

// What the record of its name says of a file found now.
struct RecordMatch {
  const BackupRecord* before = nullptr;      // the record, where it is of this very file
  bool unchanged = false;                    // the same size and hashes
  bool frontKept = false;                    // its first before->size bytes as they were
  std::uint64_t headHash = 0, tailHash = 0;  // of the file as it is now
  // Where its count may go on from: the record's resume point, its bytes
  // before it as they were (nullptr: counted from byte 0).
  const ResumePoint* resumeFrom = nullptr;
  // Where the file as it is now could be resumed (offset 0: no place found:
  // no CR near enough to its end, where its last bytes were read).
  ResumePoint lineEnd;
  // Whether its count may be taken from the record.
  bool CountKept() const { return unchanged && before->counted.has_value(); }
};

// The hashes of the file as it is now (stamp from its open descriptor,
// probe its first min(size, 4 KiB) bytes, read already), matched against
// record (nullptr: none of its name). 0, or the error of a read.
int MatchRecord(const counting::Source& source, const file::FileStamp& stamp, std::string_view probe,
                const BackupRecord* record, RecordMatch& match);

// For a file to be counted: match.lineEnd, the end of its last complete
// line within its last 4 KiB (or anywhere in a file of at most 8 KiB) with
// its hashes. 0, or the error of a read.
int FindLineEnd(const counting::Source& source, std::string_view probe, RecordMatch& match);

// Whether the file, once counted, still has the size and the hashes the
// match found before, and no byte past that size: read whole as it was.
bool StillAsMatched(const counting::Source& source, const RecordMatch& match);

}  // namespace verla::report
