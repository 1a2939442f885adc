// The unattended run of a board of three nodes, in-process on the console's
// headless backend: one bulletin for all, each node's log backed up and
// taken away on the backup day under its own name, one space test for all,
// a node whose log is not there yet, and every file operation failing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "backup/backup_log.h"
#include "bulletin/derived_figures.h"
#include "common/clock.h"
#include "file/dos_error.h"
#include "records/board_file.h"
#include "report/stats_names.h"
#include "run/batch_run.h"
#include "support/headless_batch.h"
#include "support/line_rules_reference.h"
#include "support/seams/moments.h"
#include "support/test_support.h"
#include "terminal/headless.h"

namespace verla {
namespace {

namespace fs = std::filesystem;

// Two lines, 59 and 46 bytes with their line ends, 105 in all. Only the first is a call; the
// download counts as a line of the log and not as a logon.
const std::string kLog1 =
    "Tue 12/22/26 09:10 [1] - Ada Quill logged on at 14400 bps\r\n"
    "09:20 * File SPIN.ZIP downloaded with Zmodem\r\n";
// The only log that reaches back to 12/21/26, so a board period starting that day shows that node
// 2's log was merged in. It is 108 bytes long and holds two calls, one of them local.
const std::string kLog2 =
    "Mon 12/21/26 23:50 [2] - Bo Tern logged on at 2400 bps\r\n"
    "Tue 12/22/26 08:00 [2] - Cy Reed logged on locally\r\n";
// One call in 56 bytes. The three logs come to 105 + 108 + 56 = 269 bytes, the figure the space
// tests below work with.
const std::string kLog3 = "Tue 12/22/26 10:30 [3] - Di Moss logged on at 9600 bps\r\n";

// Tests call MakeBoard, change files or the board as the case needs, call Fresh, set any overrides
// and then run. MakeBoard undoes earlier changes to the scratch files and to the board, so one
// test can go through several cases. It does not touch the free space override or the refusal exit
// code; a test that sets those puts them back itself.
class NodeBatchTest : public testing::HeadlessBatchTest {
 protected:
  // Tuesday 22 December 2026, the backup day, drive A:, the logs deleted.
  void MakeBoard(bool deleteLogs = true) {
    // Emptying the directory lets a test build the board again after a run has deleted logs or
    // written backups. remove_all takes away a symlink itself and does not follow it, so the link
    // C:, which points back here, is no loop.
    for (auto& e : fs::directory_iterator(scratch)) fs::remove_all(e.path());
    // The target "." is resolved from the link's own place, so C: is the scratch directory again,
    // and WC30 reached through C: is the same directory as WC30 reached directly.
    fs::create_directory_symlink(".", scratch / "C:");
    fs::create_directory(scratch / "A:");
    std::string record = testing::DefaultAnswersRecord();
    // Days are numbered from Monday as 1. Cases further down overwrite this byte with 3 for
    // Wednesday and 7 for no backup day.
    record[36] = 2;                         // Tuesday
    record[37] = deleteLogs ? '\0' : '\1';  // keep the log or not
    record[38] = 1;                         // drive A:
    WriteFile("VERLA.SYS", record);
    WriteFile("WC30/ACTIVITY.001", kLog1);
    WriteFile("WC30/ACTIVITY.002", kLog2);
    WriteFile("WC30/ACTIVITY.003", kLog3);
    // Node 3 stands before node 2, and its name is in lower case while the file on disk is
    // ACTIVITY.003. The tests thus also need the nodes put in order and the log found whatever its
    // case. Output keeps each name as it is written here.
    board =
        ParseBoardFile("Credit = The Lighthouse\nNode 3 = WC30/activity.003\nNode 2 = C:\\WC30\\ACTIVITY.002\n").board;
    // Only nodes 2 and 3 are in nodeLogs; node 1's log is the one the settings record names.
    // Clearing nodeLogs therefore leaves a board of one node.
    ASSERT_EQ(board.nodeLogs.size(), 2U);
  }

