// The unattended run in-process, on the console's headless backend: a board
// whose log has LF line ends, then the same run with each of its file
// operations failing in turn; and a quiet night whose look for the log fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "common/clock.h"
#include "file/dos_error.h"
#include "records/board_file.h"
#include "run/batch_run.h"
#include "run/statistics_run.h"
#include "support/headless_batch.h"
#include "support/seams/fault_injection.h"
#include "support/seams/moments.h"
#include "support/test_support.h"
#include "terminal/headless.h"

namespace verla {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOldBulletin = "last night's bulletin\r\n";

class BatchSequenceTest : public testing::HeadlessBatchTest {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    board = ParseBoardFile("Credit = The Lighthouse\n").board;
    ASSERT_TRUE(board.present);
  }

  void MakeBoard(bool withLog, const char* lineEnd = "\n") {
    for (auto& e : fs::directory_iterator(scratch)) fs::remove_all(e.path());
    fs::create_directory_symlink(".", scratch / "C:");
    WriteFile("VERLA.SYS", testing::DefaultAnswersRecord());
    WriteFile("WC30/BULL1.BBS", kOldBulletin);
    if (withLog) {
      std::string log;
      for (const std::string& line : testing::NineLineSampleLog()) log += line + lineEnd;
      WriteFile("WC30/ACTIVITY.001", log);
    } else {
      fs::create_directory(scratch / "WC30");
    }
  }

  // One batch run; its exit code.
  int Run(run::BackupStep step = run::BackupStep::kAsPlanned, bool strict = false,
          const run::StatisticsRequest& statistics = {}) {
    return VERLA_STOP_CODE(run::BatchRunSequence(headless, board, strict, statistics, false, step));
  }
  // The same run printing only its warnings (--quiet).
  int RunQuietly() {
    terminal::HeadlessBackend quiet{lines.fds[1], failures.fds[1]};
    quiet.PrintWarningsOnly();
    console::SetBackend(&quiet);
    return VERLA_STOP_CODE(run::BatchRunSequence(quiet, board, false));
  }

  // VERLA.SYS with the backup on the fixture's Tuesday into the board
  // directory, the log deleted after its copy.
  void BackUpTodayAndDelete() {
    std::string settings = testing::DefaultAnswersRecord();
    settings[36] = 2;  // BackupDay: Tuesday
    settings[37] = 0;  // KeepLog: no
    settings[38] = 0;  // BackupDrive: the board directory
    WriteFile("VERLA.SYS", settings);
  }
};

const std::string kHint =
    "The activity log C:\\WC30\\ACTIVITY.001 has line feeds but no carriage return: its lines end at CR, and it "
    "looks converted to LF line ends (convert it back, e.g. with unix2dos)\n";

TEST_F(BatchSequenceTest, EveryFailedOperationStopsTheRunOrOnlyLosesAHint) {
  MakeBoard(true);
  Fresh();
  int untouched = -1;
  const std::vector<file::Op> trace = testing::TracedOperations([&] { untouched = Run(); });
  ASSERT_EQ(untouched, 0) << failures.Take();
  const std::string output = lines.Take();
  const std::string bulletin = ReadFile("WC30/BULL1.BBS");
  ASSERT_NE(output.find("\n" + kHint), std::string::npos) << output;
  ASSERT_TRUE(output.starts_with("Scanned the activity log C:\\WC30\\ACTIVITY.001: 1 line, ")) << output;
  ASSERT_NE(bulletin.find("From : The Lighthouse\r\n"), std::string::npos);

  const std::string withoutHint = std::string(output).erase(output.find(kHint), kHint.size());
  int hintsLost = 0, probesLost = 0;
  for (std::size_t n = 1; n <= trace.size(); ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " " + file::OpName(trace[n - 1]));
    MakeBoard(true);
    Fresh();
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    const int code = Run();
    const std::string out = lines.Take();
    const std::string now = ReadFile("WC30/BULL1.BBS");
    if (code == 0) {
      // Only the looks at the log may fail without a stop, and the run is
      // whole: the look for a missing log (the log is there, and read), the
      // looks for a checkpoint (the log is read from its first byte), and
      // the look at its line ends (the hint is missing).
      EXPECT_EQ(now, bulletin);
      if (out == output) {
        ++probesLost;
      } else {
        EXPECT_EQ(out, withoutHint);
        ++hintsLost;
      }
    } else {
      EXPECT_EQ(code, file::kAccessDenied);
      EXPECT_NE(failures.Take().find("Runtime error 005 at "), std::string::npos);
      EXPECT_TRUE(now == kOldBulletin || now == bulletin);
    }
  }
  EXPECT_EQ(probesLost, 4) << "the look for a missing log; the open of the checkpoint file, the look at the "
                              "log's identity and the read for its last line end";
  EXPECT_GE(hintsLost, 3) << "the open, read and close of the look at the line ends";
}

