// The history's records: their byte form, read back only whole and of the
// same version, and a file that changes while it is counted, which is not
// recorded as read whole.
#include "report/history_records.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/kept_bytes.h"
#include "report/history.h"
#include "support/test_support.h"

namespace verla::report {
namespace {

namespace fs = std::filesystem;

std::vector<BackupRecord> SomeRecords() {
  BackupRecord counted;
  counted.name = "A:1112026.log";
  counted.device = 0x801;
  counted.inode = 0x123456789A;
  counted.size = 123456;
  counted.headHash = 0xFEDCBA9876543210;
  counted.tailHash = 7;
  counted.counted = FileDays{{{20460, 3, 40, 1, 2, 1, 5, 99}, {20461, 1, 2, 0, 0, 0, 0, 7}}, 0};
  counted.resume = ResumePoint{123400, 11, 12, {{-1, 1, 2, 0, 0, 0, 0, 3}}};
  counted.compared = {{"C:\\WC30\\ACTIVITY.001", false}};
  BackupRecord held;
  held.name = "A:312026.log";
  held.size = 10;
  held.compared = {{"A:3112026.log", true}, {"A:1112026.log", false}};
  BackupRecord undated;
  undated.name = "C:\\WC30\\ACTIVITY.001";
  undated.counted = FileDays{{}, 12};
  return {counted, held, undated};
}

TEST(HistoryRecords, AreReadBackOnlyWholeAndOfTheSameVersion) {
  const std::vector<BackupRecord> records = SomeRecords();
  const std::string bytes = EncodeHistoryRecords("3.00", records);
  EXPECT_EQ(DecodeHistoryRecords(bytes, "3.00"), records);
  EXPECT_EQ(DecodeHistoryRecords(EncodeHistoryRecords("3.00", {}), "3.00"), std::vector<BackupRecord>{});
  EXPECT_FALSE(DecodeHistoryRecords(bytes, "3.01"));
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(DecodeHistoryRecords(bytes.substr(0, n), "3.00")) << "cut short";
    std::string changed = bytes;
    changed[n] = static_cast<char>(changed[n] ^ 0x10);
    EXPECT_FALSE(DecodeHistoryRecords(changed, "3.00")) << "a byte changed";
  }
  EXPECT_FALSE(DecodeHistoryRecords(bytes + "x", "3.00"));
}

// The address space the process has mapped, in bytes (0 when unknown).
std::uint64_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::uint64_t kib = 0;
  while (status >> key)
    if (key == "VmSize:" && status >> kib) return kib * 1024;
  return 0;
}

// A file of records whose body is written by body, framed as the program
// frames its own (the frame is what the decoding checks first).
std::string FramedRecords(const std::function<void(analysis::ByteWriter&)>& body) {
  analysis::ByteWriter w;
  body(w);
  return analysis::FramedBytes("verla history records\n", 2, "3.00", w.Out());
}

// One record's fixed part up to its counts (name "A", numbers 0), then
// whether it holds a count.
void RecordHead(analysis::ByteWriter& w, bool counted) {
  w.Text("A");
  for (int i = 0; i < 5; ++i) w.Unsigned(0, 8);
  w.Unsigned(counted ? 1 : 0, 1);
}

