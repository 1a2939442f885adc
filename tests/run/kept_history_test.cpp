// The history's records of an unattended run: a run that takes a backup's
// count from its record writes the same statistics file and page, byte for
// byte, as a run that reads every backup (--rescan), over a year of weekly
// backups and after each kind of change to the backups or to the record
// file; a record is taken up only for a file as it was; none of the
// record file's operations failing makes the run fail or leaves a record
// half written.
#include "run/kept_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/clock.h"
#include "file/dos_error.h"
#include "records/board_file.h"
#include "run/batch_run.h"
#include "support/backup_year.h"
#include "support/history_batch.h"
#include "support/seams/fault_injection.h"
#include "support/seams/fixed_today.h"
#include "support/test_support.h"
#include "terminal/headless.h"

namespace verla {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using report::BackupRecord;
using run::kHistoryRecordsFileName;

constexpr const char* kLogPath = "WC30/ACTIVITY.001";

class KeptHistoryTest : public testing::HistoryBatchTest {
 protected:
  // A year of weekly backups on A: and the log at its end.
  void MakeYear(bool keepLog, int mostCallsADay = 4) {
    const testing::BackupYear year = testing::GenerateBackupYear({2026, 11, mostCallsADay, keepLog});
    fs::remove_all("A:");
    fs::create_directory("A:");
    for (const auto& [name, bytes] : year.backups) WriteFile("A:/" + name, bytes);
    WriteFile(kLogPath, year.log);
    fs::remove(kHistoryRecordsFileName);
  }

  static std::vector<BackupRecord> Records() { return run::LoadHistoryRecords().records; }
  // Records kept in place of the file's, as a run would keep them.
  static void Keep(const std::vector<BackupRecord>& records) { run::KeepHistoryRecords(records, {}); }

