// The computations of the map analysis window. Reference values of the map
// values and the moves: tests/core/reference/mapanalyze_reference.py.
#include "core/analysis/mapanalyze.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../mapscene/mapscene_fixture.h"
#include "../tablefixture.h"
#include "core/grids/grids.h"
#include "core/numtext.h"
#include "core/grids/projecting.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/scene/scene.h"

namespace tessavo {
namespace {

const double kMissing = MissingValue();

void ExpectRowsNear(const TArray2D& got, const TArray2D& want, double tol = 1e-12) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << "row " << i;
    for (std::size_t j = 0; j < got[i].size(); ++j) EXPECT_NEAR(got[i][j], want[i][j], tol) << i << "," << j;
  }
}

// Fields: v (float), s (string), w (float), n (integer); the empty cell of w
// in row 1 is a missing value.
std::unique_ptr<TEDataSet> ValueTable() {
  auto t = MakeTable({"v", "s", "w", "n"}, {{"1", "a", "10", "3"}, {"3", "b", "", "4"}, {" 2 ", "c", "10", "5"}});
  t->FieldTypes = {ftFloat, ftString, ftFloat, ftInteger};
  return t;
}

TEST(MapAnalyzeTest, ValueFieldsAreTheFloatFieldsWithTheirRanges) {
  const auto t = ValueTable();
  const TValueFields f = FindValueFields(*t, {0, 1, 2});
  EXPECT_EQ(f.Columns, (TArray1I{0, 2}));
  EXPECT_EQ(f.Names, (TArray1S{"v", "w"}));
  EXPECT_EQ(f.Min, (TArray1D{1, 10}));
  EXPECT_EQ(f.Max, (TArray1D{3, 10}));
  EXPECT_EQ(f.Low, 1);
  EXPECT_EQ(f.High, 10);
  // Over records of rows 1 only: w has no value and keeps the starts.
  const TValueFields g = FindValueFields(*t, {1});
  EXPECT_EQ(g.Min, (TArray1D{3, 1e10}));
  EXPECT_EQ(g.Max, (TArray1D{3, -1e10}));
}

TEST(MapAnalyzeTest, DotPlotTextsWithEmptyCellsAndFlatFields) {
  const auto t = ValueTable();
  const TValueFields f = FindValueFields(*t, {0, 1, 2});
  // Records 2, 1, 0; w is flat (range 0): every value 0, the empty cell none.
  EXPECT_EQ(DotPlotTexts(*t, {0, 1, 2}, f, {2, 1, 0}, false),
            (TArray2S{{"0.5", "1", "0"}, {"0", "", "0"}}));
  // Over the range of all value fields (1 .. 10).
  EXPECT_EQ(DotPlotTexts(*t, {0, 1, 2}, f, {1, 0}, true), (TArray2S{{FormatCellNumber(2.0 / 9), "0"}, {"", "0"}}));
  EXPECT_TRUE(IsMissing(DotValue(f, 0, kMissing, false)));
  EXPECT_TRUE(IsMissing(DotValue(f, 5, 1.0, false)));
}

// A field whose range lies inside the range of all value fields: "Use
// maxumal interval" places its values on the common scale from the common low.
TEST(MapAnalyzeTest, DotValuesOfAFieldAboveTheCommonLow) {
  TValueFields f;
  f.Columns = {0, 1};
  f.Min = {2, 10};
  f.Max = {6, 30};
  f.Low = 2;
  f.High = 30;
  struct Case {
    int field;
    double x;
    bool maximal;
    double want;
  } cases[] = {
      {1, 20, false, 0.5}, {1, 20, true, 18.0 / 28}, {1, 10, true, 8.0 / 28},
      {0, 4, false, 0.5},  {0, 4, true, 2.0 / 28},   {1, 30, true, 1.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(DotValue(f, c.field, c.x, c.maximal), c.want) << c.field << " " << c.x;
}

TEST(MapAnalyzeTest, ShownRecordsPutTheSelectionFirst) {
  EXPECT_EQ(RecordsToShow({4, 1}, {2, 4, 9, -1}, 5), (TArray1I{4, 1, 2, 4}));
  EXPECT_TRUE(RecordsToShow({}, {}, 5).empty());
}

TEST(MapAnalyzeTest, GraphCoordinatesAndLines) {
  EXPECT_EQ(DefaultXText(3), " 0 1 2");
  EXPECT_EQ(DefaultXText(0), "");
  EXPECT_EQ(GraphXCoordinates(" 0 1 2", 3), (TArray1D{0, 1, 2}));
  EXPECT_EQ(GraphXCoordinates("1.5 x", 3), (TArray1D{1.5, 1, 2}));  // no number, no token: the index
  const auto t = ValueTable();
  const TValueFields f = FindValueFields(*t, {0, 1, 2});
  const std::vector<TGraphLine> lines = GraphLines(*t, {0, 1, 2}, f, {0.5, 7}, {1, 2});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].X, (TArray1D{0.5}));  // the empty cell leaves its point out
  EXPECT_EQ(lines[0].Y, (TArray1D{3}));
  EXPECT_EQ(lines[1].X, (TArray1D{0.5, 7}));
  EXPECT_EQ(lines[1].Y, (TArray1D{2, 10}));
}

