// Splitting independent per-item work over all cores.
//
// ParallelFor(n, body) calls body(begin, end) on disjoint ranges that cover
// 0..n-1 and returns when all are done. The ranges depend only on n,
// minPerThread and HardwareThreads(), never on timing or on which thread runs
// them, so a body that writes results by index (or keeps one partial result
// per range and combines them in range order) gives the same output on every
// run. The first exception thrown by a body is rethrown in the caller after
// every range has finished. Small n (below minPerThread per thread) runs
// inline as one range.
//
// The ranges run on a process-wide set of threads that stays alive between
// calls. A call made while another is using that set (from a second thread, or
// from inside a body) runs its ranges one after another in the calling thread,
// with the same boundaries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>

namespace tessavo {

// The number of threads ParallelFor spreads work over: the cores this
// process may use (its CPU affinity, narrowed by a container's CPU quota),
// at least 1, unless SetHardwareThreads has put another count in place.
unsigned HardwareThreads();

// Makes HardwareThreads answer n (0: the usable cores again). Tests use it to
// compare results under different thread counts; the shared threads stay.
void SetHardwareThreads(unsigned n);

// The cores the process may use: the CPUs of its affinity mask, no more than
// the whole cores of its CPU quota, at least 1.
unsigned UsableCores();

// The whole cores a control-group CPU limit allows, rounded up: from the
// text of a "cpu.max" file ("max 100000" or "<quota> <period>") or from a
// quota and period in microseconds (a quota <= 0 means none). 0 when there is
// no limit or the text does not read.
unsigned CoresFromCpuMax(std::string_view text);
unsigned CoresFromQuota(long long quota, long long period);

namespace detail {
// Runs job(0) .. job(count-1), spread over the shared threads and the caller,
// at most `threads` of them at once (0: all). Exceptions from job are caught,
// and the first one is rethrown here.
void RunRanges(std::size_t count, const std::function<void(std::size_t)>& job, std::size_t threads = 0);
}  // namespace detail

template <class Body>
void ParallelFor(std::size_t n, Body&& body, std::size_t minPerThread = 256) {
  if (n == 0) return;
  const std::size_t threads =
      std::min<std::size_t>(HardwareThreads(), (n + minPerThread - 1) / std::max<std::size_t>(minPerThread, 1));
  if (threads <= 1) {
    body(std::size_t{0}, n);
    return;
  }
  const std::size_t chunk = (n + threads - 1) / threads;
  const std::size_t count = (n + chunk - 1) / chunk;
  detail::RunRanges(count, [&](std::size_t t) {
    const std::size_t b = t * chunk;
    body(b, std::min(n, b + chunk));
  });
}

// ParallelFor over fixed blocks: body(begin, end) on [k·block, (k+1)·block)
// (the last one shorter), the blocks taken by the threads as they come free,
// so that uneven work or a core busy elsewhere holds no one back. The blocks
// depend only on n and block.
template <class Body>
void ParallelForBlocks(std::size_t n, std::size_t block, Body&& body) {
  if (n == 0) return;
  block = std::max<std::size_t>(block, 1);
  const std::size_t count = (n + block - 1) / block;
  if (count <= 1 || HardwareThreads() <= 1) {
    for (std::size_t b = 0; b < n; b += block) body(b, std::min(n, b + block));
    return;
  }
  detail::RunRanges(count, [&](std::size_t t) {
    const std::size_t b = t * block;
    body(b, std::min(n, b + block));
  }, HardwareThreads());
}

}  // namespace tessavo
