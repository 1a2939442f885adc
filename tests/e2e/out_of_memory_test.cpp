// A run that cannot get the memory it needs (a limit on its address space,
// set with ulimit in the child that starts it) ends with one line and exit
// code 71, whatever it was doing and in whichever thread, leaving the
// files it was writing as they were. The board: ten thousand backups for
// the history to read.
#include "run/out_of_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/board_runs.h"
#include "e2e/form_driver.h"
#include "e2e/process_runner.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

// Backups of 10,000 days in a row from 1 January 1990 (days whose names
// coincide, 1/11 and 11/1, give one file).
int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

void PutBackups(TmuxSession& s) {
  const std::string log = s.ReadFile("WC30/ACTIVITY.001").substr(0, 2000);
  int year = 1990, month = 1, day = 1;
  for (int n = 0; n < 10000; ++n) {
    s.WriteFile("A:/" + std::to_string(month) + std::to_string(day) + std::to_string(year) + ".log", log);
    if (++day > DaysInMonth(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
}

bool HoldsTemporaries(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".verla-") != std::string::npos) return true;
  return false;
}

TEST(OutOfMemory, ARunThatRunsOutEndsWithOneLineAndNothingHalfWritten) {
  TmuxSession s;
  s.CopyDemoBoard();
  std::string settings = acceptance::DefaultConfigBytes();
  settings[38] = 1;  // the backups on A:, none made today
  s.WriteFile("VERLA.SYS", settings);
  PutBackups(s);
  constexpr const char kOldBulletin[] = "last night's\r\n";
  constexpr const char kOldStatistics[] = "last night's statistics\n";
  int ranOut = 0;
  // From a limit the run cannot start its work in to one it may finish in.
  for (const int kib : {12000, 24000, 48000, 96000, 192000, 384000, 768000}) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    s.WriteFile("WC30/BULL1.BBS", kOldBulletin);
    s.WriteFile("stats.json", kOldStatistics);
    Launch launch;
    launch.args = {"--batch", "--history", "--json", "stats.json"};
    launch.directory = s.Board();
    launch.prefix = {"sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$@\"", "sh"};
    const Outcome o = RunProgram(launch, Outputs(s));
    ASSERT_TRUE(o.code == 0 || o.code == run::kOutOfMemoryExit) << o.code << "\n" << o.err;
    EXPECT_FALSE(HoldsTemporaries(s.Board()));
    EXPECT_FALSE(HoldsTemporaries(s.Board() / "WC30"));
    const std::string bulletin = s.ReadFile("WC30/BULL1.BBS");
    EXPECT_TRUE(bulletin == kOldBulletin || acceptance::IsWholeBulletin(bulletin));
    if (o.code == 0) {
      EXPECT_NE(s.ReadFile("stats.json"), kOldStatistics);
      continue;
    }
    ++ranOut;
    EXPECT_TRUE(o.err.ends_with(run::kOutOfMemoryLine)) << o.err;
    EXPECT_EQ(o.err.find("terminate"), std::string::npos) << o.err;
    // The statistics are the run's last file: it never got to replace it.
    EXPECT_EQ(s.ReadFile("stats.json"), kOldStatistics);
  }
  EXPECT_GT(ranOut, 0) << "no limit was low enough to run out";
}

}  // namespace
}  // namespace verla::e2e