TEST(MapAnalyzeTest, DotPlotCellSizes) {
  struct Case {
    int available, first, count, def, size;
  } cases[] = {{400, 40, 5, 40, 40}, {200, 40, 5, 40, 31}, {50, 40, 20, 40, 1}, {100, 0, 0, 14, 14}};
  for (const Case& c : cases) EXPECT_EQ(DotPlotCellSize(c.available, c.first, c.count, c.def), c.size);
}

// Four nodes in data space, three triangles whose window corners fold over.
struct FoldedMap {
  TRectangularGrid Grid;
  TArray3D Corners;
  FoldedMap() {
    Grid.Nodes = {{0.5, -1.2, 2.0}, {1.7, 0.3, -0.4}, {-0.8, 2.2, 1.1}, {2.5, 1.9, 0.6}};
    Grid.Triangles = {{0, 1, 2}, {1, 3, 2}, {0, 3, 2}};
    const TArray2D window = {{10, 10}, {110, 20}, {20, 120}, {130, 140}};
    for (const TArray1I& t : Grid.Triangles) Corners.push_back({window[t[0]], window[t[1]], window[t[2]]});
  }
};

TEST(MapAnalyzeTest, MapPointsUnderTheCursorAgainstBarycentricReference) {
  const FoldedMap m;
  struct Case {
    double x, y;
    TArray2D points;
  } cases[] = {
      {40, 40, {{0.5082568807339449, 0.05504587155963314, 1.11651376146789}}},
      {100, 100, {{1.540625, 1.490625, 0.4125}}},
      {60, 70,
       {{0.38348623853211006, 1.189908256880734, 0.4669724770642204},
        {1.247058823529412, 0.27647058823529413, 1.3705882352941174}}},  // a fold: one point per layer
      {200, 200, {}},
      {125, 50, {}},
      {10, 10, {{0.5, -1.2, 2.0}, {0.5, -1.2, 2.0}}},  // a corner of two triangles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    ExpectRowsNear(MapPointsAt(m.Grid, m.Corners, c.x, c.y), c.points);
  }
  // Triangles without window corners or with nodes that are not there are passed over.
  FoldedMap bad;
  bad.Corners[0][1] = {kMissing, kMissing};
  bad.Grid.Triangles[2] = {0, 7, 2};
  EXPECT_TRUE(MapPointsAt(bad.Grid, bad.Corners, 40, 40).empty());
}

TEST(MapAnalyzeTest, TriangleCornersFollowTheViewOfAFittedMap) {
  MapSceneFixture fx({{0.1, 0.2, 0.3}, {0.5, -0.5, 0.1}, {-0.4, 0.3, 0.0}});
  TMap& m = *fx.Map;
  m.Update();
  m.VisMap->SetupView(0, 0, 300, 200);
  TArray3D corners;
  ASSERT_TRUE(TriangleCorners(m, corners));
  const TNetGrid& g = *m.Grid;
  ASSERT_EQ(corners.size(), g.Triangles.size());
  const TArray2D& pts = m.Layers[1]->Points->Points;
  for (std::size_t t = 0; t < g.Triangles.size(); ++t)
    for (std::size_t k = 0; k < 3; ++k) {
      double wx = 0, wy = 0;
      const TArray1D& p = pts[static_cast<std::size_t>(g.Triangles[t][k])];
      ASSERT_TRUE(m.VisMap->Project(p[0], p[1], p[2], wx, wy));
      EXPECT_EQ(corners[t][k], (TArray1D{wx, wy}));
    }
  // At the window centroid of a triangle the map's point is the centroid of
  // its nodes.
  for (std::size_t t : {std::size_t{0}, g.Triangles.size() - 1}) {
    const TArray2D& c = corners[t];
    const double x = (c[0][0] + c[1][0] + c[2][0]) / 3, y = (c[0][1] + c[1][1] + c[2][1]) / 3;
    const TArray2D found = MapPointsAt(g, corners, x, y);
    ASSERT_EQ(found.size(), 1u);
    for (std::size_t j = 0; j < 3; ++j) {
      double mean = 0;
      for (std::size_t k = 0; k < 3; ++k) mean += g.Nodes[static_cast<std::size_t>(g.Triangles[t][k])][j] / 3;
      EXPECT_NEAR(found[0][j], mean, 1e-9);
    }
  }
  // Without the net layer there is nothing to read.
  MapSceneFixture one({{0.1, 0.2, 0.3}}, 1);
  EXPECT_FALSE(TriangleCorners(*one.Map, corners));
}

