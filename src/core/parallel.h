// Splitting independent per-item work over all cores.
//
// ParallelFor(n, body) calls body(begin, end) on disjoint ranges that cover
// 0..n-1, on up to HardwareThreads() threads, and returns when all are done.
// Ranges depend only on n and the thread count, never on timing, so a body
// that writes results by index gives the same output as a serial loop. The
// first exception thrown by a body is rethrown in the caller after every
// thread has finished. Small n (below minPerThread per thread) runs inline.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tessavo {

inline unsigned HardwareThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

template <class Body>
void ParallelFor(std::size_t n, Body&& body, std::size_t minPerThread = 256) {
  if (n == 0) return;
  std::size_t threads = std::min<std::size_t>(HardwareThreads(), (n + minPerThread - 1) / std::max<std::size_t>(minPerThread, 1));
  if (threads <= 1) {
    body(std::size_t{0}, n);
    return;
  }
  const std::size_t chunk = (n + threads - 1) / threads;
  std::exception_ptr error;
  std::mutex errorMutex;
  {
    std::vector<std::jthread> pool;
    pool.reserve(threads - 1);
    auto run = [&](std::size_t b, std::size_t e) {
      try {
        body(b, e);
      } catch (...) {
        std::lock_guard lock(errorMutex);
        if (!error) error = std::current_exception();
      }
    };
    for (std::size_t t = 1; t < threads; ++t) {
      const std::size_t b = t * chunk;
      const std::size_t e = std::min(n, b + chunk);
      if (b >= e) break;
      pool.emplace_back(run, b, e);
    }
    run(0, std::min(n, chunk));
  }  // jthreads join here
  if (error) std::rethrow_exception(error);
}

}  // namespace tessavo
