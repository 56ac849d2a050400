#include "core/numerics/parallel.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tessavo {

unsigned HardwareThreads() {
  static const unsigned n = [] {
    const unsigned h = std::thread::hardware_concurrency();
    return h == 0 ? 1u : h;
  }();
  return n;
}

namespace detail {

namespace {

thread_local bool tInsideRange = false;

// Worker threads that sleep between jobs. One job runs at a time; its ranges
// are taken from a shared counter by the workers and by the caller.
class Pool {
public:
  explicit Pool(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { WorkerLoop(); });
  }

  // False when the pool is busy with another job: the caller then runs the
  // ranges itself.
  bool TryRun(std::size_t count, const std::function<void(std::size_t)>& job) {
    std::unique_lock busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    {
      std::lock_guard lock(mutex_);
      job_ = &job;
      count_ = count;
      next_.store(0);
      done_ = 0;
      error_ = nullptr;
      ++generation_;
    }
    wake_.notify_all();
    Work();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_ == count_ && active_ == 0; });
    job_ = nullptr;
    if (error_) {
      std::exception_ptr e = error_;
      error_ = nullptr;
      lock.unlock();
      std::rethrow_exception(e);
    }
    return true;
  }

private:
  void WorkerLoop() {
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
      }
      Work();
    }
  }

  // Takes ranges until none is left.
  void Work() {
    const std::function<void(std::size_t)>* job;
    std::size_t count;
    {
      // A worker that holds the job counts as active, so the caller cannot
      // finish (and start another job on the same counter) while it runs.
      std::lock_guard lock(mutex_);
      job = job_;
      count = count_;
      if (!job) return;
      ++active_;
    }
    std::size_t finished = 0;
    for (;;) {
      const std::size_t t = next_.fetch_add(1);
      if (t >= count) break;
      tInsideRange = true;
      try {
        (*job)(t);
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::current_exception();
      }
      tInsideRange = false;
      ++finished;
    }
    std::lock_guard lock(mutex_);
    done_ += finished;
    --active_;
    if (done_ == count_ && active_ == 0) finished_.notify_all();
  }

  std::mutex busy_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::vector<std::thread> threads_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t done_ = 0;
  unsigned active_ = 0;
  std::exception_ptr error_;
  std::uint64_t generation_ = 0;
};

Pool& SharedPool() {
  // Never destroyed: the workers sleep until the process ends, so no call
  // made during shutdown can meet a half-destroyed pool.
  static Pool* pool = new Pool(HardwareThreads() > 1 ? HardwareThreads() - 1 : 0);
  return *pool;
}

}  // namespace

void RunRanges(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (!tInsideRange && count > 1 && SharedPool().TryRun(count, job)) return;
  std::exception_ptr error;
  for (std::size_t t = 0; t < count; ++t) {
    try {
      job(t);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace detail

}  // namespace tessavo