TEST(MapAnalyzeTest, TheSphereViewReadsThreePointsPerTriangle) {
  MapSceneFixture fx({{0.1, 0.2, 0.3}, {0.5, -0.5, 0.1}}, 4, gtSpherical, 4, 6);
  TMap& m = *fx.Map;
  m.ViewType = kViewInternal;
  m.Update();
  m.VisMap->SetupView(0, 0, 300, 200);
  const TNetGrid& g = *m.Grid;
  const TArray2D& pts = m.Layers[1]->Points->Points;
  ASSERT_EQ(pts.size(), 3 * g.Triangles.size());
  ASSERT_LT(pts.size(), 3 * g.Triangles.size() + g.Nodes.size());
  TArray3D corners;
  ASSERT_TRUE(TriangleCorners(m, corners));
  ASSERT_EQ(corners.size(), g.Triangles.size());
  const std::size_t t = g.Triangles.size() - 1;  // its nodes' numbers say nothing of the points
  for (std::size_t k = 0; k < 3; ++k) {
    double wx = 0, wy = 0;
    const TArray1D& p = pts[3 * t + k];
    ASSERT_TRUE(m.VisMap->Project(p[0], p[1], p[2], wx, wy));
    EXPECT_EQ(corners[t][k], (TArray1D{wx, wy}));
  }
}

TEST(MapAnalyzeTest, MapValueRowsInTableUnits) {
  MapSceneFixture fx({{0.1, 0.2}, {0.5, -0.5}});
  const TArray2S rows = MapValueRows(fx.Data, {{0.25, 1.5}, {-2, kMissing}});
  EXPECT_EQ(rows, (TArray2S{{"F0", "0.25", "-2"}, {"F1", "1.5", ""}}));
}

struct MoveCase {
  TMapMove move;
  int axes;
  TArray2D nodes;
};

TEST(MapAnalyzeTest, MovesAgainstReference) {
  const TArray2D nodes = {{0.5, -1.2, 2.0}, {1.7, 0.3, -0.4}, {-0.8, 2.2, 1.1}, {2.5, 1.9, 0.6}};
  const TArray1D mean = {1.0, 0.5, 0.8};
  const TArray2D comps = {{2.0, 0.0, 0.0}, {0.0, 0.6, 0.8}, {0.0, -1.6, 1.2}};
  const MoveCase cases[] = {
      {{10, 5, 25, 10, -20, 30}, 3,
       {{0.7728981961453422, -1.7416869444514549, -0.3646580264069943},
        {0.8954716947773607, 1.2607443110349719, 2.6780084004562847},
        {4.237355918735534, -1.3058652862314635, 0.3939089941111267},
        {0.34237916666176416, -1.787962256844913, 2.052773845652198}}},
      // Z at 25: half a turn in the plane of the first two axes.
      {{0, 0, 25, 0, 0, 0}, 3,
       {{1.5000000032153868, -1.128000016076938, 2.0959999785640826},
        {0.3000000578769777, 1.5960000225077122, 1.328000030010283},
        {2.799999932476858, 0.6879999421230245, -0.9160000771693011},
        {-0.5000000364410573, 1.0840000482308145, -0.4879999356922472}}},
      // Z at 50: a whole turn, back up to the difference of 3.1415926 from pi.
      {{0, 0, 50, 0, 0, 0}, 3,
       {{0.49999999356922775, -1.1999999678461237, 2.000000042871835},
        {1.6999998842460426, 0.2999999549845773, -0.4000000600205635},
        {-0.7999998649537108, 2.200000115753949, 1.1000001543385987},
        {2.50000007288211, 1.89999990353837, 0.5999998713844933}}},
      {{7, 0, 0, 0, 0, 0}, 3,
       {{0.5, -1.5082366820809774, 0.2550363051134621},
        {1.7, 1.2971310795913122, -0.1190114482146506},
        {-0.8, 1.3524668322642504, 2.301099696852063},
        {2.5, 1.5464962484767206, 1.7512337262335422}}},
      // Only two components: the turns and the shift along the third are left out.
      {{10, 5, 25, 10, -20, 30}, 2,
       {{1.900000003215387, -1.3680000160769379, 1.7759999785640825},
        {0.7000000578769778, 1.3560000225077122, 1.0080000300102827},
        {3.199999932476858, 0.4479999421230245, -1.2360000771693012},
        {-0.10000003644105737, 0.8440000482308145, -0.8079999356922473}}},
  };
  for (const MoveCase& c : cases) {
    const TArray2D axes(comps.begin(), comps.begin() + c.axes);
    ExpectRowsNear(MovedNodes(nodes, mean, axes, c.move), c.nodes, 1e-12);
  }
  // No components at all, or components of another length: nothing moves.
  EXPECT_EQ(MovedNodes(nodes, mean, {}, {10, 5, 25, 10, -20, 30}), nodes);
  EXPECT_EQ(MovedNodes(nodes, mean, {{1, 0}, {0, 1}}, {10, 5, 25, 10, -20, 30}), nodes);
  // All bars at 0: the nodes as copied.
  EXPECT_EQ(MovedNodes(nodes, mean, comps, {}), nodes);
  EXPECT_DOUBLE_EQ(MoveAngle(25), 3.1415926);
}

