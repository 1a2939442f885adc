#pragma once
// The unattended run with --json, --html and --history on a board whose
// backups go to A:, in-process, and what it writes read back without the
// moment it was made: the fixture of the tests that compare a run from the
// history's records with one that reads every file (--rescan).
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "records/board_file.h"
#include "run/batch_run.h"
#include "run/kept_history.h"
#include "support/headless_batch.h"
#include "support/test_support.h"

namespace verla::testing {

class HistoryBatchTest : public HeadlessBatchTest {
 protected:
  void SetUp() override {
    HeadlessBatchTest::SetUp();
    board = ParseBoardFile("Credit = The Lighthouse\n").board;
    std::filesystem::create_directory_symlink(".", scratch / "C:");
    std::string record = DefaultAnswersRecord();
    record[38] = 1;  // the backups on A:
    WriteFile("VERLA.SYS", record);
  }

  // One run in a fresh process; its exit code.
  int Run(bool rescan = false) {
    Fresh();
    return RunHere(rescan);
  }
  // One run in this process as it stands.
  int RunHere(bool rescan = false) {
    run::StatisticsRequest statistics;
    statistics.jsonFile = "stats.json";
    statistics.pageFile = "stats.html";
    statistics.history = true;
    const int code =
        VERLA_STOP_CODE(run::BatchRunSequence(headless, board, false, statistics, rescan, run::BackupStep::kSkipped));
    (void)lines.Take();     // the lines are the same ones with or without records
    (void)failures.Take();  // what a stop said is not looked at here
    return code;
  }

  // The statistics file and page, but for the moment they were made.
  std::string Written() {
    nlohmann::json j = nlohmann::json::parse(ReadFile("stats.json"));
    j.erase("made");
    static const std::regex made("<p class=\"made\">.*?</p>");
    return j.dump(1) + "\n" + std::regex_replace(ReadFile("stats.html"), made, "");
  }
  // What a run that reads every file writes; the records kept before it
  // stay as they were.
  std::string Rescanned() {
    const std::string kept = Exists(run::kHistoryRecordsFileName) ? ReadFile(run::kHistoryRecordsFileName) : "";
    EXPECT_EQ(Run(true), 0);
    const std::string written = Written();
    if (!kept.empty()) Replace(run::kHistoryRecordsFileName, kept);
    return written;
  }

  // A new file of the run's user at path, mode 0600, holding bytes.
  void Replace(const std::string& path, const std::string& bytes) {
    std::filesystem::remove(path);
    WriteFile(path, bytes);
    chmod(path.c_str(), 0600);
  }
};

}  // namespace verla::testing
