#include "common/crew.h"

#include <signal.h>

#include <algorithm>
#include <new>

namespace verla {

namespace {

Crew gCrew;

// The program's crew through a fork (the tests start children that scan).
const int gCrewForkHandlers =
    pthread_atfork([] { gCrew.BeforeFork(); }, [] { gCrew.AfterForkInParent(); }, [] { gCrew.AfterForkInChild(); });

}  // namespace

Crew& TheCrew() { return gCrew; }

Crew::~Crew() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  // A helper may be starting another still: each is joined once it is in
  // the list, until every one started is.
  std::size_t joined = 0;
  for (;;) {
    std::vector<pthread_t> ready;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      started_or_refused_.wait(lock, [&] { return !helpers_.empty() || joined == started_; });
      if (helpers_.empty()) return;
      ready.swap(helpers_);
    }
    // A helper's thread is joinable and ends once told: the join fails for
    // none of them.
    for (const pthread_t helper : ready) (void)pthread_join(helper, nullptr);
    joined += ready.size();
  }
}

std::shared_ptr<Crew::Batch> Crew::Open(std::function<void(std::size_t)> work, std::size_t count, std::size_t helpers) {
  auto batch = std::make_shared<Batch>();
  batch->work = std::move(work);
  batch->count = count;
  batch->seats = helpers;
  if (helpers > 0) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      open_.push_back(batch);
      std::size_t seats = 0;
      for (const std::shared_ptr<Batch>& b : open_) seats += b->seats;
      wanted_ = std::min(kMostHelpers, std::max(wanted_, seats));
    }
    wake_.notify_all();
    StartHelpers(1);
  }
  return batch;
}

std::shared_ptr<Crew::Batch> Crew::Hand(std::function<void(std::size_t)> work, std::size_t count, std::size_t helpers) {
  if (count == 0 || helpers == 0) return nullptr;
  std::shared_ptr<Batch> batch = Open(std::move(work), count, helpers);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (started_ > 0) return batch;
  // No helper at all, so none has taken any of it.
  open_.remove(batch);
  return nullptr;
}

void Crew::Finish(Batch& batch) {
  TakeItems(batch);
  for (std::size_t done = batch.done.load(); done < batch.count; done = batch.done.load()) batch.done.wait(done);
  const std::lock_guard<std::mutex> lock(mutex_);
  open_.remove_if([&](const std::shared_ptr<Batch>& b) { return b.get() == &batch; });
}

void Crew::TakeItems(Batch& batch) {
  for (std::size_t i; (i = batch.next.fetch_add(1)) < batch.count;) {
    try {
      batch.work(i);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(batch.failed);
      if (!batch.failure) batch.failure = std::current_exception();
    }
    if (batch.done.fetch_add(1) + 1 == batch.count) batch.done.notify_all();
  }
}

// A thread the system will not start (a limit on processes) is none: the
// work is done by those there are.
void Crew::StartHelpers(int more) {
  for (int k = 0; k < more; ++k) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (ending_ || started_ >= wanted_) return;
      ++started_;
    }
    // Started with every signal blocked, so that none reaches it even
    // before it runs.
    sigset_t all, before;
    sigfillset(&all);
    // SIG_BLOCK and SIG_SETMASK with a filled set cannot fail.
    (void)pthread_sigmask(SIG_BLOCK, &all, &before);
    pthread_t helper;
    const bool refused = pthread_create(&helper, nullptr, HelperMain, this) != 0;
    (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!refused) {
      const std::lock_guard<std::mutex> lock(mutex_);
      helpers_.push_back(helper);
    }
    if (refused) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        --started_;
      }
      started_or_refused_.notify_all();
      return;
    }
    started_or_refused_.notify_all();
  }
}

void* Crew::HelperMain(void* crew) {
  static_cast<Crew*>(crew)->Help();
  return nullptr;
}

void Crew::BeforeFork() { mutex_.lock(); }
void Crew::AfterForkInParent() { mutex_.unlock(); }

void Crew::AfterForkInChild() {
  helpers_.clear();
  started_ = 0;
  wanted_ = 0;
  open_.clear();
  // The parent's helpers may be waiting on these: in the child they are
  // made afresh rather than woken or destroyed.
  new (&wake_) std::condition_variable;
  new (&started_or_refused_) std::condition_variable;
  mutex_.unlock();
}

void Crew::Help() {
  StartHelpers(2);
  for (;;) {
    std::shared_ptr<Batch> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      const auto joinable = [&] {
        for (const std::shared_ptr<Batch>& b : open_) {
          if (b->seats > 0 && b->next.load() < b->count) {
            batch = b;
            return true;
          }
        }
        return false;
      };
      wake_.wait(lock, [&] { return ending_ || joinable(); });
      if (ending_) return;
      --batch->seats;
    }
    TakeItems(*batch);
  }
}

}  // namespace verla