TEST(MapAnalyzeTest, APointOnAnAxisOfTheTurningPlaneTurnsToo) {
  // Node at mean + e0: a half turn in the e0 e1 plane puts it at mean - e0.
  const TArray2D moved = MovedNodes({{3, 0.5, 0.8}}, {1, 0.5, 0.8}, {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 25, 0, 0, 0});
  ExpectRowsNear(moved, {{-1, 0.5, 0.8}}, 1e-6);
}

TEST(MapAnalyzeTest, SubtractLeavesTheDifferenceAndStaleProjections) {
  MapSceneFixture fx({{0.1, 0.2, 7.0}, {0.5, -0.5, kMissing}});
  TMap& m = *fx.Map;
  m.RefreshProjections();
  ASSERT_EQ(m.ProjectionsValid.load(), 1);
  TArray2D expected = fx.Data.Values;
  for (TArray1D& x : expected) {
    double px, py, pz;
    TArray1D proj;
    ProjectPoint(*m.Grid, x, px, py, pz, proj);
    for (std::size_t j = 0; j < x.size(); ++j) x[j] = IsMissing(x[j]) ? kMissing : x[j] - proj[j];
  }
  SubtractMap(fx.Data, *m.Grid);
  ASSERT_EQ(fx.Data.Values.size(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r)
    for (std::size_t j = 0; j < expected[r].size(); ++j) {
      if (IsMissing(expected[r][j])) {
        EXPECT_TRUE(IsMissing(fx.Data.Values[r][j]));
        continue;
      }
      EXPECT_DOUBLE_EQ(fx.Data.Values[r][j], expected[r][j]);
    }
  EXPECT_EQ(m.ProjectionsValid.load(), 0);
}

TEST(MapAnalyzeTest, ProjectionColumnsAreComputedAfreshEachTime) {
  MapSceneFixture fx({{0.1, 0.2, 0.7}, {0.5, -0.5, -0.5}});
  TMap& m = *fx.Map;
  m.RefreshProjections();
  m.Projections[0] = {99, 99, 0};  // a stale cache that still says valid
  AddProjectionColumns(m);
  ASSERT_EQ(fx.Data.AddedNames, (TArray1S{"X", "Y"}));
  TArray2D coords;
  ProjectRecords(*m.Grid, fx.Data.Values, 0, coords);
  for (std::size_t r = 0; r < 2; ++r) {
    EXPECT_EQ(fx.Data.AddedValues[0][r], FormatFixed(coords[r][0], 2, 10));
    EXPECT_EQ(fx.Data.AddedValues[1][r], FormatFixed(coords[r][1], 2, 10));
    EXPECT_EQ(fx.Data.AddedValues[0][r].size(), 10u);
  }
  AddProjectionColumns(m);  // twice: two more columns
  EXPECT_EQ(fx.Data.AddedNames, (TArray1S{"X", "Y", "X", "Y"}));
}

}  // namespace
}  // namespace tessavo
