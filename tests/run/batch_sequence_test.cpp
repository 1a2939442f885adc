// The unattended run in-process, on the console's headless backend: a board
// whose log has LF line ends, then the same run with each of its file
// operations failing in turn; and a quiet night whose look for the log fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/clock.h"
#include "file/dos_error.h"
#include "file/file_ops_testing.h"
#include "records/board_file.h"
#include "run/batch_run.h"
#include "run/statistics_run.h"
#include "support/seams/fault_injection.h"
#include "support/test_support.h"
#include "terminal/headless.h"

namespace verla {
namespace {

namespace fs = std::filesystem;

using Stream = testing::PipeStream;

constexpr const char* kOldBulletin = "last night's bulletin\r\n";

class BatchSequenceTest : public testing::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    board = ParseBoardFile("Credit = The Lighthouse\n").board;
    ASSERT_TRUE(board.present);
  }

  void MakeBoard(bool withLog) {
    for (auto& e : fs::directory_iterator(scratch)) fs::remove_all(e.path());
    fs::create_directory_symlink(".", scratch / "C:");
    WriteFile("VERLA.SYS", testing::DefaultAnswersRecord());
    WriteFile("WC30/BULL1.BBS", kOldBulletin);
    if (withLog) {
      std::string log;
      for (const std::string& line : testing::NineLineSampleLog()) log += line + "\n";
      WriteFile("WC30/ACTIVITY.001", log);
    } else {
      fs::create_directory(scratch / "WC30");
    }
  }

  // Process-wide state as a fresh process has it, the console headless.
  void Fresh() {
    FreshProcess();
    SetTodayOverride(CalendarDate{2026, 12, 22, 2});
    lines.Take();
    failures.Take();
    console::SetBackend(&headless);
  }
  // One batch run; its exit code.
  int Run() { return VERLA_STOP_CODE(run::BatchRunSequence(headless, board, false)); }

  BoardFile board;
  Stream lines, failures;
  terminal::HeadlessBackend headless{lines.fds[1], failures.fds[1]};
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
