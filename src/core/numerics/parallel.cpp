#include "core/numerics/parallel.h"

#include <pthread.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessavo {

namespace {

std::atomic<unsigned> gThreadOverride{0};

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::string text;
  std::getline(in, text, '\0');
  return text;
}

long long ReadNumber(std::string_view text, bool& ok) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  ok = ec == std::errc() && end != text.data();
  return v;
}

unsigned Smaller(unsigned limit, unsigned cores) { return cores != 0 && (limit == 0 || cores < limit) ? cores : limit; }

// The tightest CPU quota of the process's control groups and their parents
// (version 2, then version 1); 0 when there is none.
unsigned QuotaCores() {
  unsigned limit = 0;
  const std::string groups = ReadSmallFile("/proc/self/cgroup");
  std::size_t pos = 0;
  while (pos < groups.size()) {
    const std::size_t eol = std::min(groups.find('\n', pos), groups.size());
    const std::string line = groups.substr(pos, eol - pos);
    pos = eol + 1;
    const std::size_t c1 = line.find(':');
    const std::size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string::npos) continue;
    const std::string controllers = line.substr(c1 + 1, c2 - c1 - 1);
    std::string path = line.substr(c2 + 1);
    const bool v2 = line.compare(0, c1, "0") == 0 && controllers.empty();
    bool v1 = false;
    for (std::size_t b = 0; b <= controllers.size();) {
      const std::size_t e = std::min(controllers.find(',', b), controllers.size());
      v1 = v1 || controllers.compare(b, e - b, "cpu") == 0;
      b = e + 1;
    }
    if (!v2 && !v1) continue;
    // From the group up to the root; inside a container the group's own
    // folder may be the mount's root.
    for (;;) {
      if (v2) {
        limit = Smaller(limit, CoresFromCpuMax(ReadSmallFile("/sys/fs/cgroup" + path + "/cpu.max")));
      } else {
        for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
          bool okQ = false, okP = false;
          const long long q = ReadNumber(ReadSmallFile(mount + path + "/cpu.cfs_quota_us"), okQ);
          const long long p = ReadNumber(ReadSmallFile(mount + path + "/cpu.cfs_period_us"), okP);
          if (okQ && okP) limit = Smaller(limit, CoresFromQuota(q, p));
        }
      }
      if (path.empty() || path == "/") break;
      const std::size_t slash = path.find_last_of('/');
      path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
  }
  return limit;
}

unsigned AffinityCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  return std::thread::hardware_concurrency();
}

}  // namespace

unsigned CoresFromQuota(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  const long long cores = (quota + period - 1) / period;
  return static_cast<unsigned>(std::min<long long>(cores, 1 << 20));
}

unsigned CoresFromCpuMax(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return 0;
  bool okQ = false, okP = false;
  const long long quota = ReadNumber(text.substr(0, blank), okQ);
  const long long period = ReadNumber(text.substr(blank + 1), okP);
  if (!okQ || !okP) return 0;  // "max": no limit
  return CoresFromQuota(quota, period);
}

unsigned UsableCores() {
  static const unsigned n = [] {
    unsigned cores = AffinityCores();
    if (cores == 0) cores = 1;
    const unsigned quota = QuotaCores();
    return quota != 0 && quota < cores ? quota : cores;
  }();
  return n;
}

unsigned HardwareThreads() {
  const unsigned n = gThreadOverride.load(std::memory_order_relaxed);
  return n != 0 ? n : UsableCores();
}

void SetHardwareThreads(unsigned n) { gThreadOverride.store(n, std::memory_order_relaxed); }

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
  bool TryRun(std::size_t count, const std::function<void(std::size_t)>& job, std::size_t threads) {
    std::unique_lock busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    {
      std::lock_guard lock(mutex_);
      job_ = &job;
      count_ = count;
      limit_ = threads == 0 ? threads_.size() : threads - 1;
      next_.store(0);
      done_ = 0;
      joined_ = 0;
      error_ = nullptr;
      ++generation_;
    }
    wake_.notify_all();
    Work(true);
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
      Work(false);
    }
  }

  // Takes ranges until none is left; the caller always takes part, workers
  // up to the limit.
  void Work(bool caller) {
    const std::function<void(std::size_t)>* job;
    std::size_t count;
    {
      // A worker that holds the job counts as active, so the caller cannot
      // finish (and start another job on the same counter) while it runs.
      std::lock_guard lock(mutex_);
      job = job_;
      count = count_;
      if (!job || (!caller && joined_ >= limit_)) return;
      ++active_;
      if (!caller) ++joined_;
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
  std::size_t joined_ = 0;  // workers that have taken part in the job
  std::size_t limit_ = 0;   // at most this many workers take part, beside the caller
  std::exception_ptr error_;
  std::uint64_t generation_ = 0;
};

// Set in the child of a fork: the pool's workers stayed in the parent, and a
// lock one of them held at the fork stays held for ever in the child.
std::atomic<bool> gForkedChild{false};

Pool& SharedPool() {
  // Never destroyed: the workers sleep until the process ends, so no call
  // made during shutdown can meet a half-destroyed pool.
  static Pool* pool = [] {
    pthread_atfork(nullptr, nullptr, [] { gForkedChild.store(true, std::memory_order_relaxed); });
    return new Pool(UsableCores() > 1 ? UsableCores() - 1 : 0);
  }();
  return *pool;
}

}  // namespace

void RunRanges(std::size_t count, const std::function<void(std::size_t)>& job, std::size_t threads) {
  // A forked child runs every range itself: the pool belongs to the parent.
  if (!tInsideRange && count > 1 && threads != 1 && !gForkedChild.load(std::memory_order_relaxed) &&
      SharedPool().TryRun(count, job, threads))
    return;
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
