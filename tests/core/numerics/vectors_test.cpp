/*
 * Tests the vector helpers that treat MissingValue as a gap. Reductions skip gaps; distances and
 * dot products use only components present in both operands, and a shorter operand counts as
 * missing past its end; element-wise results carry a gap where either input has one. The random
 * helpers are checked after SetRandSeed, so the draws repeat on each run.
 */
#include "core/numerics/vectors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/numerics/random.h"

namespace tessavo {
namespace {

const double M = MissingValue();

TEST(Vectors, Reductions) {
  struct Case {
    TArray1D a;
    double sum, max, min;
  };
  // An all-missing or empty vector gives a sum of 0 and the sentinels -1e100 and 1e100 for max and
  // min.
  const Case cases[] = {
      {{3, M, 7, 7}, 17, 7, 3},
      {{M, M}, 0, -1e100, 1e100},
      {{}, 0, -1e100, 1e100},
      {{-2.5, 1e-3, M}, -2.499, 1e-3, -2.5},
  };
  for (const Case& c : cases) {
    // DOUBLE_EQ because -2.5 + 1e-3 is not exactly -2.499.
    EXPECT_DOUBLE_EQ(VecSum(c.a), c.sum);
    EXPECT_EQ(VecMax(c.a), c.max);
    EXPECT_EQ(VecMin(c.a), c.min);
  }
  EXPECT_EQ(VecMean({2, M, 4}), 3.0);
  EXPECT_TRUE(IsMissing(VecMean({M, M})));
  EXPECT_TRUE(IsMissing(VecMean({})));
}

TEST(Vectors, DistancesAndDotsSkipGaps) {
  struct Case {
    TArray1D a, b;
    double sqr, city, dot;
  };
  const Case cases[] = {
      {{1, 2, 3}, {4, 0, 3}, 13, 5, 13},
      {{1, M, 3}, {M, 2, M}, 0, 0, 0},          // no common present component
      {{1, M, -3}, {2, 5, 1}, 17, 5, -1},
      {{1, 2, 3}, {1}, 0, 0, 1},                // a shorter b counts as missing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SqrDistance(c.a, c.b), c.sqr);
    EXPECT_EQ(Distance(c.a, c.b, kMetricSqrEuclidean), c.sqr);
    EXPECT_EQ(CityBlockDistance(c.a, c.b), c.city);
    EXPECT_EQ(Distance(c.a, c.b, kMetricCityBlock), c.city);
    EXPECT_EQ(VecDot(c.a, c.b), c.dot);
  }
  EXPECT_EQ(SqrNorm({1, M, 2}), 5.0);
  // A missing component of the mask drops that component: 1 + 9 = 10.
  EXPECT_EQ(MaskedSqrNorm({1, 2, 3}, {5, M, 5}), 10.0);
  EXPECT_EQ(MaskedDot({1, 2, 3}, {4, 5, 6}, {0, M, 0}), 22.0);
  // Component 1 is dropped because a has a gap and component 2 because the mask has one, leaving
  // 1*4 = 4.
  EXPECT_EQ(MaskedDot({1, M, 3}, {4, 5, 6}, {0, 0, M}), 4.0);
}

TEST(Vectors, ElementWiseCarryGaps) {
  TArray1D r;
  VecSub({5, 6, 7}, {1, M, 2}, r);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], 4);
  EXPECT_TRUE(IsMissing(r[1]));
  EXPECT_EQ(r[2], 5);
  VecScale(r, 2, r);  // output may be the input
  EXPECT_EQ(r[0], 8);
  EXPECT_TRUE(IsMissing(r[1]));
  EXPECT_EQ(r[2], 10);
  VecAdd({1, 2, 3}, {M, 1}, r);
  EXPECT_TRUE(IsMissing(r[0]));
  EXPECT_EQ(r[1], 3);
  EXPECT_TRUE(IsMissing(r[2]));  // past the end of the second operand
  TArray1D b = {1, 1, 1, 1, 1};
  // The output may alias the longer second operand and ends with the first operand's length.
  VecSub({3, 4}, b, b);  // output is the longer second operand
  EXPECT_EQ(b, (TArray1D{2, 3}));
  TArray1D full(4, 9.0);
  VecAdd({1}, {2}, full);  // a fresh vector of the first operand's length
  EXPECT_EQ(full, TArray1D{3});
}

TEST(Vectors, SmallHelpers) {
  EXPECT_EQ(Min3(3, -1, 2), -1);
  EXPECT_EQ(Min4(3, 1, 2, 0.5), 0.5);
  EXPECT_FALSE(HasMissing({1, 2}));
  EXPECT_TRUE(HasMissing({1, M}));
  EXPECT_FALSE(HasMissing({}));
}

TEST(Vectors, RandomUnitVector) {
  SetRandSeed(12345);
  for (int n : {1, 3, 17}) {
    TArray1D v;
    RandomUnitVector(n, v);
    ASSERT_EQ(v.size(), static_cast<std::size_t>(n));
    EXPECT_NEAR(SqrNorm(v), 1.0, 1e-12);
    for (double x : v) EXPECT_TRUE(x >= -1 && x <= 1);
  }
  TArray1D v = {1};
  // A length of 0 empties the output.
  RandomUnitVector(0, v);
  EXPECT_TRUE(v.empty());
}

TEST(Vectors, RandomUnitVectorDrawsAgainOnZero) {
  // Find a seed whose first draw of length 1 is k = 500 (the zero vector).
  std::uint32_t seed = 0;
  // Scans seeds until one's first Random(1000) call returns 500.
  for (;; ++seed) {
    SetRandSeed(seed);
    if (Random(1000) == 500) break;
  }
  SetRandSeed(seed);
  TArray1D v;
  RandomUnitVector(1, v);
  ASSERT_EQ(v.size(), 1u);
  // A redraw gives a nonzero value, which a length-1 unit vector normalizes to magnitude 1.
  EXPECT_EQ(std::abs(v[0]), 1.0);
}

TEST(Vectors, RandomInBox) {
  SetRandSeed(7);
  TArray1D r;
  RandomInBox({1, -2, 5}, {1, -2, 5}, r);
  EXPECT_EQ(r, (TArray1D{1, -2, 5}));
  for (int i = 0; i < 100; ++i) {
    RandomInBox({0, 10}, {1, 20}, r);
    EXPECT_TRUE(r[0] >= 0 && r[0] < 1);
    EXPECT_TRUE(r[1] >= 10 && r[1] < 20);
  }
  // A missing lower bound and an index past the upper bounds' end both give a gap, and the output
  // takes the first operand's length.
  RandomInBox({0, M, 0}, {1, 1}, r);
  EXPECT_EQ(r.size(), 3u);
  EXPECT_TRUE(IsMissing(r[1]));
  EXPECT_TRUE(IsMissing(r[2]));
  // Same draws as the formula with the generator's values.
  SetRandSeed(99);
  const int k0 = Random(1000), k1 = Random(1000);
  SetRandSeed(99);
  RandomInBox({-1, 2}, {3, 2.5}, r);
  // Each component is lower + (upper - lower) * k / 1000, with one Random(1000) draw per component
  // in order.
  EXPECT_EQ(r[0], -1 + 4.0 * k0 / 1000.0);
  EXPECT_EQ(r[1], 2 + 0.5 * k1 / 1000.0);
}

}  // namespace
}  // namespace tessavo
