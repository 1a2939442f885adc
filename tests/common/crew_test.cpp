// The program's crew of threads: every item done once, whoever takes it;
// work handed over while the caller goes on; a failure carried back; a
// crew that ends joins its helpers; a child process, which has none of its
// parent's helpers, still gets its work done.
#include "common/crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace verla {
namespace {

struct RunCase {
  std::size_t count;
  int threads;
};

class CrewRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(CrewRuns, EveryItemOnce) {
  Crew crew;
  const RunCase c = GetParam();
  std::vector<std::atomic<int>> times(c.count);
  crew.Run(c.count, c.threads, [&](std::size_t i) { ++times[i]; });
  for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(times[i].load(), 1) << i;
  // Again on the helpers kept from the first batch.
  crew.Run(c.count, c.threads, [&](std::size_t i) { ++times[i]; });
  for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(times[i].load(), 2) << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, CrewRuns,
                         ::testing::Values(RunCase{0, 4}, RunCase{1, 4}, RunCase{5, 1}, RunCase{7, 0}, RunCase{64, 8},
                                           RunCase{1000, 40}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           return std::to_string(info.param.count) + "ItemsOn" + std::to_string(info.param.threads) +
                                  "Threads";
                         });

// Items that wait for one another can only finish when the helpers really
// work beside the caller: four items meet at a barrier of four.
TEST(Crew, RunsItemsAtTheSameTime) {
  Crew crew;
  std::atomic<int> arrived{0};
  std::set<std::thread::id> seen;
  std::mutex seenLock;
  crew.Run(4, 4, [&](std::size_t) {
    ++arrived;
    while (arrived.load() < 4) std::this_thread::yield();
    const std::lock_guard<std::mutex> lock(seenLock);
    seen.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen.contains(std::this_thread::get_id()));
}

TEST(Crew, CarriesTheFirstFailureBackAfterTheRest) {
  Crew crew;
  std::atomic<int> done{0};
  EXPECT_THROW(crew.Run(50, 4,
                        [&](std::size_t i) {
                          if (i % 10 == 3) throw std::runtime_error("item");
                          ++done;
                        }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 45);
}

// Handed work runs on helpers alone while the caller goes on with its own
// (here: waiting for it, which it could not do were the work its own).
TEST(Crew, HandedWorkRunsBesideTheCaller) {
  Crew crew;
  std::atomic<int> done{0};
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> onCaller{false};
  const auto batch = crew.Hand(
      [&](std::size_t) {
        if (std::this_thread::get_id() == caller) onCaller = true;
        ++done;
      },
      3, 3);
  ASSERT_NE(batch, nullptr);
  while (done.load() < 3) std::this_thread::yield();
  crew.Finish(*batch);
  EXPECT_FALSE(onCaller.load());
}

// Work handed while another batch holds every helper still gets done, and
// both batches run at once.
TEST(Crew, TwoBatchesAtOnce) {
  Crew crew;
  std::atomic<bool> second{false};
  const auto first = crew.Hand(
      [&](std::size_t) {
        while (!second.load()) std::this_thread::yield();
      },
      2, 2);
  ASSERT_NE(first, nullptr);
  crew.Run(8, 3, [&](std::size_t) { second = true; });
  crew.Finish(*first);
  EXPECT_TRUE(second.load());
}

// The crew's end joins every helper: a thread it started is over once the
// crew is gone (its thread-local object destroyed). Eight items that meet
// at a barrier of eight are taken by the caller and seven helpers, however
// busy the machine is.
TEST(Crew, ItsEndJoinsEveryHelper) {
  static std::atomic<int> live{0};
  struct Alive {
    Alive() { ++live; }
    ~Alive() { --live; }
  };
  static const auto here = [] {
    thread_local Alive alive;
    (void)alive;  // made on each thread that calls here
  };
  here();  // the caller's own, which stays until the test program ends
  {
    Crew crew;
    std::atomic<int> arrived{0};
    crew.Run(8, 8, [&](std::size_t) {
      here();
      ++arrived;
      while (arrived.load() < 8) std::this_thread::yield();
    });
    EXPECT_EQ(live.load(), 8) << "the caller and seven helpers";
  }
  EXPECT_EQ(live.load(), 1) << "only the caller's";
}

// A child process has none of the parent's helpers: the program's crew
// starts its own there, or, refused every thread, leaves the work to the
// caller.
TEST(Crew, AChildStartsItsOwnHelpersOrWorksAlone) {
  TheCrew().Run(8, 4, [](std::size_t) {});  // helpers in this process
  for (const bool noThreads : {false, true}) {
    const int code = testing::RunInChild({.ordinaryUser = noThreads, .noNewThreads = noThreads}, [] {
      std::atomic<int> done{0};
      TheCrew().Run(8, 4, [&](std::size_t) { ++done; });
      const auto batch = TheCrew().Hand([&](std::size_t) { ++done; }, 2, 2);
      if (batch != nullptr) TheCrew().Finish(*batch);
      return done.load() + (batch == nullptr ? 100 : 0);
    });
    EXPECT_EQ(code, noThreads ? 108 : 10) << (noThreads ? "refused every thread" : "free to start threads");
  }
}

}  // namespace
}  // namespace verla
