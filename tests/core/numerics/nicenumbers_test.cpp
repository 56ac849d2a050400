// Nice-number stepping: the tables of the steps up and down, the sequences
// the spin edit shows, and values at and below 0, tiny and huge.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/numerics/nicenumbers.h"

namespace tessavo {
namespace {

TEST(NiceNumbers, TolerantFloor) {
  const struct {
    double x;
    int floor;
  } cases[] = {{2.7, 2}, {-2.7, -3}, {-3, -3}, {0.999, 0}, {0, 0}, {-3 - 1e-17, -3},
               {-3 - 1e-15, -4}, {-0.5, -1}, {1e300, std::numeric_limits<int>::max()},
               {-1e300, std::numeric_limits<int>::min()}};
  // Inputs outside the int range clamp to its limits, and NaN gives 0. -3 - 1e-15 already floors
  // to -4.
  for (const auto& c : cases) EXPECT_EQ(TolerantFloor(c.x), c.floor) << c.x;
  EXPECT_EQ(TolerantFloor(std::nan("")), 0);
}

// The steps run 1, 5, 10 in every decade: up goes to the next of these above x, and down to the
// next below, so 2 goes up to 5 and down to 1. Below 0 the scale is mirrored. 0 steps to 1 and -1,
// and up from -1 gives -0.5, not 0 again.
TEST(NiceNumbers, StepsUpAndDown) {
  const struct {
    double x, up, down;
  } cases[] = {
      {1, 5, 0.5},     {2, 5, 1},      {5, 10, 1},       {7, 10, 5},     {10, 50, 5},
      {8, 10, 5},      {3, 5, 1},      {0.3, 0.5, 0.1},  {0.8, 1, 0.5},  {0.5, 1, 0.1},
      {100, 500, 50},  {1e7, 5e7, 5e6}, {1e-7, 5e-7, 5e-8}, {2.5e-7, 5e-7, 1e-7},
      // The mirrored scale below 0, and 0 itself.
      {0, 1, -1},      {-1, -0.5, -5},  {-5, -1, -10},    {-0.3, -0.1, -0.5},
      {-1e7, -5e6, -5e7},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(NextNiceUp(c.x), c.up) << c.x;
    EXPECT_DOUBLE_EQ(NextNiceDown(c.x), c.down) << c.x;
  }
}

TEST(NiceNumbers, SequencesOfClicks) {
  std::vector<double> up{0.1};
  for (int i = 0; i < 6; ++i) up.push_back(NextNiceUp(up.back()));
  const std::vector<double> wantUp{0.1, 0.5, 1, 5, 10, 50, 100};
  ASSERT_EQ(up.size(), wantUp.size());
  for (size_t i = 0; i < up.size(); ++i) EXPECT_DOUBLE_EQ(up[i], wantUp[i]) << i;

  std::vector<double> down{100};
  for (int i = 0; i < 7; ++i) down.push_back(NextNiceDown(down.back()));
  const std::vector<double> wantDown{100, 50, 10, 5, 1, 0.5, 0.1, 0.05};
  ASSERT_EQ(down.size(), wantDown.size());
  for (size_t i = 0; i < down.size(); ++i) EXPECT_DOUBLE_EQ(down[i], wantDown[i]) << i;

  // From 0 down and back up again through 0.
  EXPECT_DOUBLE_EQ(NextNiceUp(NextNiceDown(0)), -0.5);
}

TEST(NiceNumbers, NonFiniteValuesStay) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(NextNiceUp(inf), inf);
  // Infinities and NaN come back unchanged.
  EXPECT_EQ(NextNiceDown(-inf), -inf);
  EXPECT_TRUE(std::isnan(NextNiceUp(std::nan(""))));
}

}  // namespace
}  // namespace tessavo