TEST_F(BatchSequenceTest, AQuietNightWhoseLookForTheLogFailsIsTheMissingLogItAlwaysWas) {
  MakeBoard(false);
  Fresh();
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(lines.Take().starts_with("The activity log C:\\WC30\\ACTIVITY.001 is not there yet"));

  MakeBoard(false);
  Fresh();
  file::InjectFault({file::Op::Stat, 1, file::kAccessDenied});
  EXPECT_EQ(Run(), file::kFileNotFound);
  EXPECT_EQ(lines.Take(), "");
  EXPECT_NE(failures.Take().find("Runtime error 002 at 0002:0010."), std::string::npos);
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), kOldBulletin);
}

// The statistics named as a backup of the board are refused before any
// write; when the backup drive cannot be listed its backups cannot be told,
// and the run stops with the listing's error, nothing written either.
TEST_F(BatchSequenceTest, StatisticsOverABackupAreRefusedAlsoWhenTheDriveCannotBeListed) {
  const run::StatisticsRequest overBackup{std::string("1012026.log"), std::nullopt, false};
  const struct Case {
    const char* what;
    bool listingFails;
    int code;
    const char* where;
  } cases[] = {{"the drive listed", false, file::kAccessDenied, "Runtime error 005 at 0007:0030."},
               {"the listing fails", true, file::kTooManyOpenFiles, "Runtime error 004 at 0007:0031."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBoard(true);
    WriteFile("1012026.log", "an older backup\r\n");
    Fresh();
    std::vector<file::Op> trace;
    if (c.listingFails) {
      // The listing is the last operation of the refused run.
      trace = testing::TracedOperations(
          [&] { (void)VERLA_STOP_CODE(run::BatchRunSequence(headless, board, false, overBackup)); });
      ASSERT_FALSE(trace.empty());
      ASSERT_EQ(trace.back(), file::Op::Open);
      MakeBoard(true);
      WriteFile("1012026.log", "an older backup\r\n");
      Fresh();
      file::InjectFaultAtOperation(static_cast<int>(trace.size()), file::kTooManyOpenFiles);
    }
    EXPECT_EQ(VERLA_STOP_CODE(run::BatchRunSequence(headless, board, false, overBackup)), c.code);
    EXPECT_NE(failures.Take().find(c.where), std::string::npos);
    EXPECT_EQ(ReadFile("1012026.log"), "an older backup\r\n");
    EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), kOldBulletin);
    lines.Take();
  }
}

}  // namespace
}  // namespace verla

