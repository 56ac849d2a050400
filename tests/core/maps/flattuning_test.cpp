#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "../mapscene/mapscene_fixture.h"
#include "core/grids/grids.h"
#include "core/model/map.h"

namespace tessavo {
namespace {

// The node of a 2 x 2 map (nodes equal to their internal coordinates, so a
// record inside the square projects onto itself) at internal position (x, y).
std::size_t NodeAt(const TMap& m, double x, double y) {
  const TArray2D& ic = m.Grid->Nodes2D;
  for (std::size_t k = 0; k < ic.size(); ++k)
    if (ic[k][0] == x && ic[k][1] == y) return k;
  ADD_FAILURE() << "no node at " << x << "," << y;
  return 0;
}

TEST(FlatTuningTest, NodesMoveToTheWeightedMeanOfTheirWindow) {
  // Window 1/2 x 1/2; weights 1/4 − s².
  MapSceneFixture fx({{-1, -1}, {-0.8, -0.7}, {0.9, -1}}, 4, gtRectangular, 2, 2);
  TMap& m = *fx.Map;
  const TArray1D keptA = m.Grid->Nodes[NodeAt(m, -1, 1)], keptB = m.Grid->Nodes[NodeAt(m, 1, 1)];
  const TSparseMatrix stretching = m.Grid->StretchingMatrix;
  m.FlatTuning();
  // Weights 0.25 and 0.25 − 0.13² = 0.2331 (computed offline).
  const TArray1D& a = m.Grid->Nodes[NodeAt(m, -1, -1)];
  EXPECT_DOUBLE_EQ(a[0], -0.903498240529911);
  EXPECT_DOUBLE_EQ(a[1], -0.8552473607948665);
  const TArray1D& b = m.Grid->Nodes[NodeAt(m, 1, -1)];
  EXPECT_DOUBLE_EQ(b[0], 0.9);
  EXPECT_DOUBLE_EQ(b[1], -1.0);
  // Nodes without a record in their window keep their vectors.
  EXPECT_EQ(m.Grid->Nodes[NodeAt(m, -1, 1)], keptA);
  EXPECT_EQ(m.Grid->Nodes[NodeAt(m, 1, 1)], keptB);
  EXPECT_EQ(m.Grid->StretchingMatrix.Values(), stretching.Values());
}

TEST(FlatTuningTest, WindowsOfANonSquareGridAreOneOverRowsWideAndOneOverColumnsHigh) {
  // 2 rows of 4 columns: internal x runs over the rows (-1, 1), y over the
  // columns (-1, -1/3, 1/3, 1); the window is |dx| <= hx = 1/R = 1/2 and
  // |dy| <= hy = 1/C = 1/4, weights 1/8 - s^2. The nodes equal their internal
  // coordinates, so every record projects onto itself.
  MapSceneFixture fx({{-0.55, -0.8}, {-0.9, -0.95}, {0.9, 0.7}}, 4, gtRectangular, 2, 4);
  TMap& m = *fx.Map;
  auto node = [&m](double x, double y) -> const TArray1D& {
    const TArray2D& ic = m.Grid->Nodes2D;
    for (std::size_t k = 0; k < ic.size(); ++k)
      if (std::abs(ic[k][0] - x) < 1e-12 && std::abs(ic[k][1] - y) < 1e-12) return m.Grid->Nodes[k];
    ADD_FAILURE() << "no node at " << x << "," << y;
    return m.Grid->Nodes[0];
  };
  const TArray2D before = m.Grid->Nodes;
  m.FlatTuning();
  // Node (-1, -1): records 0 (dx 0.45, inside only since hx = 1/R) and 1;
  // weights 1/8 - 0.2425^2 and 1/8 - 0.0125^2
  // (tests/core/reference/flattuning_contrast_reference.py).
  EXPECT_NEAR(node(-1, -1)[0], -0.7787263626251391, 1e-12);
  EXPECT_NEAR(node(-1, -1)[1], -0.8980255839822023, 1e-12);
  // Node (1, 1): record 2 is 0.3 away in y, more than hy = 1/4: it keeps
  // its vector, as do the nodes with no record near.
  int kept = 0;
  for (std::size_t k = 0; k < before.size(); ++k) kept += m.Grid->Nodes[k] == before[k];
  EXPECT_EQ(node(1, 1), (TArray1D{1, 1}));
  EXPECT_EQ(kept, 7);
}

TEST(FlatTuningTest, AGapKeepsTheNodesCoordinate) {
  // The record lands exactly on one node (projected to its nearest node);
  // that node takes its present coordinate and keeps the other, on grids of
  // every shape.
  for (const auto& [rows, cols] : {std::pair{2, 2}, std::pair{3, 4}, std::pair{4, 2}}) {
    SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols));
    TArray1D gap = {0.5, 0};
    SetMissing(gap[1]);
    MapSceneFixture fx({gap}, 4, gtRectangular, rows, cols);
    TMap& m = *fx.Map;
    m.Projector = kProjectorNearestNode;
    const TArray2D before = m.Grid->Nodes;
    m.FlatTuning();
    int moved = 0;
    for (std::size_t k = 0; k < before.size(); ++k) {
      const TArray1D& n = m.Grid->Nodes[k];
      EXPECT_EQ(n[1], before[k][1]);  // never a NaN from the gap
      if (n[0] != before[k][0]) {
        ++moved;
        EXPECT_EQ(n[0], 0.5);
      }
    }
    EXPECT_EQ(moved, 1);
  }
}

TEST(FlatTuningTest, OnlyFlatRectangularMaps) {
  for (TGridType type : {gtHexagonal, gtSpherical, gtTorus, gtCircle}) {
    MapSceneFixture fx({{0, 0}}, 4, type, 3, 4);
    const TArray2D before = fx.Map->Grid->Nodes;
    EXPECT_THROW(fx.Map->FlatTuning(), TessavoError) << int(type);
    EXPECT_EQ(fx.Map->Grid->Nodes, before);
  }
  // A map whose nodes do not match its grid's sizes (read back as another type).
  MapSceneFixture fx({{0, 0}}, 4, gtRectangular, 2, 2);
  fx.Map->Grid->NumCol = 3;
  EXPECT_THROW(fx.Map->FlatTuning(), TessavoError);
}

}  // namespace
}  // namespace tessavo
