// A board file that would hold the run (a FIFO nobody writes) or fill its
// memory (a device, a huge file) stops it at once with 78; SIGINT at any
// moment of a run ends it with 255, nothing half written. Real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "e2e/board_runs.h"
#include "e2e/form_driver.h"
#include "e2e/process_runner.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

Launch BatchIn(const TmuxSession& s) {
  Launch launch;
  launch.args = {"--batch"};
  launch.directory = s.Board();
  return launch;
}

TEST(HostileBoardFile, AFifoADeviceOrAHugeFileStopsTheRunWith78AtOnce) {
  const struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* told;
  } cases[] = {
      {"a FIFO nobody writes", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "is not a regular file"},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is not a regular file"},
      {"a link to /dev/urandom", [](const fs::path& p) { fs::create_symlink("/dev/urandom", p); },
       "is not a regular file"},
      {"1 GiB",
       [](const fs::path& p) {
         { std::ofstream(p) << "; a comment\n"; }
         fs::resize_file(p, std::uintmax_t{1} << 30);
       },
       "is too large: 1073741824 bytes, where at most 65536 are read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession s;
    s.CopyDemoBoard();
    s.WriteFile("VERLA.SYS", acceptance::DefaultConfigBytes());
    c.make(s.Board() / "VERLA.CFG");
    Child run(BatchIn(s), Outputs(s));
    // A run that hangs is ended after a generous while and fails the case.
    const Outcome o = run.Wait(std::chrono::seconds(20));
    EXPECT_EQ(o.code, 78) << o.err;
    EXPECT_NE(o.err.find("verla: the board file VERLA.CFG (" + s.Board().string() + "/VERLA.CFG) " + c.told),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(s.Exists("WC30/BULL1.BBS"));
    EXPECT_FALSE(s.Exists(".verla.lock"));
  }
}

// Whether the process catches SIGINT (its SigCgt mask), or has ended.
bool CatchesInterruptOrEnded(Child& run) {
  std::ifstream status("/proc/" + std::to_string(run.Pid()) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) return ((std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1) != 0;
  return !run.Running();
}

// From the moment the program takes SIGINT (its first step) to its end, a
// SIGINT at a seeded random moment ends it with 255 (or it was done: 0),
// never by the signal itself (130), and the bulletin is last night's or
// whole, with no temporary file left beside it.
TEST(Interrupt, SigintAtAnyMomentEndsTheRunWith255) {
  std::mt19937 moments(25);
  std::uniform_int_distribution<int> afterMicroseconds(0, 20000);
  constexpr const char kLastNights[] = "last night's\r\n";
  for (int round = 0; round < 40; ++round) {
    const int after = afterMicroseconds(moments);
    SCOPED_TRACE("SIGINT " + std::to_string(after) + " us after the start");
    TmuxSession s;
    s.CopyDemoBoard(true);
    s.WriteFile("VERLA.SYS", acceptance::DefaultConfigBytes());
    s.WriteFile("WC30/BULL1.BBS", kLastNights);
    Child run(BatchIn(s), Outputs(s));
    while (!CatchesInterruptOrEnded(run)) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(after));  // the moment of the attack, not a wait
    if (run.Running()) kill(run.Pid(), SIGINT);
    const Outcome o = run.Wait();
    EXPECT_TRUE(o.code == 255 || o.code == 0) << o.code << "\n" << o.out << o.err;
    const std::string bulletin = s.ReadFile("WC30/BULL1.BBS");
    EXPECT_TRUE(bulletin == kLastNights || acceptance::IsWholeBulletin(bulletin));
    for (const auto& e : fs::directory_iterator(s.Board() / "WC30"))
      EXPECT_EQ(e.path().filename().string().find(".verla-"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace verla::e2e
