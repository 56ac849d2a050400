/*
 * Checks that ParallelFor, given 16 as its third argument, hands every index below n to exactly
 * one range call for sizes of zero, one, a few and around 256, and that an exception thrown inside
 * one range call reaches the caller.
 */
#include "core/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace tessavo {
namespace {

TEST(ParallelFor, CoversEveryIndexOnceAndRethrows) {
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
  // Only the range starting at 0 throws, so at least that call ran; how many other ranges ran
  // before the throw is left open.
  EXPECT_GE(ran.load(), 1);
}

}  // namespace
}  // namespace tessavo
