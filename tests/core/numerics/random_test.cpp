/*
 * Checks the global random generator: a seed replays the same draws, draws stay in range, a batch
 * call matches single draws, and clock seeding can be switched off.
 */
#include "core/numerics/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessavo {
namespace {

TEST(RandomGenerator, SeededRunsRepeatAndStayInRange) {
  SetRandSeed(12345);
  std::vector<int> first;
  for (int i = 0; i < 100; ++i) first.push_back(Random(1000));
  SetRandSeed(12345);
  // Reseeding with the same value must replay the first 100 draws exactly.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Random(1000), first[static_cast<size_t>(i)]);

  std::vector<int> hits(10, 0);
  for (int i = 0; i < 10000; ++i) {
    const int r = Random(10);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 10);
    ++hits[static_cast<size_t>(r)];
  }
  // 10000 draws over 10 values average 1000 each, so 800 leaves room for spread.
  for (int h : hits) EXPECT_GT(h, 800);  // roughly uniform
  for (int i = 0; i < 1000; ++i) {
    const double u = RandomReal();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
}

TEST(RandomGenerator, ABatchOfDrawsIsTheSameSequenceAsSingleDraws) {
  SetRandSeed(777);
  std::vector<int> single;
  for (int i = 0; i < 50; ++i) single.push_back(Random(37));
  // A batch must leave the generator seed where 50 single draws left it.
  const std::uint32_t after = RandSeed();
  SetRandSeed(777);
  std::vector<int> batch(50, -1);
  RandomInts(37, batch.size(), batch.data());
  EXPECT_EQ(batch, single);
  EXPECT_EQ(RandSeed(), after);
  // A zero range fills the output with zeros without drawing.
  RandomInts(0, 3, batch.data());
  EXPECT_EQ(batch[2], 0);
  EXPECT_EQ(RandSeed(), after);  // no draw for an empty range, as Random(0)
}

TEST(RandomGenerator, ClockSeedingCanBeHeldBackForRepeatableRuns) {
  SetClockSeeding(false);
  SetRandSeed(99);
  Randomize();
  EXPECT_EQ(RandSeed(), 99u);
  SetClockSeeding(true);
  std::uint32_t changed = 0;
  // Up to three tries; the test passes if any Randomize call moves the seed off 99.
  for (int i = 0; i < 3 && changed == 0; ++i) {
    SetRandSeed(99);
    Randomize();
    changed = RandSeed() != 99u;
  }
  EXPECT_EQ(changed, 1u);
}

}  // namespace
}  // namespace tessavo