namespace verla {
namespace {

// --no-backup on the backup day: the bulletin is written as on any night,
// the log stays as it was and no backup is made; one line says so. The run
// without it, on the same board, backs up and deletes.
TEST_F(BatchSequenceTest, NoBackupLeavesTheLogAndTheBackupDriveAlone) {
  const struct {
    const char* name;
    run::BackupStep step;
    bool backedUp;
    const char* outcome;  // as the statistics file tells it
  } cases[] = {
      {"as planned", run::BackupStep::kAsPlanned, true, "made"},
      {"--no-backup", run::BackupStep::kSkipped, false, "skipped"},
  };
  run::StatisticsRequest statistics;
  statistics.jsonFile = "stats.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBoard(true);
    BackUpTodayAndDelete();
    const std::string log = ReadFile("WC30/ACTIVITY.001");
    Fresh();
    ASSERT_EQ(Run(c.step, false, statistics), 0) << failures.Take();
    const std::string json = ReadFile("stats.json");
    EXPECT_TRUE(std::regex_search(json, std::regex("\"outcome\": *\"" + std::string(c.outcome) + "\""))) << json;
    if (!c.backedUp) {
      EXPECT_NE(json.find("(--no-backup)"), std::string::npos) << "the reason names the option";
    }
    std::string out = lines.Take();
    const std::string statisticsLine = "Wrote the statistics file stats.json\n";
    ASSERT_TRUE(out.ends_with("\n" + statisticsLine)) << out;
    out.resize(out.size() - statisticsLine.size());
    EXPECT_TRUE(out.starts_with("Scanned the activity log C:\\WC30\\ACTIVITY.001: 1 line, ")) << out;
    EXPECT_NE(ReadFile("WC30/BULL1.BBS"), kOldBulletin);
    EXPECT_EQ(Exists("12222026.log"), c.backedUp);
    EXPECT_EQ(Exists("WC30/ACTIVITY.001"), !c.backedUp);
    if (c.backedUp) {
      EXPECT_EQ(ReadFile("12222026.log"), log);
      EXPECT_TRUE(out.ends_with("\nDeleteing : C:\\WC30\\ACTIVITY.001\n")) << out;
    } else {
      EXPECT_EQ(ReadFile("WC30/ACTIVITY.001"), log);
      EXPECT_TRUE(out.ends_with("\nNot Copying activity log: the backup step is left out (--no-backup).\n")) << out;
    }
  }
}

}  // namespace
}  // namespace verla

