// The track-bar scale of lambda and mu: positions of the presets and the
// values the default position and typed values end at.
#include <gtest/gtest.h>

#include "core/maps/elasticity.h"

namespace tessavo {
namespace {

TEST(Elasticity, PositionsOfValues) {
  const struct {
    double value;
    int position;
  } cases[] = {{5, -62}, {1, -46}, {0.5, -39}, {0.1, -23}, {0.01, 0}, {0.9948, -46}, {2, -53}};
  for (const auto& c : cases) EXPECT_EQ(ElasticityPosition(c.value), c.position) << c.value;
}

TEST(Elasticity, ValuesOfPositions) {
  // Reference: exp(-p/10)/100 in double precision.
  EXPECT_DOUBLE_EQ(ElasticityValue(-46), 0.9948431564193377);
  EXPECT_DOUBLE_EQ(ElasticityValue(-39), 0.49402449105530166);
  EXPECT_DOUBLE_EQ(ElasticityValue(0), 0.01);
  // A value taken to its position and back ends where the bar stands.
  EXPECT_EQ(ElasticityPosition(ElasticityValue(-39)), -39);
}

}  // namespace
}  // namespace tessavo