  // 500 calls more in the kept count of every file named (all: every one);
  // how many counts were forged.
  static int ForgeCounts(const std::function<bool(const std::string&)>& named) {
    std::vector<BackupRecord> records = Records();
    int forged = 0;
    for (BackupRecord& r : records) {
      if (!named(r.name) || !r.counted || r.counted->days.empty()) continue;
      r.counted->days.front().calls += 500;
      ++forged;
    }
    Keep(records);
    return forged;
  }
  static std::int64_t HistoryCalls(const std::string& statsJson) {
    const json history = json::parse(statsJson)["history"];
    std::int64_t calls = 0;
    for (const json& w : history["weeks"]) calls += w["calls"].get<std::int64_t>();
    return calls;
  }
  // The files the history of the statistics file names, and how many of
  // them it counted.
  std::vector<std::string> SourceNames(int* counted = nullptr) {
    const json history = json::parse(ReadFile("stats.json"))["history"];
    std::vector<std::string> names;
    if (counted != nullptr) *counted = 0;
    for (const json& s : history["sources"]) {
      names.push_back(s["name"]);
      if (counted != nullptr) *counted += s["counted"].get<bool>() ? 1 : 0;
    }
    return names;
  }
};

TEST_F(KeptHistoryTest, AnUnchangedYearIsCountedFromItsRecords) {
  for (const bool keepLog : {false, true}) {
    SCOPED_TRACE(keepLog ? "the log kept (each backup holds the earlier ones)" : "the log taken away weekly");
    MakeYear(keepLog);
    ASSERT_EQ(Run(), 0);
    const std::string first = Written();
    struct stat st;
    ASSERT_EQ(stat(kHistoryRecordsFileName, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // One record a file read, each counted file's count in it.
    const std::vector<std::string> names = SourceNames();
    std::vector<std::string> recorded;
    int counted = 0;
    for (const BackupRecord& r : Records()) {
      recorded.push_back(r.name);
      counted += r.counted ? 1 : 0;
    }
    EXPECT_EQ(recorded, names);
    EXPECT_GE(counted, keepLog ? 1 : 50);

    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Written(), first);
    EXPECT_EQ(Rescanned(), first);

    // The counts come from the records: forged ones show, each once, and a
    // run with --rescan puts them right.
    const std::string before = ReadFile("stats.json");
    const int forged = ForgeCounts([](const std::string&) { return true; });
    ASSERT_GE(forged, 1);
    ASSERT_EQ(Run(), 0);
    int countedNow = 0;
    (void)SourceNames(&countedNow);  // only the count is looked at
    EXPECT_EQ(HistoryCalls(ReadFile("stats.json")), HistoryCalls(before) + 500 * countedNow);
    ASSERT_EQ(Run(true), 0);
    EXPECT_EQ(Written(), first);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Written(), first);
  }
}

// Each change to the backups, with the record of the file changed forged:
// the run with records writes what a run reading every backup writes, and
// keeps records that do so again.
TEST_F(KeptHistoryTest, EachKindOfChangeIsReadAgain) {
  struct Case {
    const char* what;
    std::string file;  // its record forged before the change ("": none)
    std::function<void(const std::string& path)> change;
  };
  const auto append = [](const std::string& p) {
    std::ofstream(p, std::ios::binary | std::ios::app)
        << "Sun 12/20/26 10:00 [1] - Ada Quill logged on at 2400 bps\r\n";
  };
  const std::vector<Case> cases = {
      {"a backup grown", "A:6282026.log", append},
      {"a backup replaced by a copy of itself (another inode)", "A:6282026.log",
       [](const std::string& p) {
         fs::copy_file(p, p + ".new");
         fs::rename(p + ".new", p);
       }},
      {"a backup truncated", "A:6282026.log", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
      {"a backup's last byte changed, same size", "A:6282026.log",
       [](const std::string& p) {
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(-3, std::ios::end);
         f.put('9');
       }},
      {"a backup removed", "A:6282026.log", [](const std::string& p) { fs::remove(p); }},
      {"a backup added", "",
       [](const std::string&) {
         std::ofstream("A:/12302026.log") << "Sun 12/20/26 10:00 [1] - Bo logged on at 2400 bps\r\n";
       }},
      {"the longest backup removed", "A:12272026.log", [](const std::string& p) { fs::remove(p); }},
      {"the log replaced by another file, alike in its first and last 4 KiB", "C:\\WC30\\ACTIVITY.001",
       [](const std::string&) {
         std::string bytes;
         {
           std::ifstream in(kLogPath, std::ios::binary);
           bytes.assign(std::istreambuf_iterator<char>(in), {});
         }
         bytes[bytes.size() / 2] ^= 1;
         std::ofstream(std::string(kLogPath) + ".new", std::ios::binary) << bytes;
         fs::rename(std::string(kLogPath) + ".new", kLogPath);
       }},
      {"the log grown", "C:\\WC30\\ACTIVITY.001",
       [](const std::string&) {
         std::ofstream(kLogPath, std::ios::binary | std::ios::app)
             << "Tue 12/22/26 10:00 [1] - Bo logged on at 2400 bps\r\n";
       }},
      // A file counted alone before, unchanged, that a file new since holds
      // whole: its lines are counted in the new file only.
      {"the log, unchanged, copied to a backup (a kept log's backup day)", "C:\\WC30\\ACTIVITY.001",
       [](const std::string&) { fs::copy_file(kLogPath, "A:/12312026.log"); }},
      {"a backup, unchanged, held by a longer backup added", "A:6282026.log",
       [](const std::string& p) {
         fs::copy_file(p, "A:/12302026.log");
         std::ofstream("A:/12302026.log", std::ios::binary | std::ios::app)
             << "Sun 12/20/26 10:00 [1] - Bo logged on at 2400 bps\r\n";
       }},
  };
  for (const bool keepLog : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (keepLog ? ", the log kept" : ", the log taken away"));
      MakeYear(keepLog);
      ASSERT_EQ(Run(), 0);
      if (!c.file.empty()) {
        bool found = false;
        for (const BackupRecord& r : Records()) found |= r.name == c.file;
        ASSERT_TRUE(found) << c.file;
        ForgeCounts([&](const std::string& name) { return name == c.file; });
      }
      std::string path = c.file.starts_with("A:") ? "A:/" + c.file.substr(2) : c.file;
      c.change(path);
      const std::string want = Rescanned();
      ASSERT_EQ(Run(), 0);
      EXPECT_EQ(Written(), want);
      ASSERT_EQ(Run(), 0);
      EXPECT_EQ(Written(), want) << "the records the run kept";
      // The records are of the files there now.
      std::vector<std::string> recorded;
      const std::vector<std::string> names = SourceNames();
      for (const BackupRecord& r : Records()) recorded.push_back(r.name);
      EXPECT_EQ(recorded, names);
    }
  }
}

