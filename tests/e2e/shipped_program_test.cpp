// The program as built for installing holds none of the tests' machinery:
// no VERLA_TEST_* variable reaches it, so a sysop's environment cannot fix
// its date or make it note what it sends. verla-test, the program the tests
// run, is the counterpart that shows each check can fail.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/form_driver.h"
#include "e2e/shell.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = VERLA_SOURCE_DIR;

TEST(ShippedProgram, HoldsNoTestVariableName) {
  const struct {
    const char* binary;
    bool holdsTheName;
  } cases[] = {
      {VERLA_SHIPPED_BINARY, false},
      {VERLA_BINARY, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.binary);
    const std::string bytes = ReadWhole(c.binary);
    ASSERT_GT(bytes.size(), 10000u);
    EXPECT_EQ(bytes.find("VERLA_TEST") != std::string::npos, c.holdsTheName);
  }
}

// A board whose backup day is a weekday that is neither today nor tomorrow
// (the day may change while the test runs), run unattended with
// VERLA_TEST_TODAY naming a date on that weekday: the shipped program keeps
// to the real date and makes no backup; the test program takes the date and
// makes one.
TEST(ShippedProgram, TakesTodaysDateFromTheClockWhateverTheEnvironmentSays) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  const int backupDay = (local.tm_wday + 3) % 7;
  // 6 March 1994 was a Sunday.
  const int dayOfMonth = 6 + backupDay;
  const std::string testDate = "1994-03-" + std::string(dayOfMonth < 10 ? "0" : "") + std::to_string(dayOfMonth);
  const std::string backupName = "3" + std::to_string(dayOfMonth) + "1994.log";

  const struct {
    const char* binary;
    bool backedUp;
  } cases[] = {
      {VERLA_SHIPPED_BINARY, false},
      {VERLA_BINARY, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.binary);
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path board = scratch.path() / "board";
    fs::copy(kSource / "demo", board, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::string config = acceptance::DefaultConfigBytes();
    config[36] = static_cast<char>(backupDay);
    config[38] = 1;  // drive A:
    std::ofstream(board / "VERLA.SYS", std::ios::binary) << config;

    const Shell r =
        RunShell("VERLA_TEST_TODAY=" + testDate + " " + Quote(c.binary) + " --batch -C " + Quote(board.string()),
                 scratch.path());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Wrote the colour bulletin"), std::string::npos) << r.out;
    EXPECT_EQ(fs::exists(board / "A:" / backupName), c.backedUp) << r.out;
  }
}

}  // namespace
}  // namespace verla::e2e
