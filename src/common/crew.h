#pragma once
// One crew of threads for the whole program: the scan's pieces and the
// history's files are counted on it, at the same time when they overlap.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace verla {

// Helpers are started the first time they are wanted and kept, parked, until
// the crew ends: a thread's start and end cost more than a small piece of
// work, and its end a flush of the process's address space on every
// processor it ran on. Each new helper starts up to two more, so that a
// dozen are at work within a few thread starts' time and the caller starts
// only the first. A helper blocks every signal, so a signal sent to the
// process reaches the thread it always did. The crew's end tells the
// helpers, wakes them and joins them; no work may be running then.
class Crew {
 public:
  // At most this many helpers, all batches together.
  static constexpr std::size_t kMostHelpers = 32;

  // Work handed to the crew: work(i) for every i in [0, count).
  struct Batch {
    std::function<void(std::size_t)> work;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0}, done{0};
    std::size_t seats = 0;  // helpers that may still join (under the crew's mutex)
    std::mutex failed;
    std::exception_ptr failure;  // what the first item that threw threw
  };

  Crew() { helpers_.reserve(kMostHelpers); }
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // work(i) for every i in [0, count) on the calling thread and up to
  // threads - 1 helpers; returns when every item is done, and rethrows what
  // the first item that threw threw. A helper the system will not start (a
  // limit on processes) is none: the caller does what is left.
  template <typename Work>
  void Run(std::size_t count, int threads, Work&& work) {
    const std::size_t helpers = count == 0 ? 0 : std::min<std::size_t>(Seats(threads), count - 1);
    const std::shared_ptr<Batch> batch =
        Open(std::function<void(std::size_t)>(std::forward<Work>(work)), count, helpers);
    Finish(*batch);
    if (batch->failure) std::rethrow_exception(batch->failure);
  }

  // work(i) for every i in [0, count) on up to `helpers` helpers only, while
  // the caller goes on with its own work; nullptr when no helper can be had
  // (then nothing is handed over). Finish ends it.
  std::shared_ptr<Batch> Hand(std::function<void(std::size_t)> work, std::size_t count, std::size_t helpers);

  // Does on the calling thread what no helper has taken yet and waits for
  // the rest: once it returns, the batch's work is no longer running.
  void Finish(Batch& batch);

  // Around a fork: a child has none of the helpers, so it starts its own
  // (the crew's lock held across the fork, so the child finds it whole).
  void BeforeFork();
  void AfterForkInParent();
  void AfterForkInChild();

 private:
  static std::size_t Seats(int threads) { return threads > 1 ? static_cast<std::size_t>(threads - 1) : 0; }
  std::shared_ptr<Batch> Open(std::function<void(std::size_t)> work, std::size_t count, std::size_t helpers);
  static void TakeItems(Batch& batch);
  static void* HelperMain(void* crew);
  // Starts up to `more` helpers while fewer than are wanted are running.
  void StartHelpers(int more);
  void Help();

  std::mutex mutex_;
  std::condition_variable wake_;  // work for the helpers, or the end
  std::condition_variable started_or_refused_;
  std::list<std::shared_ptr<Batch>> open_;  // batches a helper may still join
  std::vector<pthread_t> helpers_;
  std::size_t wanted_ = 0;   // the most seats open at once so far
  std::size_t started_ = 0;  // helpers running or being started
  bool ending_ = false;
};

// The program's crew, ended when the program returns from main.
Crew& TheCrew();

}  // namespace verla