// A record file that is not whole, of another version, or not the board
// user's alone is no record: every backup is read (every count in it
// forged), and the file made anew.
TEST_F(KeptHistoryTest, ARecordFileThatIsNotOursOrNotWholeIsPassedOver) {
  MakeYear(false, 2);
  ASSERT_EQ(Run(), 0);
  const std::string want = Written();
  ForgeCounts([](const std::string&) { return true; });
  const std::string forged = ReadFile(kHistoryRecordsFileName);
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"cut short", [&] { Replace(kHistoryRecordsFileName, forged.substr(0, forged.size() - 5)); }},
      {"a byte changed",
       [&] {
         std::string b = forged;
         b[b.size() / 2] ^= 1;
         Replace(kHistoryRecordsFileName, b);
       }},
      {"empty", [&] { Replace(kHistoryRecordsFileName, ""); }},
      {"another version wrote it",
       [&] { Replace(kHistoryRecordsFileName, report::EncodeHistoryRecords("2.99", Records())); }},
      {"others may read it", [&] { chmod(kHistoryRecordsFileName, 0644); }},
      {"a symbolic link to a copy",
       [&] {
         Replace("copy", forged);
         fs::remove(kHistoryRecordsFileName);
         fs::create_symlink("copy", kHistoryRecordsFileName);
       }},
      {"a FIFO",
       [&] {
         fs::remove(kHistoryRecordsFileName);
         ASSERT_EQ(mkfifo(kHistoryRecordsFileName, 0600), 0);
       }},
      {"larger than any file of records",
       [&] {
         Replace(kHistoryRecordsFileName, forged);
         fs::resize_file(kHistoryRecordsFileName, 17 * 1024 * 1024);
       }},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (geteuid() == 0) {
    all.push_back({"another user's file",
                   [&] { ASSERT_EQ(chown(kHistoryRecordsFileName, testing::kNobody, testing::kNobody), 0); }});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    fs::remove("copy");
    Replace(kHistoryRecordsFileName, forged);
    ASSERT_FALSE(Records().empty());
    c.make();
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Written(), want);
  }
  // Made anew where it could be (not over a FIFO): a second run is right too.
  Replace(kHistoryRecordsFileName, forged.substr(0, 10));
  ASSERT_EQ(Run(), 0);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Written(), want);
  EXPECT_FALSE(Records().empty());
}

TEST_F(KeptHistoryTest, EveryFailedOperationOfTheRecordsOnlyLosesTheShortcut) {
  MakeYear(false, 1);
  ASSERT_EQ(Run(), 0);
  const std::string want = Rescanned();
  // Its record goes on from behind its last line: the failed reads include
  // those of a count taken up there.
  bool resumable = false;
  for (const BackupRecord& r : Records()) resumable |= r.name == "A:6282026.log" && r.resume.has_value();
  ASSERT_TRUE(resumable);
  // A backup grown: the run reads it on and replaces the record file.
  std::ofstream("A:/6282026.log", std::ios::binary | std::ios::app)
      << "Sun 12/20/26 10:00 [1] - Ada Quill logged on at 2400 bps\r\n";
  const std::string grownWant = Rescanned();
  ASSERT_NE(grownWant, want);
  const json grownHistory = json::parse(ReadFile("stats.json"))["history"];
  const std::string kept = ReadFile(kHistoryRecordsFileName);
  Fresh();
  const std::vector<file::Op> trace = testing::TracedOperations([&] { (void)RunHere(); });
  const std::string after = ReadFile(kHistoryRecordsFileName);
  ASSERT_NE(after, kept);
  int whole = 0;
  for (std::size_t n = 1; n <= trace.size(); ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " " + file::OpName(trace[n - 1]));
    Replace(kHistoryRecordsFileName, kept);
    Fresh();
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    const int code = RunHere();
    file::ClearFaults();
    // The old file whole, or a new one whole (of the files the run could
    // read).
    const std::string now = ReadFile(kHistoryRecordsFileName);
    EXPECT_TRUE(now == kept || now == after || !Records().empty()) << "a record file half written";
    if (code != 0) continue;  // an operation of the run's own: its stop is tested with the run
    ++whole;
    // A backup the failed operation left out is named as unreadable; every
    // other run's history is that of a full read (another failed operation
    // may leave out a figure of the log's own, as it would without records).
    const json history = json::parse(ReadFile("stats.json"))["history"];
    if (history["unreadable"].empty()) {
      EXPECT_EQ(history, grownHistory);
    }
  }
  EXPECT_GE(whole, 10);
  // Whatever a failure left, the next run is right.
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Written(), grownWant);
}

}  // namespace
}  // namespace verla
