// A scan taken up from the checkpoint of the night before gives, every
// night, the counts of a scan from the first byte of the same bytes: logs
// grown night by night at random cut points and at the awkward ones (between
// CR and LF, inside a long line, after a Ctrl-Z, with and without a last
// CR), on one thread and on several. Every change the checkpoint must not
// survive gives a scan from the first byte; the codec gives nothing for a
// file it did not write for this version.
#include "analysis/log_checkpoint.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/scanner.h"
#include "analysis/scanner_testing.h"
#include "file/dos_error.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"
#include "support/activity_log_generator.h"
#include "support/line_rules_reference.h"
#include "support/seams/moments.h"
#include "support/test_support.h"
#include "tally_fields.h"

namespace verla::analysis {
namespace {

namespace fs = std::filesystem;
using testing::TallyDifferences;

constexpr const char* kLog = "ACTIVITY.001";

// A log with the lines that make a scan's state span lines: dated log-on
// lines of two date lengths (so a shorter PeriodEnd leaves bytes behind),
// a line of 600 bytes, CR CR LF and lone LFs; ends with CR LF.
std::string NightlyLog(std::uint64_t seed) {
  std::string log = testing::GenerateActivityLog({seed, 48 * 1024, true});
  const std::string odd = "Sun 3/6/94 14:22 [2] - Ada logged on at 2400 bps\r\n" + std::string(600, 'y') +
                          "Time Logged: 7\r\n\r\r\n\nEXCEEDED\n\r\nMon 03/07/94 09:01 [1] - Bo logged on locally\r\n";
  log.insert(log.size() / 3, odd);
  log.insert(log.size() * 2 / 3, odd);
  return log;
}

// The awkward places to stop a night in `log`, then random ones; sorted.
std::vector<std::size_t> CutPoints(const std::string& log, std::uint64_t seed) {
  std::vector<std::size_t> cuts;
  const std::size_t crlf = log.find("\r\n", log.size() / 5);
  cuts.push_back(crlf + 1);  // between CR and LF
  const std::size_t longLine = log.find(std::string(600, 'y'));
  cuts.push_back(longLine + 100);                      // inside a long line, before its 255th byte
  cuts.push_back(longLine + 400);                      // and past it
  cuts.push_back(log.find('\n', log.size() / 2) - 5);  // inside an ordinary line: no last CR
  std::mt19937_64 random(seed);
  for (int i = 0; i < 12; ++i) cuts.push_back(static_cast<std::size_t>(random() % log.size()));
  cuts.push_back(log.size() - 1);  // the last CR, its LF still to come
  cuts.push_back(log.size());
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

class LogCheckpointTest : public testing::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    gConfig.ActivityLogPath.Assign(kLog);
  }
  void TearDown() override {
    SetScanSettings(std::nullopt);
    RunFixture::TearDown();
  }

  // Makes the log on disk hold `bytes`, by appending to it (same inode)
  // when it holds their beginning.
  void Grow(const std::string& bytes) {
    const std::string now = Exists(kLog) ? ReadFile(kLog) : "";
    ASSERT_TRUE(bytes.starts_with(now));
    std::ofstream out(kLog, std::ios::binary | std::ios::app);
    out << bytes.substr(now.size());
  }

  // One night's scan from `kept`; what differs from the reference's reading
  // of `bytes` (empty when nothing does).
  std::string NightDifferences(const std::string& bytes, const std::optional<LogCheckpoint>& kept, ScanResume& resume) {
    resume = ScanResume{};
    resume.kept = kept ? &*kept : nullptr;
    std::int64_t lines = -1;
    const ActivityTallies got = ScanLog(gConfig, &lines, &resume);
    bool taken = false;
    std::uint64_t wantLines = 0;
    const ActivityTallies want = ReferenceScan(bytes, taken, &wantLines);
    std::string out = TallyDifferences(want, got);
    if (out.empty() && std::memcmp(&want, &got, sizeof want) != 0) out = "bytes behind a text differ\n";
    if (lines != static_cast<std::int64_t>(wantLines))
      out += std::to_string(lines) + " lines told, " + std::to_string(wantLines) + " read\n";
    return out;
  }
};

struct ScanForm {
  const char* what;
  ScanSettings settings;
};
const ScanForm kForms[] = {
    {"one thread", {0, 0, 1, nullptr}},
    {"three threads, small pieces and windows", {512, 4096, 3, nullptr}},
    {"two threads, a piece of 1 KiB, a window of 7 bytes", {7, 1024, 2, nullptr}},
};

TEST_F(LogCheckpointTest, EveryNightCountsWhatAScanFromTheFirstByteCounts) {
  for (const ScanForm& form : kForms) {
    for (std::uint64_t seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(form.what) + ", seed " + std::to_string(seed));
      SetScanSettings(form.settings);
      fs::remove(kLog);
      const std::string log = NightlyLog(seed);
      std::optional<LogCheckpoint> kept;
      int resumed = 0;
      for (std::size_t cut : CutPoints(log, seed)) {
        SCOPED_TRACE("night ending at byte " + std::to_string(cut));
        const std::string bytes = log.substr(0, cut);
        Grow(bytes);
        ScanResume resume;
        EXPECT_EQ(NightDifferences(bytes, kept, resume), "");
        if (kept) {
          EXPECT_TRUE(resume.resumed);
        }
        resumed += resume.resumed ? 1 : 0;
        // A checkpoint stands behind the last CR, of which a night has one.
        ASSERT_EQ(resume.made.has_value(), bytes.find('\r') != std::string::npos);
        if (resume.made) {
          EXPECT_EQ(resume.made->offset, static_cast<std::int64_t>(bytes.rfind('\r') + 1));
        }
        kept = resume.made;
      }
      EXPECT_GT(resumed, 10);
    }
  }
}