// A few bytes that claim a great many records, days or comparisons are
// refused before anything is made for them: in a process that may map
// 32 MiB more, none of them runs out of memory. The file that holds what
// it claims is read, so the frame is the program's own.
TEST(HistoryRecords, AFileClaimingMoreThanItHoldsTakesNoMemoryForIt) {
  const struct {
    const char* what;
    void (*body)(analysis::ByteWriter& w);
    bool read;
  } cases[] = {
      {"one whole record of one day and one comparison",
       [](analysis::ByteWriter& w) {
         w.Unsigned(1, 4);
         RecordHead(w, true);
         w.Unsigned(0, 8);
         w.Unsigned(1, 4);
         for (int i = 0; i < 8; ++i) w.Unsigned(1, 8);
         w.Unsigned(1, 1);  // a resume point of one day
         for (int i = 0; i < 3; ++i) w.Unsigned(0, 8);
         w.Unsigned(1, 4);
         for (int i = 0; i < 8; ++i) w.Unsigned(1, 8);
         w.Unsigned(1, 4);
         w.Text("B");
         w.Unsigned(1, 1);
       },
       true},
      {"a million records", [](analysis::ByteWriter& w) { w.Unsigned(1 << 20, 4); }, false},
      {"sixteen million days",
       [](analysis::ByteWriter& w) {
         w.Unsigned(1, 4);
         RecordHead(w, true);
         w.Unsigned(0, 8);
         w.Unsigned(1 << 24, 4);
       },
       false},
      {"sixteen million days before a resume point",
       [](analysis::ByteWriter& w) {
         w.Unsigned(1, 4);
         RecordHead(w, true);
         w.Unsigned(0, 8);
         w.Unsigned(0, 4);
         w.Unsigned(1, 1);
         for (int i = 0; i < 3; ++i) w.Unsigned(0, 8);
         w.Unsigned(1 << 24, 4);
       },
       false},
      {"a million comparisons",
       [](analysis::ByteWriter& w) {
         w.Unsigned(1, 4);
         RecordHead(w, false);
         w.Unsigned(1 << 20, 4);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = FramedRecords(c.body);
    const int code = verla::testing::RunInChild({}, [&] {
      const std::uint64_t mapped = MappedBytes();
      if (mapped == 0) return 201;
      const rlimit limit{mapped + (32u << 20), mapped + (32u << 20)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) return 202;
      try {
        return DecodeHistoryRecords(bytes, "3.00").has_value() == c.read ? 0 : 203;
      } catch (const std::bad_alloc&) {
        return 204;
      }
    });
    EXPECT_EQ(code, 0);
  }
}

// The days a file's pieces gave, as the history adds them up: a piece's
// lines before its first dated log-on line go with the day before, a file's
// with its first day, a file of no dated line at all is undated lines.
TEST(HistoryRecords, ResolvedDaysJoinEachDayOnce) {
  using counting::DayCount;
  const struct {
    const char* what;
    std::vector<DayCount> counted;
    FileDays want;
  } cases[] = {
      {"no dated line", {{-1, 2, 3, 0, 0, 0, 0, 4}, {-1, 0, 0, 0, 0, 0, 0, 5}}, {{}, 9}},
      {"lines before the first date",
       {{-1, 0, 1, 0, 0, 0, 0, 2}, {7, 1, 10, 0, 1, 0, 0, 3}},
       {{{7, 1, 11, 0, 1, 0, 0, 5}}, 0}},
      {"a piece beginning inside a day, then a day before it",
       {{7, 1, 10, 0, 0, 0, 0, 3}, {-1, 1, 1, 1, 1, 1, 1, 1}, {6, 2, 0, 0, 0, 0, 0, 2}},
       {{{7, 2, 11, 1, 1, 1, 1, 4}, {6, 2, 0, 0, 0, 0, 0, 2}}, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ResolvedDays(c.counted), c.want);
  }
}

// The days kept before a resume point stand for the lines they come from:
// whatever the lines after the point give, the file's days are those of
// all the pieces.
TEST(HistoryRecords, CompactDaysAddUpAsThePiecesTheyComeFrom) {
  using counting::DayCount;
  const struct {
    const char* what;
    std::vector<DayCount> before, after;
  } cases[] = {
      {"no dated line before, a day after (its figures all go to that day)",
       {{-1, 2, 30, 1, 0, 0, 1, 4}, {-1, 1, 0, 0, 0, 1, 0, 2}},
       {{-1, 0, 0, 0, 0, 0, 0, 1}, {9, 1, 5, 0, 0, 0, 0, 2}}},
      {"no dated line anywhere", {{-1, 2, 30, 1, 0, 0, 1, 4}}, {{-1, 1, 1, 1, 1, 1, 1, 1}}},
      {"the day before goes on after",
       {{-1, 0, 1, 0, 0, 0, 0, 2}, {7, 1, 10, 0, 1, 0, 0, 3}, {7, 1, 0, 0, 0, 0, 0, 1}},
       {{-1, 1, 2, 3, 4, 5, 6, 7}, {7, 1, 0, 0, 0, 0, 0, 1}, {8, 1, 0, 0, 0, 0, 0, 1}}},
      {"a day that comes back", {{7, 1, 0, 0, 0, 0, 0, 1}, {6, 1, 0, 0, 0, 0, 0, 1}}, {{7, 2, 0, 0, 0, 0, 0, 2}}},
      {"nothing before", {}, {{-1, 0, 0, 0, 0, 0, 0, 3}, {5, 1, 0, 0, 0, 0, 0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DayCount> whole = c.before, kept = CompactDays(c.before);
    whole.insert(whole.end(), c.after.begin(), c.after.end());
    EXPECT_LE(std::count_if(kept.begin(), kept.end(), [](const DayCount& d) { return d.day < 0; }), 1);
    kept.insert(kept.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(ResolvedDays(kept), ResolvedDays(whole));
  }
}

std::string Call(const char* date, int minutes) {
  return std::string("Mon ") + date +
         " 10:00 [1] - Ada Quill logged on at 2400 bps\r\n10:00 Time Logged: " + std::to_string(minutes) +
         " minutes\r\n";
}

class HistoryRecordFiles : public verla::testing::RunFixture {};

// A backup cut short or grown after it was listed and before it was
// counted is counted as it is, but kept with no count: the next run reads
// it again. The files read whole as listed are kept with theirs.
TEST_F(HistoryRecordFiles, AFileThatChangesWhileReadIsNotRecordedAsWhole) {
  const struct {
    const char* what;
    void (*change)(const fs::path& file);
  } cases[] = {
      {"cut short", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
      {"grown", [](const fs::path& f) { std::ofstream(f, std::ios::binary | std::ios::app) << Call("03/10/26", 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(scratch / "A:");
    WriteFile("A:/382026.log", Call("03/02/26", 10));
    WriteFile("A:/3152026.log", Call("03/09/26", 10) + Call("03/10/26", 20));
    WriteFile("ACTIVITY.001", Call("03/23/26", 10));
    fs::permissions(scratch, static_cast<fs::perms>(0755));  // for the ordinary user
    fs::permissions(scratch / "A:", static_cast<fs::perms>(0777));
    const fs::path changed = scratch / "A:" / "3152026.log";
    fs::permissions(changed, static_cast<fs::perms>(0666));
    // Without threads the reading opens the files when made and counts
    // them at Finish: the backup changes in between.
    const int code = verla::testing::RunInChild({.ordinaryUser = true, .noNewThreads = true}, [&] {
      HistoryRequest request{1, "ACTIVITY.001", 4};
      request.records.emplace();
      HistoryReading reading(request);
      c.change(changed);
      const History h = reading.Finish();
      if (h.sources.size() != 3 || !h.unreadable.empty()) return 201;
      const std::optional<std::vector<BackupRecord>> records = reading.TakeRecords();
      if (!records || records->size() != 3) return 202;
      for (const BackupRecord& r : *records)
        if (r.counted.has_value() == (r.name == "A:3152026.log")) return 203;
      return 0;
    });
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
}  // namespace verla::report