  // Gives the code the run stopped with, 0 for a run that reached its end. A refused backup also
  // gives 0 unless a refusal exit code has been set.
  int Run(bool strict = false) { return VERLA_STOP_CODE(run::BatchRunSequence(headless, board, strict)); }
  // The same with --json stats.json; the file read back, checked against
  // its schema, published and closed.
  nlohmann::json RunWithJson(int expectedCode = 0, bool history = false) {
    // The checks in here are EXPECT and not ASSERT, because a fatal assertion returns without a
    // value and this method has to return the parsed file. If the run left no valid JSON, the
    // parse at the end throws and the test fails there.
    run::StatisticsRequest request;
    request.jsonFile = "stats.json";
    request.pageFile = "index.html";
    request.history = history;
    EXPECT_EQ(VERLA_STOP_CODE(run::BatchRunSequence(headless, board, false, request)), expectedCode) << failures.Take();
    std::string complaint;
    EXPECT_EQ(report::testing::ValidateAgainstSchema((scratch / "stats.json").string(), &complaint), 0) << complaint;
    return nlohmann::json::parse(ReadFile("stats.json"));
  }
};

TEST_F(NodeBatchTest, OneBulletinForTheBoardAndEachLogBackedUpUnderItsNodesName) {
  MakeBoard();
  Fresh();
  ASSERT_EQ(Run(), 0) << failures.Take();
  const std::string out = lines.Take();
  // A log whose calls fall on one day is reported as "from" that day, one that spans days as "to".
  // The total adds 2 + 2 + 1 lines and takes the earliest start and the latest end.
  EXPECT_NE(out.find("Scanned the activity log C:\\WC30\\ACTIVITY.001 of node 1: 2 lines, reporting period from "
                     "12/22/26\n"
                     "Scanned the activity log C:\\WC30\\ACTIVITY.002 of node 2: 2 lines, reporting period 12/21/26 "
                     "to 12/22/26\n"
                     "Scanned the activity log WC30/activity.003 of node 3: 1 line, reporting period from 12/22/26\n"
                     "The board's 3 nodes together: 5 lines, reporting period 12/21/26 to 12/22/26\n"),
            std::string::npos)
      << out;
  const std::string bulletin = ReadFile("WC30/BULL1.BBS");
  // The start can only come from node 2's log and the bulletin is a single file, so this period
  // shows that it was made from the logs together.
  EXPECT_NE(bulletin.find("12/21/26 to 12/22/26"), std::string::npos);
  // The backups, node 1's under the name it always had.
  EXPECT_EQ(ReadFile("A:/12222026.log"), kLog1);
  // The name is the date as month, day and year. Node 1 has the extension .log, the other nodes
  // their number in three digits.
  EXPECT_EQ(ReadFile("A:/12222026.002"), kLog2);
  EXPECT_EQ(ReadFile("A:/12222026.003"), kLog3);
  for (const char* log : {"WC30/ACTIVITY.001", "WC30/ACTIVITY.002", "WC30/ACTIVITY.003"})
    EXPECT_FALSE(Exists(log)) << log;
  // The text has to match what the run prints, spelling included, with each log's name as the
  // settings or the board file give it.
  EXPECT_NE(out.find("Deleteing : C:\\WC30\\ACTIVITY.001"), std::string::npos) << out;
  EXPECT_NE(out.find("Deleteing : C:\\WC30\\ACTIVITY.002"), std::string::npos) << out;
  EXPECT_NE(out.find("Deleteing : WC30/activity.003"), std::string::npos) << out;
}

TEST_F(NodeBatchTest, TheSpaceTestCountsEveryLogBeforeTheFirstIsWritten) {
  // 269 bytes. With 269 or 268 free nothing may be copied, with 270 everything is. The largest log
  // has 108 bytes, so a test made log by log would let the first copy through in each case.
  const std::int64_t total = static_cast<std::int64_t>(kLog1.size() + kLog2.size() + kLog3.size());
  struct Case {
    std::int64_t freeBytes;
    bool copied;
  };
  // Each log alone would fit in every case; equal counts as not enough.
  for (const Case c : {Case{total, false}, Case{total - 1, false}, Case{total + 1, true}}) {
    SCOPED_TRACE(c.freeBytes);
    MakeBoard();
    Fresh();
    file::SetFreeSpaceOverride(c.freeBytes);
    ASSERT_EQ(Run(), 0) << failures.Take();
    const std::string out = lines.Take();
    EXPECT_EQ(Exists("A:/12222026.log"), c.copied);
    EXPECT_EQ(Exists("A:/12222026.002"), c.copied);
    EXPECT_EQ(Exists("A:/12222026.003"), c.copied);
    // The logs are deleted only after a copy, so after a refusal the log has to be where it was.
    EXPECT_EQ(Exists("WC30/ACTIVITY.002"), !c.copied);
    if (!c.copied) {
      EXPECT_NE(out.find("Disk A: as " + std::to_string(c.freeBytes) + " bytes free.\nFile size " +
                         std::to_string(total) + " bytes...\nNot enough disk space.\n"),
                std::string::npos)
          << out;
      // --strict reports it.
      MakeBoard();
      // The board is built afresh so that the second run meets the same state as the first. The
      // first run was refused with code 0; now that a refusal exit code is set, the same refusal
      // gives 73.
      Fresh();
      file::SetFreeSpaceOverride(c.freeBytes);
      backup::SetRefusalExitCode(73);
      EXPECT_EQ(Run(true), 73);
      // Put back to 0 because the code outlives the run, and the next case expects a plain run to
      // end with 0.
      backup::SetRefusalExitCode(0);
    }
    file::SetFreeSpaceOverride(std::nullopt);
  }
}

TEST_F(NodeBatchTest, ANodeLogNotThereYetIsNamedAndTheOthersAreBackedUp) {
  MakeBoard();
  fs::remove(scratch / "WC30/ACTIVITY.002");
  Fresh();
  ASSERT_EQ(Run(), 0) << failures.Take();
  const std::string out = lines.Take();
  EXPECT_NE(out.find("The activity log C:\\WC30\\ACTIVITY.002 of node 2 is not there yet (the board makes it at its "
                     "next call): no calls counted for it\n"),
            std::string::npos)
      << out;
  // Node 1's two lines and node 3's one make 3. With node 2's log gone, no call is left from
  // 12/21/26, so the period starts a day later. The board's line writes both dates even when they
  // are equal.
  EXPECT_NE(out.find("The board's 3 nodes together: 3 lines, reporting period 12/22/26 to 12/22/26\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Not Copying the activity log C:\\WC30\\ACTIVITY.002 of node 2: it is not there yet.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadFile("A:/12222026.log"), kLog1);
  EXPECT_FALSE(Exists("A:/12222026.002"));
  EXPECT_EQ(ReadFile("A:/12222026.003"), kLog3);

  // Strict, it is the missing log it always was, and nothing is written.
  MakeBoard();
  fs::remove(scratch / "WC30/ACTIVITY.002");
  Fresh();
  // Without strict the same board ran to its end with 0. Here the absent log of node 2 stops the
  // run before node 1's log is copied or deleted, as the checks on drive A: and on ACTIVITY.001
  // show.
  EXPECT_EQ(Run(true), file::kFileNotFound);
  EXPECT_NE(failures.Take().find("Runtime error 002 at 0002:0010."), std::string::npos);
  EXPECT_FALSE(Exists("A:/12222026.log"));
  EXPECT_TRUE(Exists("WC30/ACTIVITY.001"));
}

TEST_F(NodeBatchTest, ARerunOnTheBackupDayKeepsEachNodesEarlierCopy) {
  MakeBoard();
  Fresh();
  ASSERT_EQ(Run(), 0) << failures.Take();
  // Node 2 takes a call after the first run made its new log.
  const std::string later = "Tue 12/22/26 20:00 [2] - Ed Vale logged on at 1200 bps\r\n";
  // The first run deleted the logs, so new ones are put in their place. The empty ones for nodes 1
  // and 3 check that copying nothing leaves the earlier backup as it was.
  WriteFile("WC30/ACTIVITY.001", "");
  WriteFile("WC30/ACTIVITY.002", later);
  WriteFile("WC30/ACTIVITY.003", "");
  Fresh();
  ASSERT_EQ(Run(), 0) << failures.Take();
  EXPECT_EQ(ReadFile("A:/12222026.log"), kLog1);
  // The second copy on the same date is added after the first, not written over it, so both of
  // node 2's logs stand in one file in the order they were made.
  EXPECT_EQ(ReadFile("A:/12222026.002"), kLog2 + later);
  EXPECT_EQ(ReadFile("A:/12222026.003"), kLog3);
}

TEST_F(NodeBatchTest, EveryFailedOperationStopsTheRunAndNoLogGoesWithoutItsBackup) {
  MakeBoard();
  Fresh();
  // A clean run records its file operations in order. The loop then repeats the run once for each
  // of them on an identical board, so that operation n is the same one each time. Operations count
  // from 1, hence trace[n - 1].
  const std::vector<file::Op> trace = testing::TracedOperations([&] { ASSERT_EQ(Run(), 0); });
  const std::pair<const char*, const char*> logs[] = {{"WC30/ACTIVITY.001", "A:/12222026.log"},
                                                      {"WC30/ACTIVITY.002", "A:/12222026.002"},
                                                      {"WC30/ACTIVITY.003", "A:/12222026.003"}};
  const std::string contents[] = {kLog1, kLog2, kLog3};
  int stopped = 0;
  for (std::size_t n = 1; n <= trace.size(); ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " " + file::OpName(trace[n - 1]));
    MakeBoard();
    Fresh();
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    const int code = Run();
    file::ClearFaults();
    // A fault need not stop the run. Where it does, the code and the printed runtime error have to
    // be those of the injected access denied, error 5.
    if (code != 0) {
      ++stopped;
      EXPECT_EQ(code, file::kAccessDenied);
      EXPECT_NE(failures.Take().find("Runtime error 005 at "), std::string::npos);
    }
    // Whatever failed, a log is either still there whole or in its backup.
    for (std::size_t i = 0; i < 3; ++i) {
      // The whole content is compared, so a copy cut short does not count as a backup. Both may be
      // true when the fault comes after the copy and before the log is deleted.
      const bool kept = Exists(logs[i].first) && ReadFile(logs[i].first) == contents[i];
      const bool backedUp = Exists(logs[i].second) && ReadFile(logs[i].second) == contents[i];
      EXPECT_TRUE(kept || backedUp) << logs[i].first;
    }
  }
  // Guards against an empty pass: if the injected faults did not take effect, each run would end
  // with 0 and the checks in the loop would still hold.
  EXPECT_GT(stopped, 20);
}

TEST_F(NodeBatchTest, TheStatisticsFileGivesEachNodesOwnFiguresAndTheBackup) {
  MakeBoard();
  // Node 3's log had its line ends converted: read as one line, and told.
  const std::string converted =
      "Tue 12/22/26 11:00 [3] - Di Moss logged on at 9600 bps\n"
      "Tue 12/22/26 11:30 [3] - Ed Vale logged on at 1200 bps\n";
  WriteFile("WC30/ACTIVITY.003", converted);
  // MakeBoard gives the board its own credit; without one the run adds the second of the two
  // warnings checked below.
  board.credit.reset();  // the shipped example credit: told too
  Fresh();
  const nlohmann::json j = RunWithJson();
  const std::string logs[] = {kLog1, kLog2, converted};
  const char* names[] = {"C:\\WC30\\ACTIVITY.001", "C:\\WC30\\ACTIVITY.002", "WC30/activity.003"};
  ASSERT_EQ(j["nodes"].size(), 3U);
  ActivityTallies sum{};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const nlohmann::json& node = j["nodes"][i];
    EXPECT_EQ(node["node"], i + 1);
    EXPECT_EQ(node["log"]["name"], names[i]);
    EXPECT_EQ(node["log"]["there"], true);
    EXPECT_EQ(node["log"]["bytes"], logs[i].size()) << "measured before the backup took it away";
    bool taken = false;
    std::uint64_t lines = 0;
    // The expected figures come from a separate scan of the text the test wrote, not from the
    // run's own counts. Both taken and lines start anew for each log, so nothing carries over from
    // one node to the next.
    ActivityTallies want = analysis::ReferenceScan(logs[i], taken, &lines);
    // The scan gives only the counts; the figures derived from them must be filled in before the
    // two sets are compared.
    bulletin::SetDerivedFigures(want);
    EXPECT_EQ(node["log"]["lines"], lines);
    report::testing::ExpectSameCounts(report::testing::FromJson(node), want);
    sum.Calls14400 += want.Calls14400;
    sum.Calls9600 += want.Calls9600;
    sum.Calls2400 += want.Calls2400;
    sum.LocalLogons += want.LocalLogons;
  }
  // Index 1 is node 2. Its start date is the board's as well, since no other log goes back that
  // far. The file gives dates in ISO form and keeps the log's own form under end_as_written.
  EXPECT_EQ(j["nodes"][1]["reporting_period"]["start"], "2026-12-21");
  EXPECT_EQ(j["reporting_period"]["start"], "2026-12-21");
  EXPECT_EQ(j["reporting_period"]["end_as_written"], "12/22/26");
  EXPECT_EQ(j["calls"]["by_speed"]["bps_14400"], sum.Calls14400);
  EXPECT_EQ(j["calls"]["by_speed"]["bps_9600"], sum.Calls9600);
  EXPECT_EQ(j["calls"]["local_logons"], sum.LocalLogons);
  EXPECT_EQ(j["log"], j["nodes"][0]["log"]) << "the settings' log is node 1's";

  const nlohmann::json& b = j["backup"];
  EXPECT_EQ(b["outcome"], "made");
  EXPECT_EQ(b["drive"], "A:");
  // 105 + 108 + 110 = 323: the converted log takes the place of kLog3, and its bytes count as they
  // are on disk.
  EXPECT_EQ(b["bytes_needed"], kLog1.size() + kLog2.size() + converted.size());
  ASSERT_EQ(b["files"].size(), 3U);
  EXPECT_EQ(b["files"][0]["backup"], "A:12222026.log");
  EXPECT_EQ(b["files"][1]["backup"], "A:12222026.002");
  EXPECT_EQ(b["files"][2]["backup"], "A:12222026.003");
  for (const nlohmann::json& f : b["files"]) EXPECT_EQ(f["log_taken"], "deleted");

  ASSERT_EQ(j["warnings"].size(), 2U) << j["warnings"];
  EXPECT_TRUE(
      j["warnings"][0].get<std::string>().starts_with("The activity log WC30/activity.003 of node 3 has line "
                                                      "feeds but no carriage return"));
  EXPECT_TRUE(j["warnings"][1].get<std::string>().starts_with("The credit line on pages 2 to 4 is the shipped"));
  const std::string out = lines.Take();
  // The warning in the file and the one on the console have to be the same text, on a line of its
  // own.
  EXPECT_NE(out.find(j["warnings"][0].get<std::string>() + "\n"), std::string::npos) << "as printed: " << out;
}

TEST_F(NodeBatchTest, TheStatisticsFileSaysWhatTheBackupCameTo) {
  struct Case {
    const char* name;
    int backupDay;
    std::optional<std::int64_t> freeBytes;
    bool node2There;
    int exitCode;
    const char* outcome;
    const char* reasonHas;
    // The expected log_taken of each entry in the backup's list of files, in the list's order. It
    // is empty when no backup is due, as no files are listed then.
    std::vector<const char*> taken;
  };
  // Free space is left alone where it is nullopt. In the refused case 100 bytes would hold node
  // 3's 56 but not the 269 of all three, so none is copied. When one node's log is absent the
  // others are still backed up and the outcome remains "made".
  const Case cases[] = {
      {"made", 2, std::nullopt, true, 0, "made", "copied", {"deleted", "deleted", "deleted"}},
      {"refused",
       2,
       100,
       true,
       73,
       "refused",
       "100 bytes free, 269 needed",
       {"not_copied", "not_copied", "not_copied"}},
      {"not the day", 3, std::nullopt, true, 0, "not_due", "the backup day is Wednesday, today is Tuesday", {}},
      {"no day", 7, std::nullopt, true, 0, "not_due", "no backup day is set", {}},
      {"a node not there yet",
       2,
       std::nullopt,
       false,
       0,
       "made",
       "the logs that are there",
       {"not_there_yet", "deleted", "deleted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBoard();
    std::string record = ReadFile("VERLA.SYS");
    // Patches the day in the record MakeBoard has just written, so it has to come after MakeBoard
    // and before the run reads the settings.
    record[36] = static_cast<char>(c.backupDay);
    WriteFile("VERLA.SYS", record);
    if (!c.node2There) fs::remove(scratch / "WC30/ACTIVITY.002");
    Fresh();
    file::SetFreeSpaceOverride(c.freeBytes);
    backup::SetRefusalExitCode(73);
    const nlohmann::json j = RunWithJson(c.exitCode);
    // Both settings are put back before the assertions, because a failed ASSERT leaves the test at
    // once and would skip anything after it.
    backup::SetRefusalExitCode(0);
    file::SetFreeSpaceOverride(std::nullopt);
    EXPECT_EQ(j["backup"]["outcome"], c.outcome);
    EXPECT_NE(j["backup"]["reason"].get<std::string>().find(c.reasonHas), std::string::npos) << j["backup"];
    ASSERT_EQ(j["backup"]["files"].size(), c.taken.size()) << j["backup"];
    for (std::size_t i = 0; i < c.taken.size(); ++i) EXPECT_EQ(j["backup"]["files"][i]["log_taken"], c.taken[i]) << i;
    if (!c.node2There) {
      EXPECT_EQ(j["nodes"][1]["log"]["there"], false);
      EXPECT_EQ(j["nodes"][1]["log"]["bytes"], 0);
      // The absent log is listed ahead of those that were copied, so the first entry belongs to
      // node 2 and not to node 1.
      EXPECT_EQ(j["backup"]["files"][0]["node"], 2);
    }
  }
}

TEST_F(NodeBatchTest, ThePageHasATableOfNodesWithTheFiguresOfTheFile) {
  MakeBoard();
  Fresh();
  const nlohmann::json j = RunWithJson();
  const std::string page = ReadFile("index.html");
  ASSERT_NE(page.find("<h2>Nodes</h2>"), std::string::npos);
  // Each figure on the page carries its path in the JSON file. With a slash in front, the path is
  // a JSON pointer, so the number shown is compared with the very value it claims to show.
  const std::regex figure("data-figure=\"(nodes/[^\"]+)\">(-?[0-9]+)<");
  int shown = 0;
  for (auto m = std::sregex_iterator(page.begin(), page.end(), figure); m != std::sregex_iterator(); ++m, ++shown)
    EXPECT_EQ(std::to_string(j.at(nlohmann::json::json_pointer("/" + (*m)[1].str())).get<std::int64_t>()), (*m)[2])
        << (*m)[1];
  // The loop passes if the pattern matches nothing, so the count of 15 is what proves that the
  // figures are there.
  EXPECT_EQ(shown, 3 * 5) << "five figures a node";
  for (const char* log : {"C:\\WC30\\ACTIVITY.002", "WC30/activity.003", "12/21/26 to 12/22/26"})
    EXPECT_NE(page.find(log), std::string::npos) << log;
  // A board of one node has no such table.
  MakeBoard();
  board.nodeLogs.clear();
  Fresh();
  (void)RunWithJson();  // the file itself is checked in the call
  EXPECT_EQ(ReadFile("index.html").find("<h2>Nodes</h2>"), std::string::npos);
}

TEST_F(NodeBatchTest, TheHistoryReadsEveryNodesBackupsAndLogs) {
  MakeBoard();
  Fresh();
  ASSERT_EQ(Run(), 0) << failures.Take();
  // The first run moved four calls into the backups. These new logs add two, and node 2's empty
  // log still has to appear among the sources.
  WriteFile("WC30/ACTIVITY.001", "Wed 12/23/26 09:00 [1] - Fay Moor logged on at 14400 bps\r\n");
  WriteFile("WC30/ACTIVITY.002", "");
  WriteFile("WC30/ACTIVITY.003", "Wed 12/23/26 10:00 [3] - Gus Pike logged on at 9600 bps\r\n");
  Fresh();
  // Wednesday, while the backup day is Tuesday: this run makes no backup, so the new logs stay and
  // are read beside the copies of the day before.
  SetTodayOverride(CalendarDate{2026, 12, 23, 3});
  const nlohmann::json j = RunWithJson(0, true);
  std::vector<std::string> sources;
  for (const nlohmann::json& source : j["history"]["sources"]) sources.push_back(source["name"]);
  // Sorted because the test is about which sources were read, not the order in which they are
  // listed.
  std::sort(sources.begin(), sources.end());
  const std::vector<std::string> expected = {"A:12222026.002",         "A:12222026.003",         "A:12222026.log",
                                             "C:\\WC30\\ACTIVITY.001", "C:\\WC30\\ACTIVITY.002", "WC30/activity.003"};
  EXPECT_EQ(sources, expected);
  std::int64_t calls = 0;
  // Summed over the weeks, so the check does not depend on how the calls are divided among them. A
  // call read both from a log and from its backup would make the sum too high.
  for (const nlohmann::json& week : j["history"]["weeks"]) calls += week["calls"].get<std::int64_t>();
  EXPECT_EQ(calls, 6) << "four calls backed up, two since";
}

TEST_F(NodeBatchTest, ABoardOfOneNodeOnAQuietBackupDaySaysItsLogWasNotThere) {
  MakeBoard();
  board.nodeLogs.clear();
  fs::remove(scratch / "WC30/ACTIVITY.001");
  Fresh();
  const nlohmann::json j = RunWithJson();
  EXPECT_EQ(j["log"]["there"], false);
  EXPECT_EQ(j["log"]["bytes"], 0) << "null only for a stream";
  ASSERT_EQ(j["nodes"].size(), 1U);
  EXPECT_EQ(j["nodes"][0]["log"], j["log"]);
  // With no log at all to copy the outcome is "skipped", unlike the board above where the other
  // nodes' logs still made a backup. The run itself ends with 0.
  EXPECT_EQ(j["backup"]["outcome"], "skipped");
  EXPECT_EQ(j["backup"]["reason"], "the activity log is not there yet");
  EXPECT_EQ(j["backup"]["files"][0]["log_taken"], "not_there_yet");
  // Cuts the output to the warning's length, which checks that the warning is the first thing
  // printed.
  EXPECT_EQ(j["warnings"][0], lines.Take().substr(0, j["warnings"][0].get<std::string>().size()));
}

// A quiet night of the whole board, no node's log there yet: the bulletin
// the last run wrote stays, and each log is named on the backup day. With
// one node's log there the board is scanned as on any night.
TEST_F(NodeBatchTest, AQuietNightOfEveryNodeKeepsTheBulletin) {
  const struct {
    const char* name;
    bool node3There;
  } cases[] = {{"no log there", false}, {"node 3's log there", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBoard();
    // A text no real run would write, so comparing the file afterwards tells whether the bulletin
    // was written again.
    WriteFile("WC30/BULL1.BBS", "last night's bulletin\r\n");
    fs::remove(scratch / "WC30/ACTIVITY.001");
    fs::remove(scratch / "WC30/ACTIVITY.002");
    if (!c.node3There) fs::remove(scratch / "WC30/ACTIVITY.003");
    Fresh();
    ASSERT_EQ(Run(), 0) << failures.Take();
    const std::string out = lines.Take();
    if (c.node3There) {
      EXPECT_NE(ReadFile("WC30/BULL1.BBS"), "last night's bulletin\r\n");
      EXPECT_NE(out.find("The board's 3 nodes together: 1 line"), std::string::npos) << out;
      EXPECT_EQ(ReadFile("A:/12222026.003"), kLog3);
      continue;
    }
    EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), "last night's bulletin\r\n");
    // The whole output is compared, so scan lines or a board total would fail the test as well.
    EXPECT_EQ(out,
              "No activity log of the board's 3 nodes is there yet (the board makes them at its next calls): the "
              "bulletin is kept as the last run wrote it\n"
              "Not Copying the activity log C:\\WC30\\ACTIVITY.001 of node 1: it is not there yet.\n"
              "Not Copying the activity log C:\\WC30\\ACTIVITY.002 of node 2: it is not there yet.\n"
              "Not Copying the activity log WC30/activity.003 of node 3: it is not there yet.\n");
    // Not even an empty copy or a temporary may be left on the backup drive.
    EXPECT_TRUE(fs::is_empty(scratch / "A:"));
  }
}

// --quiet on a board of nodes: the refusal for all the logs is a warning.
TEST_F(NodeBatchTest, AQuietRunPrintsTheRefusalForAllTheLogs) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "copied");
    MakeBoard();
    Fresh();
    // 10 bytes are too few for the 269 of the logs; 1 << 20, or 1048576, are ample.
    file::SetFreeSpaceOverride(refused ? 10 : 1 << 20);
    // Writes to the same descriptors the fixture captures, so lines and failures see this
    // backend's output too.
    terminal::HeadlessBackend quiet{lines.fds[1], failures.fds[1]};
    quiet.PrintWarningsOnly();
    console::SetBackend(&quiet);
    ASSERT_EQ(VERLA_STOP_CODE(run::BatchRunSequence(quiet, board, false)), 0) << failures.Take();
    const std::string total = std::to_string(kLog1.size() + kLog2.size() + kLog3.size());
    // A successful run prints nothing here, not even the lines about deleted logs, while a refusal
    // keeps all three of its lines.
    EXPECT_EQ(lines.Take(),
              refused ? "Disk A: as 10 bytes free.\nFile size " + total + " bytes...\nNot enough disk space.\n" : "");
    file::SetFreeSpaceOverride(std::nullopt);
  }
}

}  // namespace
}  // namespace verla

