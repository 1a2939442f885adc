#pragma once
// The history's threads: a crew started once and kept for the process.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace verla::report::counting {

// A thread of the history's takes no signal: one sent to the process
// reaches the thread it always did.
void BlockSignals();

// The threads that count, started the first time they are wanted and kept,
// parked, for the rest of the process: Run(count, threads, work) calls
// work(i) for every i in [0, count) on the calling thread and up to
// threads - 1 of the crew's, and returns when all are done. Each new helper
// starts up to two more, so that a dozen are at work within a few thread
// starts' time and the caller starts none but the first; and no helper
// ever ends, since a thread's end costs the whole process a flush of its
// address space on every processor it ran on. Helpers block every signal,
// so a signal sent to the process reaches the thread it always did.
class Crew {
 public:
  // onStart runs on each helper as it starts (first: the crew's first
  // helper), before it takes any work.
  explicit Crew(void (*onStart)(bool first)) : onStart_(onStart) {}

  template <typename Work>
  void Run(std::size_t count, int threads, Work&& work) {
    const std::function<void(std::size_t)> job = std::forward<Work>(work);
    const auto batch = std::make_shared<Batch>();
    batch->job = &job;
    batch->count = count;
    const auto wanted = std::min(static_cast<std::size_t>(std::max(threads, 1) - 1), count > 0 ? count - 1 : 0);
    batch->seats = static_cast<std::ptrdiff_t>(wanted);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      current_ = batch;
      ++number_;
      if (wanted > target_) target_ = wanted;
    }
    wake_.notify_all();
    StartHelpers(1);
    TakeItems(*batch);
    for (std::size_t done = batch->done.load(); done < count; done = batch->done.load()) batch->done.wait(done);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (current_ == batch) current_.reset();
    }
    if (batch->failure) std::rethrow_exception(batch->failure);
  }

 private:
  struct Batch {
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<std::ptrdiff_t> seats{0};  // helpers still wanted
    std::mutex failed;
    std::exception_ptr failure;  // the first item that threw
  };

  static void TakeItems(Batch& batch);
  // Starts up to `more` helpers while fewer than the target are started.
  void StartHelpers(int more);
  void Help(bool first);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Batch> current_;  // the batch at work, if any
  std::uint64_t number_ = 0;        // batches begun
  std::size_t target_ = 0;          // helpers wanted so far
  std::size_t started_ = 0;         // helpers started
  void (*const onStart_)(bool first);
};

}  // namespace verla::report::counting