namespace verla {
namespace {

const std::string kKeptLine =
    "The activity log C:\\WC30\\ACTIVITY.001 is not there yet (the board makes it at its next call): ";

// A quiet night keeps what the last run wrote, whichever of the bulletin and
// the statistics files it wrote; what no run wrote yet is written of no
// calls. The missing log is never a file the history cannot read.
TEST_F(BatchSequenceTest, AQuietNightKeepsWhatTheLastRunWrote) {
  const struct {
    const char* name;
    bool bulletinThere, jsonThere;
    bool withStatistics;
    std::string firstLine;
    bool bulletinKept, jsonKept;
  } cases[] = {
      {"the bulletin there", true, false, false, kKeptLine + "the bulletin is kept as the last run wrote it", true,
       false},
      {"no bulletin yet", false, false, false, kKeptLine + "a bulletin of no calls", false, false},
      {"the bulletin and the statistics file there", true, true, true,
       kKeptLine + "the bulletin and the statistics are kept as the last run wrote them", true, true},
      {"the bulletin there, no statistics file yet", true, false, true,
       kKeptLine + "the bulletin is kept as the last run wrote it", true, false},
      {"no bulletin yet, a statistics file there", false, true, true, kKeptLine + "a bulletin of no calls", false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBoard(false);
    if (!c.bulletinThere) fs::remove(scratch / "WC30/BULL1.BBS");
    if (c.jsonThere) WriteFile("stats.json", "last night's figures");
    run::StatisticsRequest statistics;
    if (c.withStatistics) {
      statistics.jsonFile = "stats.json";
      statistics.pageFile = "index.html";
      statistics.history = true;
    }
    Fresh();
    ::testing::internal::CaptureStderr();
    const int code = Run(run::BackupStep::kAsPlanned, false, statistics);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, 0) << failures.Take() << err;
    EXPECT_EQ(err, "") << "the log the board makes next is no fault";
    const std::string out = lines.Take();
    EXPECT_TRUE(out.starts_with(c.firstLine + "\n")) << out;
    const std::string bulletin = ReadFile("WC30/BULL1.BBS");
    if (c.bulletinKept) {
      EXPECT_EQ(bulletin, kOldBulletin);
      EXPECT_EQ(out.find("Wrote the colour bulletin"), std::string::npos) << out;
    } else {
      EXPECT_NE(bulletin.find("Reporting Period:  to"), std::string::npos) << bulletin;
      EXPECT_NE(out.find("\nWrote the colour bulletin C:\\WC30\\BULL1.BBS\n"), std::string::npos) << out;
    }
    if (!c.withStatistics) continue;
    const std::string json = ReadFile("stats.json");
    EXPECT_EQ(json == "last night's figures", c.jsonKept) << json;
    EXPECT_EQ(out.find("Wrote the statistics file") == std::string::npos, c.jsonKept) << out;
    if (!c.jsonKept) {
      EXPECT_NE(json.find("\"unreadable\": []"), std::string::npos) << json;
    }
    const std::string page = ReadFile("index.html");
    EXPECT_NE(page.find("<html"), std::string::npos);
    EXPECT_EQ(page.find("Left out"), std::string::npos) << "the page names no missing log";
  }
}

// --strict: the missing log is the error it always was, and nothing is
// written; the interactive run never has quiet nights.
TEST_F(BatchSequenceTest, AQuietNightWithStrictIsErrorTwo) {
  MakeBoard(false);
  Fresh();
  EXPECT_EQ(Run(run::BackupStep::kAsPlanned, true), file::kFileNotFound);
  EXPECT_EQ(lines.Take(), "");
  EXPECT_NE(failures.Take().find("Runtime error 002 at 0002:0010."), std::string::npos);
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), kOldBulletin);
}

// Each file operation of a quiet night failing in turn: a look at the
// bulletin that fails takes it as never written (a bulletin of no calls);
// one that loses only the checkpoint keeps the bulletin; any other failure
// stops the run with its error, the old bulletin whole.
TEST_F(BatchSequenceTest, EveryFailedOperationOfAQuietNight) {
  MakeBoard(false);
  Fresh();
  int untouched = -1;
  const std::vector<file::Op> trace = testing::TracedOperations([&] { untouched = Run(); });
  ASSERT_EQ(untouched, 0) << failures.Take();
  ASSERT_TRUE(lines.Take().starts_with(kKeptLine + "the bulletin is kept")) << "the run without a fault";
  int writtenOfNoCalls = 0;
  for (std::size_t n = 1; n <= trace.size(); ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " " + file::OpName(trace[n - 1]));
    MakeBoard(false);
    Fresh();
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    const int code = Run();
    const std::string out = lines.Take();
    const std::string bulletin = ReadFile("WC30/BULL1.BBS");
    if (code == 0 && out.starts_with(kKeptLine + "the bulletin is kept")) {
      // Only the checkpoint, which the next run starts afresh without, is lost.
      EXPECT_EQ(bulletin, kOldBulletin);
    } else if (code == 0) {
      EXPECT_TRUE(out.starts_with(kKeptLine + "a bulletin of no calls\n")) << out;
      EXPECT_NE(bulletin.find("Reporting Period:  to"), std::string::npos);
      ++writtenOfNoCalls;
    } else {
      // The look for the log failing: the missing log stops the scan.
      EXPECT_TRUE(code == file::kAccessDenied || code == file::kFileNotFound) << code;
      EXPECT_EQ(bulletin, kOldBulletin);
    }
  }
  EXPECT_EQ(writtenOfNoCalls, 1) << "the look at the bulletin";
}

