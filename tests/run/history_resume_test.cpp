// A file the history read whole and that has since grown at its end is
// counted only from behind its last complete line: night after night, the
// log and a backup grow at awkward and at random cut points, and every
// night the statistics file and page are byte for byte those of a run that
// reads every file (--rescan). A file whose count ended at a Ctrl-Z keeps no
// resume point; a resume point is trusted only as far as its hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "records/board_file.h"
#include "run/batch_run.h"
#include "run/kept_history.h"
#include "support/activity_log_generator.h"
#include "support/history_batch.h"
#include "support/test_support.h"
#include "terminal/headless.h"

namespace verla {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using report::BackupRecord;
using run::kHistoryRecordsFileName;

constexpr const char* kLogPath = "WC30/ACTIVITY.001";
constexpr const char* kLogName = "C:\\WC30\\ACTIVITY.001";
constexpr const char* kBackupPath = "A:/3201994.log";
constexpr const char* kBackupName = "A:3201994.log";

// A log whose lines make the history's count span lines and days: lines
// before the first dated log-on line, dated log-on lines of two date lengths, a day begun by a log-on line right after
// a CR, a line of 600 bytes and one of 6000 (longer than the stretch its end
// is looked for in), CR CR LF and lone LFs; ends with CR LF.
std::string NightlyLog(std::uint64_t seed, std::size_t bytes, int firstDay) {
  std::string log = testing::GenerateActivityLog({seed, bytes, true, 3, firstDay, 94, 0});
  const std::string odd = "Sun 3/6/94 14:22 [2] - Ada logged on at 2400 bps\r\n" + std::string(600, 'y') +
                          "Time Logged: 7\r\n\r\r\n\nEXCEEDED\n\r\nMon 03/07/94 09:01 [1] - Bo logged on locally\r\n" +
                          std::string(6000, 'w') + "\r\n";
  log.insert(log.find("\r\n", log.size() / 3) + 2, odd);
  log.insert(log.find("\r\n", log.size() * 2 / 3) + 2, odd);
  // Lines before the first dated log-on line: counted in the first day.
  return "Time Logged: 7\r\nEXCEEDED\r\nTime Logged: 12\r\n" + log;
}

// The awkward places to stop a night, a jump long enough for several
// pieces, and random places; sorted.
std::vector<std::size_t> CutPoints(const std::string& log, std::uint64_t seed) {
  std::vector<std::size_t> cuts = {30, 3000, 7000};  // no dated line yet; a file of at most 8 KiB
  const std::size_t crlf = log.find("\r\n", log.size() / 5);
  cuts.push_back(crlf + 1);  // between CR and LF
  const std::size_t longLine = log.find(std::string(600, 'y'));
  cuts.push_back(longLine + 100);  // inside a long line
  const std::size_t longerLine = log.find(std::string(6000, 'w'));
  cuts.push_back(longerLine + 5500);  // no CR in the last 4 KiB
  const std::size_t dated = log.find("Mon 03/07/94 09:01");
  cuts.push_back(dated);                               // a new day's first line next
  cuts.push_back(dated + 8);                           // inside its date
  cuts.push_back(log.find('\n', log.size() / 2) - 5);  // inside an ordinary line: no last CR
  cuts.push_back(log.size() * 9 / 10);                 // far on from the night before
  std::mt19937_64 random(seed);
  for (int i = 0; i < 8; ++i) cuts.push_back(static_cast<std::size_t>(random() % log.size()));
  cuts.push_back(log.size() - 1);  // the last CR, its LF still to come
  cuts.push_back(log.size());
  cuts.push_back(log.size());  // a night with nothing new
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

class HistoryResumeTest : public testing::HistoryBatchTest {
 protected:
  void SetUp() override {
    HistoryBatchTest::SetUp();
    fs::create_directory("A:");
    fs::create_directory("WC30");
  }

  // Makes the file hold `bytes` by appending to it (same inode).
  void Grow(const std::string& path, const std::string& bytes) {
    const std::string now = Exists(path) ? ReadFile(path) : "";
    ASSERT_TRUE(bytes.starts_with(now));
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes.substr(now.size());
  }

  static std::optional<BackupRecord> RecordOf(const std::string& name) {
    for (const BackupRecord& r : run::LoadHistoryRecords().records)
      if (r.name == name) return r;
    return std::nullopt;
  }
  std::int64_t HistoryCalls() {
    const json history = json::parse(ReadFile("stats.json"))["history"];
    std::int64_t calls = 0;
    for (const json& w : history["weeks"]) calls += w["calls"].get<std::int64_t>();
    return calls;
  }
};

// Where a record of a file of these bytes, read whole, may go on from: just
// behind its last CR, where that is in its last 4 KiB (anywhere in a file
// of at most 8 KiB), and none once a Ctrl-Z ended its count. `before`: the
// resume point of the night before, which stands where no new one is found.
std::optional<std::int64_t> WantedResume(const std::string& bytes, std::optional<std::int64_t> before) {
  if (bytes.find('\x1A') != std::string::npos) return std::nullopt;
  const std::size_t cr = bytes.rfind('\r');
  if (cr != std::string::npos && (bytes.size() <= 8192 || cr + 1 + 4096 >= bytes.size()))
    return static_cast<std::int64_t>(cr + 1);
  return before;
}

TEST_F(HistoryResumeTest, EveryNightWritesWhatAReadOfEveryFileWrites) {
  for (const std::uint64_t seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    fs::remove(kHistoryRecordsFileName);
    fs::remove(kLogPath);
    fs::remove(kBackupPath);
    const std::string log = NightlyLog(seed, 1200 * 1024, 6);
    const std::string backup = "EXCEEDED\r\n" + NightlyLog(seed + 10, 200 * 1024, 13);
    // A backup of the log's first night, held whole by the log as it grows.
    const std::vector<std::size_t> cuts = CutPoints(log, seed);
    WriteFile("A:/362094.log", log.substr(0, 20));
    std::optional<std::int64_t> logResume, backupResume;
    int resumable = 0;
    for (const std::size_t cut : cuts) {
      SCOPED_TRACE("night ending at byte " + std::to_string(cut));
      const std::string bytes = log.substr(0, cut);
      // In 64 bits: the product is past what a 32-bit size holds.
      const std::string backupBytes =
          backup.substr(0, static_cast<std::size_t>(std::uint64_t{cut} * backup.size() / log.size()));
      Grow(kLogPath, bytes);
      Grow(kBackupPath, backupBytes);
      ASSERT_EQ(Run(), 0);
      const std::string written = Written();
      EXPECT_EQ(written, Rescanned());
      // The records the run kept hold where each file goes on from.
      logResume = WantedResume(bytes, logResume);
      backupResume = WantedResume(backupBytes, backupResume);
      const std::optional<BackupRecord> logRecord = RecordOf(kLogName), backupRecord = RecordOf(kBackupName);
      ASSERT_TRUE(logRecord && logRecord->counted);
      ASSERT_TRUE(backupRecord && backupRecord->counted);
      EXPECT_EQ(logRecord->resume ? std::optional(logRecord->resume->offset) : std::nullopt, logResume);
      EXPECT_EQ(backupRecord->resume ? std::optional(backupRecord->resume->offset) : std::nullopt, backupResume);
      resumable += logRecord->resume ? 1 : 0;
      // The backup the log holds stays held by it.
      EXPECT_NE(written.find("362094.log"), std::string::npos);
    }
    EXPECT_GT(resumable, 12);
  }
}

TEST_F(HistoryResumeTest, ACountEndedByACtrlZKeepsNoResumePoint) {
  const std::string head = NightlyLog(3, 64 * 1024, 6);
  const std::string log = head + "EXCEEDED\r\nTime Logged: 4\x1A" + "EXCEEDED\r\n" + head;
  for (const std::size_t cut : {head.size() - 7, head.size() + 15, head.size() + 26, head.size() + 40, log.size()}) {
    SCOPED_TRACE("night ending at byte " + std::to_string(cut));
    const std::string bytes = log.substr(0, cut);
    Grow(kLogPath, bytes);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Written(), Rescanned());
    const std::optional<BackupRecord> record = RecordOf(kLogName);
    ASSERT_TRUE(record && record->counted);
    EXPECT_EQ(record->resume.has_value(), bytes.find('\x1A') == std::string::npos);
  }
}

// The count before the resume point comes from the record: forged, it
// shows on the night the file grows and as long as the record stands; a
// change the resume point must not survive reads the file whole again.
TEST_F(HistoryResumeTest, AResumePointIsTakenUpOnlyWhereItsBytesStand) {
  const std::string log = NightlyLog(4, 96 * 1024, 6);
  const std::string more = "Tue 03/08/94 10:00 [1] - Cy Wren logged on at 9600 bps\r\n";
  const struct {
    const char* what;
    std::string (*change)(const std::string& bytes, std::int64_t at);
    bool sameFile;
    bool taken;
  } cases[] = {
      {"lines added", [](const std::string& b, std::int64_t) { return b + "EXCEEDED\r\n"; }, true, true},
      {"the last line, without its CR, rewritten longer",
       [](const std::string& b, std::int64_t at) {
         return b.substr(0, static_cast<std::size_t>(at)) + "\nTue 03/08/94 10:02 [1] - Ed Heron logged on\r\n";
       },
       true, true},
      {"the last line, without its CR, rewritten as long",
       [](const std::string& b, std::int64_t at) {
         std::string c = b;
         c.replace(static_cast<std::size_t>(at) + 1, 3, "Wed");
         return c;
       },
       true, true},
      {"the same bytes and more in another file", [](const std::string& b, std::int64_t) { return b + "x\r\n"; }, false,
       false},
      {"a byte of the first 4 KiB changed",
       [](const std::string& b, std::int64_t) {
         std::string c = b + "x\r\n";
         c[10] ^= 1;
         return c;
       },
       true, false},
      {"the byte before the resume point changed",
       [](const std::string& b, std::int64_t at) {
         std::string c = b + "x\r\n";
         c[static_cast<std::size_t>(at - 1)] = 'x';
         return c;
       },
       true, false},
      {"a byte of the 4 KiB before it changed",
       [](const std::string& b, std::int64_t at) {
         std::string c = b + "x\r\n";
         c[static_cast<std::size_t>(at - 4000)] ^= 1;
         return c;
       },
       true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(kHistoryRecordsFileName);
    fs::remove(kLogPath);
    const std::string bytes = log + more + "Tue 03/08/94 10:02 [1] - Ed";  // ends inside a line
    WriteFile(kLogPath, bytes);
    ASSERT_EQ(Run(), 0);
    std::optional<BackupRecord> record = RecordOf(kLogName);
    ASSERT_TRUE(record && record->resume && !record->resume->days.empty());
    const std::int64_t at = record->resume->offset;
    ASSERT_EQ(at, static_cast<std::int64_t>(bytes.rfind('\r') + 1));
    // 500 calls more on the day the kept lines end with.
    std::vector<BackupRecord> records = run::LoadHistoryRecords().records;
    for (BackupRecord& r : records)
      if (r.name == kLogName) r.resume->days.back().calls += 500;
    run::KeepHistoryRecords(records, {});

    const std::string changed = c.change(bytes, at);
    if (c.sameFile) {
      std::ofstream(kLogPath, std::ios::binary | std::ios::in | std::ios::out) << changed;
      fs::resize_file(kLogPath, changed.size());
    } else {
      WriteFile("new", changed);
      fs::rename("new", kLogPath);
    }
    const std::string want = Rescanned();
    ASSERT_EQ(Run(), 0);
    const std::int64_t calls = HistoryCalls();
    ASSERT_EQ(Run(true), 0);
    EXPECT_EQ(calls, HistoryCalls() + (c.taken ? 500 : 0));
    EXPECT_EQ(Written(), want);
  }
}

}  // namespace
}  // namespace verla
