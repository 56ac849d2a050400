// Texts of the map view commands: hover hints, zoom texts and the numbers
// of projection-pursuit items.
#include <gtest/gtest.h>

#include "../tablefixture.h"
#include "core/scene/viewtexts.h"

namespace tessavo {
namespace {

TEST(ViewTexts, HintOfTwoRecordsWithTwoLabelFields) {
  auto t = MakeTable({"name", "x", "kind"}, {{" alpha ", "1", "A"}, {"beta", "2", "B "}, {"gamma", "3", "C"}});
  // Records 0, 1 are table rows 2, 0.
  const TArray1I rows{2, 0};
  EXPECT_EQ(PointsHintText(*t, rows, {0, 2}, {1, 0}), "alpha/A\rgamma/C");
  EXPECT_EQ(PointsHintText(*t, rows, {0}, {0}), "gamma");
  EXPECT_EQ(PointsHintText(*t, rows, {}, {0, 1}), "\r");
  EXPECT_EQ(PointsHintText(*t, rows, {0}, {}), "");
  // Records and fields outside the table give empty values.
  EXPECT_EQ(PointsHintText(*t, rows, {0, 9}, {5, 1}), "/\ralpha/");
}

TEST(ViewTexts, ZoomTexts) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"10", 20}, {"900", 500}, {"300", 300}, {" 250 ", 250}, {"20", 20}, {"500", 500},
      {"-7", 20}, {"99999999999", 500}, {"abc", std::nullopt}, {"", std::nullopt}, {"2.5", std::nullopt}};
  for (const auto& [text, zoom] : cases) EXPECT_EQ(ZoomFromText(text), zoom) << text;
}

TEST(ViewTexts, PursuitItemNumbersAreReadWhole) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"PP0 Projection Pursuit", 0},      {"PP7 Projection Pursuit", 7},
      {"PP12 Projection Pursuit", 12},    {"PP100 Projection Pursuit", 100},
      {"PP1234 Projection Pursuit", 1234}, {"PP 3", 3},
      {"PP Projection Pursuit", std::nullopt}, {"On coordinate plane", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [item, number] : cases) EXPECT_EQ(PursuitItemNumber(item), number) << item;
}

}  // namespace
}  // namespace tessavo
