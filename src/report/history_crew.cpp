#include "report/history_crew.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>

#include "file/file_ops.h"

namespace verla::report::counting {

void BlockSignals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

void Crew::TakeItems(Batch& batch) {
  for (std::size_t i; (i = batch.next.fetch_add(1)) < batch.count;) {
    try {
      (*batch.job)(i);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(batch.failed);
      if (!batch.failure) batch.failure = std::current_exception();
    }
    if (batch.done.fetch_add(1) + 1 == batch.count) batch.done.notify_all();
  }
}

// Starts up to `more` helpers while fewer than the target are started. A
// thread the system will not start (a limit on processes) is none: the
// work is done by those there are, the caller's own thread at least.
void Crew::StartHelpers(int more) {
  for (int k = 0; k < more; ++k) {
    bool first;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (started_ >= target_) return;
      first = ++started_ == 1;
    }
    try {
      std::thread([this, first] { Help(first); }).detach();
    } catch (const std::system_error&) {
      const std::lock_guard<std::mutex> lock(mutex_);
      --started_;
      return;
    }
  }
}

void Crew::Help(bool first) {
  BlockSignals();
  const file::QuietOperations quiet;  // reads beside the run's own work
  StartHelpers(2);
  onStart_(first);
  std::uint64_t seen = 0;
  for (;;) {
    std::shared_ptr<Batch> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return current_ != nullptr && number_ != seen; });
      seen = number_;
      batch = current_;
    }
    if (batch->seats.fetch_sub(1) > 0) TakeItems(*batch);
  }
}

}  // namespace verla::report::counting