namespace verla {
namespace {

// The backup day of a board of several nodes clears killed runs'
// temporaries from the backup drive before its one space test: through
// the running user's own link to the drive's directory, as always; through
// another user's link, nothing there is removed, the backup stops with
// access denied and every log stays.
TEST_F(NodeBatchTest, TheBackupDriveIsClearedOnlyThroughALinkItMayFollow) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  // The child ends at once and is waited for, which yields the number of a process that no longer
  // exists. Until it is reaped, the number would still be in use. _exit keeps the child from
  // running the test program's exit handlers or flushing its copied buffers.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  // Shaped like the temporary of a killed run: a dot, the backup's name, then the number of the
  // process that made it.
  const std::string leftover = ".12222026.log.verla-" + std::to_string(gone) + ".12345-Ab12Cd";
  const struct {
    const char* what;
    uid_t owner;      // of the link A:
    bool spaceShort;  // the drive's space short of the logs': no refusal tells of their disk
    int code;
  } cases[] = {
      {"another user's link", static_cast<uid_t>(testing::kNobody), false, file::kAccessDenied},
      {"another user's link to a drive short of space", static_cast<uid_t>(testing::kNobody), true,
       file::kAccessDenied},
      {"the running user's link", geteuid(), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBoard();
    // The real directory has to go before a link can take its name; the leftover is then placed in
    // the directory the link leads to.
    fs::remove(scratch / "A:");
    fs::create_directory(scratch / "theirs");
    WriteFile("theirs/" + leftover, "left behind");
    fs::create_directory_symlink("theirs", scratch / "A:");
    // lchown changes the owner of the link itself, where chown would follow it to the directory.
    // Only the link's owner differs between the cases.
    ASSERT_EQ(lchown((scratch / "A:").c_str(), c.owner, c.owner), 0);
    Fresh();
    if (c.spaceShort) file::SetFreeSpaceOverride(10);
    EXPECT_EQ(Run(), c.code) << failures.Take();
    file::SetFreeSpaceOverride(std::nullopt);
    // When the link is refused the leftover and the logs all stay and no backup appears; when it
    // is followed, each of these turns round. The files are looked up under theirs, so the checks
    // do not go through the link.
    EXPECT_EQ(Exists("theirs/" + leftover), c.code != 0);
    EXPECT_EQ(Exists("WC30/ACTIVITY.001"), c.code != 0);
    EXPECT_EQ(Exists("WC30/ACTIVITY.002"), c.code != 0);
    EXPECT_EQ(Exists("theirs/12222026.log"), c.code == 0);
    lines.Take();
  }
}

}  // namespace
}  // namespace verla