TEST_F(LogCheckpointTest, AFileThatEndsAtACtrlZKeepsNoCheckpointAndCountsAsAWholeScan) {
  const std::string head = NightlyLog(3);
  const std::string log = head + "EXCEEDED\r\nTime Logged: 4\x1A" + "EXCEEDED\r\n" + head;
  std::optional<LogCheckpoint> kept;
  for (std::size_t cut : {head.size() - 7, head.size() + 15, head.size() + 26, head.size() + 40, log.size()}) {
    SCOPED_TRACE("night ending at byte " + std::to_string(cut));
    const std::string bytes = log.substr(0, cut);
    Grow(bytes);
    ScanResume resume;
    EXPECT_EQ(NightDifferences(bytes, kept, resume), "");
    const bool ctrlZ = bytes.find('\x1A') != std::string::npos;
    EXPECT_EQ(resume.made.has_value(), !ctrlZ);
    kept = resume.made;
  }
}

// A change to the log after the night's scan, and whether the checkpoint
// may still be taken up after it.
struct Change {
  const char* what;
  void (*apply)(std::string& bytes, std::int64_t offset);
  bool sameFile;  // written into the same inode; otherwise a new file at the name
  bool holds;
};
const Change kChanges[] = {
    {"lines added", [](std::string& b, std::int64_t) { b += "EXCEEDED\r\n"; }, true, true},
    {"nothing added", [](std::string&, std::int64_t) {}, true, true},
    {"the same bytes in another file", [](std::string&, std::int64_t) {}, false, false},
    {"the LF behind the last CR taken away", [](std::string& b, std::int64_t) { b.pop_back(); }, true, true},
    {"one byte shorter than the checkpoint",
     [](std::string& b, std::int64_t at) { b.resize(static_cast<std::size_t>(at - 1)); }, true, false},
    {"a byte of the first 4 KiB changed", [](std::string& b, std::int64_t) { b[10] ^= 1; }, true, false},
    {"the byte before the checkpoint changed",
     [](std::string& b, std::int64_t at) { b[static_cast<std::size_t>(at - 1)] = 'x'; }, true, false},
    {"a byte of the last 4 KiB before it changed",
     [](std::string& b, std::int64_t at) { b[static_cast<std::size_t>(at - 4000)] ^= 1; }, true, false},
    {"rewritten shorter, then grown past it",
     [](std::string& b, std::int64_t) { b = b.substr(0, b.size() / 2) + std::string(b.size(), 'z') + "\r"; }, true,
     false},
};

TEST_F(LogCheckpointTest, AChangeOtherThanGrowthGivesAScanFromTheFirstByte) {
  const std::string first = NightlyLog(4);
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.what);
    fs::remove(kLog);
    Grow(first);
    ScanResume resume;
    ASSERT_EQ(NightDifferences(first, std::nullopt, resume), "");
    ASSERT_TRUE(resume.made);
    const LogCheckpoint kept = *resume.made;
    std::string next = first;
    change.apply(next, kept.offset);
    if (change.sameFile) {
      std::ofstream(kLog, std::ios::binary | std::ios::in | std::ios::out) << next;  // in place
      fs::resize_file(kLog, next.size());
    } else {
      // Made before the old one goes, so that it cannot have its inode.
      std::ofstream("NEW.LOG", std::ios::binary) << next;
      fs::rename("NEW.LOG", kLog);
    }
    EXPECT_EQ(NightDifferences(next, kept, resume), "");
    EXPECT_EQ(resume.resumed, change.holds);
  }
}

TEST_F(LogCheckpointTest, ACheckpointOfCountsThatDoNotMatchTheLogIsTakenUpOnlyWhenItHolds) {
  // The kept counts are used as they are: a checkpoint whose hashes hold is
  // trusted, which shows that resumption really adds to it.
  Grow(NightlyLog(5));
  ScanResume resume;
  ASSERT_EQ(NightDifferences(NightlyLog(5), std::nullopt, resume), "");
  LogCheckpoint kept = *resume.made;
  kept.tallies.Calls300 += 1000;
  kept.lines += 7;
  std::int64_t lines = 0;
  resume = ScanResume{};
  resume.kept = &kept;
  const ActivityTallies got = ScanLog(gConfig, &lines, &resume);
  EXPECT_TRUE(resume.resumed);
  EXPECT_EQ(got.Calls300, kept.tallies.Calls300);
  EXPECT_EQ(lines, kept.lines);
  kept.inode += 1;
  resume = ScanResume{};
  resume.kept = &kept;
  EXPECT_NE(ScanLog(gConfig, &lines, &resume).Calls300, kept.tallies.Calls300);
  EXPECT_FALSE(resume.resumed);
}