// --quiet: a night with nothing unusual prints nothing; warnings come whole.
TEST_F(BatchSequenceTest, AQuietRunPrintsOnlyWarnings) {
  const struct {
    const char* name;
    const char* lineEnd;
    bool backUpToday;
    std::string lines;
  } cases[] = {
      {"nothing unusual", "\r\n", false, ""},
      {"a log converted to LF", "\n", false, kHint},
      {"a backup refused for lack of space", "\r\n", true,
       "Disk  as 10 bytes free.\nFile size {size} bytes...\nNot enough disk space.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBoard(true, c.lineEnd);
    if (c.backUpToday) BackUpTodayAndDelete();
    Fresh();
    file::SetFreeSpaceOverride(10);
    std::string expected = c.lines;
    if (const std::size_t at = expected.find("{size}"); at != std::string::npos)
      expected.replace(at, 6, std::to_string(ReadFile("WC30/ACTIVITY.001").size()));
    EXPECT_EQ(RunQuietly(), 0) << failures.Take();
    EXPECT_EQ(lines.Take(), expected);
    EXPECT_EQ(failures.Take(), "");
    EXPECT_NE(ReadFile("WC30/BULL1.BBS"), kOldBulletin) << "the work is done all the same";
  }
}

}  // namespace
}  // namespace verla

namespace verla {
namespace {

// A backup drive whose entry another user made a link to a directory of
// theirs: the statistics with their history stop with access denied before
// anything is written, naming no file there; the running
// user's own link and a plain directory give the statistics as always, with
// the backup there among the history's files.
TEST_F(BatchSequenceTest, StatisticsStopWhereTheBackupDriveIsAnotherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const struct {
    const char* what;
    bool link;
    uid_t owner;  // of the link
    int code;
  } cases[] = {
      {"another user's link", true, static_cast<uid_t>(testing::kNobody), file::kAccessDenied},
      {"the running user's link", true, geteuid(), 0},
      {"a plain directory", false, geteuid(), 0},
  };
  run::StatisticsRequest statistics;
  statistics.jsonFile = "stats.json";
  statistics.pageFile = "index.html";
  statistics.history = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBoard(true);
    std::string settings = testing::DefaultAnswersRecord();
    settings[36] = 5;  // BackupDay: Friday, not today
    settings[38] = 1;  // BackupDrive: A:
    WriteFile("VERLA.SYS", settings);
    fs::create_directory(scratch / "theirs");
    std::string log;
    for (const std::string& line : testing::NineLineSampleLog()) log += line + "\r\n";
    WriteFile("theirs/3121994.log", log);
    if (c.link) {
      fs::create_directory_symlink("theirs", scratch / "A:");
      ASSERT_EQ(lchown((scratch / "A:").c_str(), c.owner, c.owner), 0);
    } else {
      fs::rename(scratch / "theirs", scratch / "A:");
    }
    const std::string drive = c.link ? "theirs/" : "A:/";
    Fresh();
    ::testing::internal::CaptureStderr();
    const int code = Run(run::BackupStep::kAsPlanned, false, statistics);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = lines.Take() + failures.Take() + err;
    EXPECT_EQ(code, c.code) << out;
    EXPECT_EQ(ReadFile(drive + "3121994.log"), log);
    if (c.code != 0) {
      EXPECT_NE(out.find("Runtime error 005 at 0007:0031."), std::string::npos) << out;
      EXPECT_EQ(out.find("3121994"), std::string::npos) << out;
      EXPECT_FALSE(Exists("stats.json"));
      EXPECT_FALSE(Exists("index.html"));
      EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), kOldBulletin);
      continue;
    }
    EXPECT_NE(ReadFile("stats.json").find("A:3121994.log"), std::string::npos);
    EXPECT_NE(ReadFile("index.html").find("<html"), std::string::npos);
    EXPECT_NE(ReadFile("stats.json").find("\"unreadable\": []"), std::string::npos) << ReadFile("stats.json");
  }
}

}  // namespace
}  // namespace verla
