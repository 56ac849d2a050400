/*
 * Checks the range-splitting helpers ParallelFor and ParallelForBlocks, which hand a body
 * half-open index ranges [b, e) that must cover 0 to n-1 exactly once, and an exception thrown by
 * a body comes out of the call. The thread count set with SetHardwareThreads decides how many
 * ranges ParallelFor makes, and 0 restores the count found by UsableCores, which the tests do
 * before they finish. UsableCores is checked against the process's CPU affinity, and control group
 * CPU quotas are parsed through CoresFromCpuMax and CoresFromQuota.
 */
#include "core/numerics/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace tessavo {
namespace {

TEST(ParallelFor, CoversEveryIndexOnceAndRethrows) {
  // Sizes from 0 up, including values around 256, check that no index is skipped or run twice at
  // any split.
  for (std::size_t n : {0u, 1u, 7u, 255u, 256u, 10000u}) {
    std::vector<int> hits(n, 0);
    ParallelFor(n, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) ++hits[i];
    }, 16);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i], 1) << n << " " << i;
  }
  std::atomic<int> ran{0};
  EXPECT_THROW(ParallelFor(10000, [&](std::size_t b, std::size_t) {
                 ++ran;
                 if (b == 0) throw std::runtime_error("x");
               }, 16),
               std::runtime_error);
  // Other ranges may or may not have run before the throw, so only one run is certain.
  EXPECT_GE(ran.load(), 1);
}

}  // namespace
}  // namespace tessavo

namespace tessavo {
namespace {

TEST(ParallelFor, NestedAndConcurrentCallsKeepTheirRanges) {
  // Ranges seen by a call made inside a body, and by calls from several
  // threads at once, are the same as those of a lone call.
  auto rangesOf = [](std::size_t n) {
    std::vector<std::pair<std::size_t, std::size_t>> r(n, {0, 0});
    // Each range stores itself at its start index, so two splits are equal exactly when their
    // vectors are.
    ParallelFor(n, [&](std::size_t b, std::size_t e) { r[b] = {b, e}; }, 8);
    return r;
  };
  const auto expected = rangesOf(1000);
  std::vector<int> nestedOk(64, 0);
  ParallelFor(64, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) nestedOk[i] = rangesOf(1000) == expected;
  }, 1);
  for (int ok : nestedOk) EXPECT_EQ(ok, 1);

  std::vector<std::jthread> callers;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&] {
      for (int k = 0; k < 50; ++k) good += rangesOf(1000) == expected;
    });
  // Clearing the vector joins the jthreads, so all 200 calls are done before the count is read.
  callers.clear();
  EXPECT_EQ(good.load(), 200);
}

}  // namespace
}  // namespace tessavo

#include <sched.h>

namespace tessavo {
namespace {

TEST(UsableCores, ControlGroupQuotasRoundUpToWholeCores) {
  struct Case {
    const char* text;
    unsigned cores;
  };
  const Case cases[] = {
      {"max 100000\n", 0},  {"200000 100000\n", 2}, {"150000 100000", 2}, {"50000 100000\n", 1},
      {"400000 100000", 4}, {"", 0},                 {"max", 0},           {"x 100000", 0},
      {"-1 100000", 0},     {"100000 0", 0},
  };
  // The cpu.max text is "quota period", and the quota over the period, rounded up, gives the
  // cores: 150000 over 100000 is 2. "max", text that does not parse, a negative quota and a zero
  // period all give 0.
  for (const Case& c : cases) EXPECT_EQ(CoresFromCpuMax(c.text), c.cores) << '"' << c.text << '"';
  EXPECT_EQ(CoresFromQuota(-1, 100000), 0u);  // version 1: no quota
  // 250000 over 100000 is 2.5, which rounds up to 3.
  EXPECT_EQ(CoresFromQuota(250000, 100000), 3u);
  EXPECT_EQ(CoresFromQuota(100000, 100000), 1u);
}

TEST(UsableCores, NoMoreThanTheAffinityAllows) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  EXPECT_GE(UsableCores(), 1u);
  EXPECT_LE(UsableCores(), static_cast<unsigned>(CPU_COUNT(&set)));
  // With no count put in place, HardwareThreads falls back to UsableCores.
  EXPECT_EQ(HardwareThreads(), UsableCores());
}

TEST(UsableCores, AThreadCountPutInPlaceSetsTheRanges) {
  SetHardwareThreads(3);
  EXPECT_EQ(HardwareThreads(), 3u);
  std::atomic<int> ranges{0};
  ParallelFor(3000, [&](std::size_t, std::size_t) { ++ranges; }, 1);
  // With three threads, 3000 items become three ranges; with one thread they become a single
  // range.
  EXPECT_EQ(ranges.load(), 3);
  SetHardwareThreads(1);
  ranges = 0;
  ParallelFor(3000, [&](std::size_t, std::size_t) { ++ranges; }, 1);
  EXPECT_EQ(ranges.load(), 1);
  SetHardwareThreads(0);
  EXPECT_EQ(HardwareThreads(), UsableCores());
}

}  // namespace
}  // namespace tessavo

#include <mutex>
#include <set>

namespace tessavo {
namespace {

// Fixed blocks cover every index once, in the ranges the block size makes,
// and run on no more threads than the count put in place.
TEST(ParallelForBlocks, FixedBlocksOnAtMostTheThreadsAllowed) {
  for (const unsigned threads : {0u, 1u, 2u}) {
    SetHardwareThreads(threads);
    for (const std::size_t n : {0u, 1u, 99u, 100u, 101u, 5000u}) {
      std::vector<int> hits(n, 0);
      std::mutex lock;
      std::set<std::pair<std::size_t, std::size_t>> ranges;
      std::set<std::thread::id> ids;
      ParallelForBlocks(n, 100, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) ++hits[i];
        std::lock_guard guard(lock);
        ranges.insert({b, e});
        ids.insert(std::this_thread::get_id());
        // Long enough for idle threads to join in if they were allowed.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      });
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i], 1) << n << " " << i;
      ASSERT_EQ(ranges.size(), (n + 99) / 100) << n;
      // Blocks start at multiples of 100 and end at the next multiple or at n, so 101 gives [0,
      // 100) and [100, 101).
      for (const auto& [b, e] : ranges) EXPECT_TRUE(b % 100 == 0 && e == std::min(n, b + 100)) << b << " " << e;
      EXPECT_LE(ids.size(), static_cast<std::size_t>(HardwareThreads())) << threads << " threads, " << n;
    }
  }
  // The default count is restored, so later tests see the machine's own count.
  SetHardwareThreads(0);
  EXPECT_THROW(ParallelForBlocks(1000, 10, [](std::size_t b, std::size_t) {
                 if (b == 500) throw std::runtime_error("x");
               }),
               std::runtime_error);
}

}  // namespace
}  // namespace tessavo