TEST_F(LogCheckpointTest, AFailedReadOfTheCheckpointsStretchesStopsOrFallsBackButNeverMiscounts) {
  const std::string log = NightlyLog(6);
  Grow(log.substr(0, log.size() / 2));
  ScanResume resume;
  ASSERT_EQ(NightDifferences(log.substr(0, log.size() / 2), std::nullopt, resume), "");
  const LogCheckpoint kept = *resume.made;
  Grow(log);
  SetScanSettings(ScanSettings{4096, 8192, 1, nullptr});
  const std::vector<file::Op> trace = testing::TracedOperations([&] {
    resume = ScanResume{};
    resume.kept = &kept;
    (void)ScanLog(gConfig, nullptr, &resume);  // only its operations are wanted here
  });
  int fellBack = 0, stopped = 0, unmade = 0;
  for (std::size_t n = 1; n <= trace.size(); ++n) {
    if (trace[n - 1] != file::Op::ReadBlock && trace[n - 1] != file::Op::Stat) continue;
    SCOPED_TRACE("operation " + std::to_string(n));
    file::ClearFaults();
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    std::string differences;
    const int code = VERLA_STOP_CODE(differences = NightDifferences(log, kept, resume));
    file::ClearFaults();
    if (code != -1) {
      EXPECT_EQ(code, file::kAccessDenied);
      ++stopped;
      continue;
    }
    EXPECT_EQ(differences, "");
    fellBack += resume.resumed ? 0 : 1;
    unmade += resume.made ? 0 : 1;
  }
  EXPECT_GE(fellBack, 3) << "the look at the file and both hashes of the kept checkpoint";
  EXPECT_GE(unmade, 3) << "the look for the last line and both hashes of the new checkpoint";
  EXPECT_GE(stopped, 1) << "a read of the new lines";
}

LogCheckpoint SampleCheckpoint() {
  LogCheckpoint c;
  c.device = 0x0102030405060708;
  c.inode = 77;
  c.offset = 123456789012;
  c.headHash = 1;
  c.tailHash = ~std::uint64_t{0};
  c.tallies.Calls300 = -5;
  c.tallies.DoorUse(200) = 40000;
  c.tallies.CallsByHour[23] = 9;
  c.tallies.PeriodStart.Assign("03/06/94");
  c.tallies.PeriodEnd.Assign("12/31/99");
  c.tallies.PeriodEnd.Assign("1/5");  // "1/5" with "1/99" behind it
  c.periodStartTaken = true;
  c.lines = 5000000000;
  return c;
}

TEST(CheckpointCodec, WhatIsWrittenReadsBackByteForByte) {
  const std::vector<NamedCheckpoint> logs = {{"C:\\WC30\\ACTIVITY.001", SampleCheckpoint()},
                                             {"NODE2.LOG", LogCheckpoint{}}};
  const auto back = DecodeCheckpoints(EncodeCheckpoints("3.00", logs), "3.00");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const LogCheckpoint& a = logs[i].at;
    const LogCheckpoint& b = (*back)[i].at;
    EXPECT_EQ((*back)[i].logName, logs[i].logName);
    EXPECT_EQ(TallyDifferences(a.tallies, b.tallies), "");
    EXPECT_EQ(std::memcmp(&a.tallies, &b.tallies, sizeof a.tallies), 0);
    EXPECT_EQ(std::tie(a.device, a.inode, a.offset, a.headHash, a.tailHash, a.periodStartTaken, a.lines),
              std::tie(b.device, b.inode, b.offset, b.headHash, b.tailHash, b.periodStartTaken, b.lines));
  }
  const auto none = DecodeCheckpoints(EncodeCheckpoints("3.00", {}), "3.00");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(CheckpointCodec, AnythingElseGivesNothing) {
  const std::string good = EncodeCheckpoints("3.00", {{"LOG", SampleCheckpoint()}});
  struct Damage {
    const char* what;
    std::string bytes;
    const char* version;
  };
  std::vector<Damage> damages = {
      {"another version", good, "3.01"},
      {"empty", "", "3.00"},
      {"a byte more", good + "x", "3.00"},
      {"a text file", "Credit = x\n", "3.00"},
  };
  for (std::size_t n = 0; n < good.size(); n += 7) damages.push_back({"cut short", good.substr(0, n), "3.00"});
  for (std::size_t at = 0; at < good.size(); at += 5) {
    std::string flipped = good;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
    damages.push_back({"a byte changed", flipped, "3.00"});
  }
  for (const Damage& d : damages) EXPECT_FALSE(DecodeCheckpoints(d.bytes, d.version)) << d.what;
}

}  // namespace
}  // namespace verla::analysis
