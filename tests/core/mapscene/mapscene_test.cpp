#include "core/mapscene/mapscene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/histograms.h"
#include "core/analysis/mapanalyze.h"
#include "core/maps/calcthread.h"
#include "core/maps/elastic.h"
#include "core/model/projpursuit.h"
#include "core/numerics/pca.h"
#include "core/scene/colorscales.h"
#include "core/scene/mesh.h"
#include "core/scene/pointlists.h"
#include "../elasticfixture.h"
#include "../queuedispatcher.h"
#include "mapscene_fixture.h"

namespace tessavo {
namespace {

// Records used by most tests: four complete ones and one with a gap in F1.
TArray2D Records() {
  return {{0.5, -0.5, 1.0}, {-0.25, 0.75, -1.0}, {1.0, 1.0, 0.0}, {MissingValue(), 0.5, 0.5}, {0.2, MissingValue(), 0.3}};
}

struct CollectedMessages : TSceneMessages {
  std::vector<std::string> Texts;
  CollectedMessages() { SetSceneMessages(this); }
  ~CollectedMessages() override { SetSceneMessages(nullptr); }
  void ShowMessage(const std::string& text) override { Texts.push_back(text); }
};

TArray1D Row3(double x, double y, double z) { return {x, y, z}; }

void ExpectRowsNear(const TArray2D& got, const TArray2D& want, double tol = 1e-12) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << "row " << i;
    for (std::size_t k = 0; k < got[i].size(); ++k) EXPECT_NEAR(got[i][k], want[i][k], tol) << "row " << i << " col " << k;
  }
}

TArray1D Rgb256(TColor c) { return {ColorR(c) / 256.0, ColorG(c) / 256.0, ColorB(c) / 256.0}; }

// ---- records ----

TEST(MapSceneRecords, MarksSelectionAndGapsInDataCoordinates) {
  MapSceneFixture fx(Records());
  fx.Mark(1, TPointMark::FillColor) = 0x00FF00;
  fx.Mark(1, TPointMark::BorderColor) = 0x0000FF;
  fx.Mark(1, TPointMark::Shape) = 6;
  fx.Mark(1, TPointMark::Size) = 9;
  fx.Mark(1, TPointMark::BorderOn) = 1;
  fx.Mark(2, TPointMark::FillOn) = 0;
  fx.Data.SelRecords = {2, 0};
  fx.Data.SelColors = {0x0000FF, 0x123456};
  fx.Data.SelSizes = {7, 11};
  fx.Map->Axes = {1, 0, 2};
  fx.Map->UpdatePoints();

  const TVisPoint& p = *fx.Layer(0).Points;
  // Records 3 and 4 lack a field shown on an axis: they keep their rows,
  // hidden.
  ExpectRowsNear(p.Points, {Row3(-0.5, 0.5, 1.0), Row3(0.75, -0.25, -1.0), Row3(1, 1, 0), Row3(0, 0, 0), Row3(0, 0, 0)});
  EXPECT_EQ(p.Flags, (TArray2I{{1, 1, 0, 0, 0}, {0, 1, 0, 0, 0}}));
  EXPECT_EQ(p.Shapes, (TArray1I{1, 6, 1, 1, 1}));
  EXPECT_EQ(p.Sizes, (TArray1D{11, 9, 7, 4, 4}));
  // The view at distance -30 draws markers 0.6 times their base size.
  ASSERT_EQ(p.DrawSizes.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(p.DrawSizes[i], std::abs(-30.0 / 50) * p.Sizes[i]);
  ExpectRowsNear(p.FillColors, {Rgb256(0x123456), Rgb256(0x00FF00), Rgb256(0x0000FF), Rgb256(0x800000), Rgb256(0x800000)});
  ExpectRowsNear(p.EdgeColors, {Rgb256(0x800000), Rgb256(0x0000FF), Rgb256(0x800000), Rgb256(0x800000), Rgb256(0x800000)});
  EXPECT_TRUE(fx.Layer(0).Lines->Lists.empty());
}

TEST(MapSceneRecords, DataWithTwoCoordinatesLiesFlat) {
  MapSceneFixture fx({{0.5, -0.5}, {0.25, 0.75}});
  fx.Map->ColoringMode = 1001;
  fx.Map->Update();
  ExpectRowsNear(fx.Layer(0).Points->Points, {Row3(0.5, -0.5, 0), Row3(0.25, 0.75, 0)});
  for (const TArray1D& v : fx.Layer(1).Points->Points) EXPECT_EQ(v[2], 0.0);
  ASSERT_FALSE(fx.Layer(2).Polygons->Vertices.empty());
  for (const TArray1D& v : fx.Layer(2).Polygons->Vertices) {
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[2], 0.0);
  }
}

TEST(MapSceneRecords, MergeLinksJoinPlacedRecords) {
  MapSceneFixture fx(Records());
  fx.Data.MergeLinks = {{0, 1}, {2, 3}, {1, 2}, {7, 0}};
  fx.Map->UpdatePoints();
  const TVisLine& l = *fx.Layer(0).Lines;
  EXPECT_EQ(l.Lists, (TArray2I{{0, 1}, {1, 2}}));  // record 3 is hidden, 7 does not exist
  EXPECT_EQ(l.Vertices, fx.Layer(0).Points->Points);
  EXPECT_EQ(l.Colors, fx.Layer(0).Points->FillColors);
}

TEST(MapSceneRecords, TimeSeriesIsOnePolylineInEveryView) {
  for (int view : {0, 1, 2, 4}) {
    MapSceneFixture fx(Records());
    fx.Map->Components = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    fx.Map->Mean = {0, 0, 0};
    auto pp = std::make_unique<EProjectionPursuit>();
    pp->Directions = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    fx.Data.PursuitResults.push_back(std::move(pp));
    fx.Map->ViewType = static_cast<std::uint8_t>(view);
    fx.Map->TimeSeries = 1;
    fx.Data.SelRecords = {1};
    fx.Data.SelColors = {0x0000FF};
    fx.Data.SelSizes = {3};
    fx.Map->UpdatePoints();
    const TVisLine& l = *fx.Layer(0).Lines;
    EXPECT_EQ(l.Vertices.size(), 5u) << view;
    if (view == 2)
      EXPECT_EQ(l.Lists, (TArray2I{{0, 1}, {1, 2}, {2, 3}, {3, 4}})) << view;  // projections place every record
    else
      EXPECT_EQ(l.Lists, (TArray2I{{0, 1}, {1, 2}})) << view;  // records 3 and 4 lack a displayed field
    ExpectRowsNear({l.Colors[0], l.Colors[1]}, {Rgb256(0x800000), Rgb256(0x0000FF)});
    const TVisPoint& p = *fx.Layer(0).Points;
    EXPECT_TRUE(p.Points.empty() && p.Flags.empty() && p.Sizes.empty() && p.FillColors.empty()) << view;
  }
}

TEST(MapSceneRecords, ComponentsAndPursuitViews) {
  MapSceneFixture fx(Records());
  fx.Map->Components = {{0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0, 1}};
  fx.Map->Mean = {0.5, 0, 0};
  fx.Map->ViewType = kViewComponents;
  fx.Map->Axes = {0, 1, 2};
  fx.Map->UpdatePoints();
  TArray2D want;
  ComponentPoints(fx.Data.Values, 0, 1, 2, fx.Map->Components, fx.Map->Mean, want);
  EXPECT_EQ(fx.Layer(0).Points->Points, want);
  EXPECT_NEAR(want[0][0], 0.6 * 0 + 0.8 * -0.5, 1e-15);

  // A projection-pursuit result that kept every dimension is centred on its Centre.
  auto pp = std::make_unique<EProjectionPursuit>();
  pp->Directions = {{0, 0, 2}, {1, 0, 0}, {0, 1, 0}};
  pp->Centre = {0, 0, 1};
  fx.Data.PursuitResults.push_back(nullptr);
  fx.Data.PursuitResults.push_back(std::move(pp));
  fx.Map->ViewType = kViewPursuit;
  fx.Map->PPIndex = 1;
  fx.Map->UpdatePoints();
  EXPECT_EQ(fx.Layer(0).Points->Points[0], Row3(0.0, 0.5, -0.5));
  EXPECT_EQ(fx.Layer(0).Points->Points[1], Row3(-1.0, -0.25, 0.75));
}

TEST(MapSceneRecords, PursuitResultWithFewerDimensionsIsCentredOnTheRecordMean) {
  MapSceneFixture fx({{1, 0, 0}, {3, 0, 0}});
  auto pp = std::make_unique<EProjectionPursuit>();
  pp->Directions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  pp->Centre = {5};
  fx.Data.PursuitResults.push_back(std::move(pp));
  fx.Map->ViewType = kViewPursuit;
  fx.Map->UpdatePoints();
  ExpectRowsNear(fx.Layer(0).Points->Points, {Row3(-1, 0, 0), Row3(1, 0, 0)});
}

TEST(MapSceneRecords, InternalViewUsesTheProjectionsRaisedByTheColouringField) {
  MapSceneFixture fx({{0.5, -0.5, 1.0}, {1, 1, 2}, {MissingValue(), 0.0, 3}});
  fx.Map->ViewType = kViewInternal;
  fx.Map->ColoringMode = 1003;  // field 2
  fx.Map->Relief = 0.5;
  fx.Map->Projector = kProjectorNearestNode;
  fx.Map->UpdatePoints();
  TArray2D proj;
  ProjectedPoints(*fx.Map->Grid, fx.Data.Values, 1, proj);
  EXPECT_EQ(fx.Map->Projections, proj);
  EXPECT_EQ(fx.Map->ProjectionsValid.load(), 1);
  TArray2D want;
  RaisePoints(proj, fx.Data.Values, 2, 0.5, want);
  EXPECT_EQ(fx.Layer(0).Points->Points, want);
  EXPECT_EQ(want[1][2], proj[1][2] + 1.0);
  EXPECT_EQ(fx.Layer(0).Points->Flags[0], (TArray1I{1, 1, 1}));  // a record with a gap is projected too
}

TEST(MapSceneRecords, AMapThatIsNotCurrentDrawsItsOwnRecords) {
  MapSceneFixture mine({{0.5, 0.25, 0}, {-0.5, 0.75, 0}});
  MapSceneFixture other({{9, 9, 9}});
  other.Data.SelRecords = {0};
  other.Data.SelColors = {0x0000FF};
  other.Data.SelSizes = {20};
  other.Data.MergeLinks = {{0, 0}};
  mine.UpdateWhileCurrent(other);
  ExpectRowsNear(mine.Layer(0).Points->Points, {Row3(0.5, 0.25, 0), Row3(-0.5, 0.75, 0)});
  EXPECT_EQ(mine.Layer(0).Points->Sizes, (TArray1D{4, 4}));
  EXPECT_TRUE(mine.Layer(0).Lines->Lists.empty());
  // Its own view rescaled the markers; the other view's objects were not touched.
  EXPECT_EQ(mine.Layer(0).Points->DrawSizes, (TArray1D{0.6 * 4, 0.6 * 4}));
  EXPECT_TRUE(other.Layer(0).Points->Points.empty());
}

// ---- views whose source is missing, view 3, layer counts ----

TEST(MapSceneViews, MissingSourcesFallBackToDataCoordinatesWithAMessage) {
  struct Case {
    int View;
    bool Grid;
    const char* Message;
  };
  for (const Case& c : {Case{kViewComponents, true, kNoComponentsMessage}, Case{kViewPursuit, true, kNoPursuitMessage},
                        Case{kViewInternal, false, kNoGridMessage}}) {
    MapSceneFixture fx(Records(), 4, gtRectangular, c.Grid ? 3 : 0);
    fx.Map->ViewType = static_cast<std::uint8_t>(c.View);
    fx.Map->ColoringMode = 1001;
    CollectedMessages messages;
    fx.Map->Update();
    EXPECT_EQ(messages.Texts, (std::vector<std::string>{c.Message})) << c.View;
    TArray2D want;
    FieldPoints(fx.Data.Values, 0, 1, 2, want);
    EXPECT_EQ(fx.Layer(0).Points->Points, want) << c.View;
    EXPECT_EQ(fx.Map->ViewType, c.View);  // the setting stays for when the source exists
    if (c.Grid) {
      ExpectRowsNear(fx.Layer(1).Points->Points, fx.Map->Grid->Nodes);
      EXPECT_FALSE(fx.Layer(2).Polygons->Lists.empty());
    } else {
      EXPECT_TRUE(fx.Layer(1).Points->Points.empty());
      EXPECT_TRUE(fx.Layer(2).Polygons->Lists.empty());
    }
  }
}

TEST(MapSceneViews, NodesAndSurfaceInComponentAndPursuitCoordinates) {
  // Views 1 and 4 place the nodes and the surface, like the records, at
  // their plain coordinates along the chosen directions about the centre
  // ((y - centre).d / |d|^2): the map's components and mean, or the pursuit
  // result's directions and centre. Computed here term by term.
  const TArray2D dirs = {{0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0.5, 1}};
  const TArray1D centre = {0.5, -0.25, 0.1};
  const std::vector<int> axes = {2, 0, 1};
  auto project = [&](const TArray1D& y) {
    TArray1D out(3, 0.0);
    for (std::size_t a = 0; a < 3; ++a) {
      const TArray1D& d = dirs[static_cast<std::size_t>(axes[a])];
      double dot = 0, norm = 0;
      for (std::size_t k = 0; k < 3; ++k) {
        dot += (y[k] - centre[k]) * d[k];
        norm += d[k] * d[k];
      }
      out[a] = dot / norm;
    }
    return out;
  };
  for (const int view : {kViewComponents, kViewPursuit}) {
    SCOPED_TRACE(view);
    MapSceneFixture fx(Records());
    if (view == kViewComponents) {
      fx.Map->Components = dirs;
      fx.Map->Mean = centre;
    } else {
      fx.Map->Components = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // not used in this view
      fx.Map->Mean = {0, 0, 0};
      auto pp = std::make_unique<EProjectionPursuit>();
      pp->Directions = dirs;
      pp->Centre = centre;
      fx.Data.PursuitResults.push_back(std::move(pp));
      fx.Map->PPIndex = 0;
    }
    fx.Map->Axes = {axes[0], axes[1], axes[2]};
    fx.Map->ViewType = static_cast<std::uint8_t>(view);
    fx.Map->ColoringMode = 1001;
    fx.Map->Smoothness = 1;
    fx.Map->Update();
    const TNetGrid& g = *fx.Map->Grid;
    TArray2D nodes;
    for (const TArray1D& y : g.Nodes) nodes.push_back(project(y));
    ExpectRowsNear(fx.Layer(1).Points->Points, nodes);
    ExpectRowsNear(fx.Layer(1).Lines->Vertices, nodes);
    EXPECT_EQ(fx.Layer(1).Lines->Lists, g.Edges);
    TArray2D dataV;
    TArray2I tris;
    MapSurfaceMesh(g, false, 1, dataV, tris, -1, fx.Map->Relief);
    TArray2D surface;
    for (const TArray1D& y : dataV) surface.push_back(project(y));
    ASSERT_FALSE(surface.empty());
    ExpectRowsNear(fx.Layer(2).Polygons->Vertices, surface);
    EXPECT_EQ(fx.Layer(2).Polygons->Lists, tris);
  }
}

TEST(MapSceneViews, ViewThreeLeavesRecordsAndNetAlone) {
  MapSceneFixture fx(Records());
  fx.Map->Update();
  const TArray2D records = fx.Layer(0).Points->Points;
  const TArray2D nodes = fx.Layer(1).Points->Points;
  ASSERT_FALSE(records.empty());
  fx.Map->ViewType = 3;
  fx.Map->Axes = {2, 1, 0};
  fx.Map->Update();
  EXPECT_EQ(fx.Layer(0).Points->Points, records);
  EXPECT_EQ(fx.Layer(1).Points->Points, nodes);
  EXPECT_TRUE(fx.Layer(0).Solids->Items.empty());
}

TEST(MapSceneViews, OneLayerHasNoNetAndTwoLayersNoColouring) {
  MapSceneFixture one(Records(), 1);
  one.Map->ColoringMode = 1001;
  one.Map->Update();
  EXPECT_EQ(one.Layer(0).Points->Points.size(), 5u);

  MapSceneFixture two(Records(), 2);
  two.Map->ColoringMode = 1001;
  two.Map->Update();
  EXPECT_EQ(two.Layer(1).Points->Points.size(), 9u);
  EXPECT_EQ(two.Layer(1).Lines->Lists.size(), two.Map->Grid->Edges.size());

  // The internal view needs the net layer.
  MapSceneFixture internal(Records(), 1);
  internal.Map->ViewType = kViewInternal;
  internal.Map->UpdatePoints();
  EXPECT_TRUE(internal.Layer(0).Points->Points.empty());
}

// ---- the net ----

TEST(MapSceneNet, NodesAndEdgesInDataCoordinates) {
  MapSceneFixture fx(Records());
  fx.Map->Axes = {2, 0, 1};
  fx.Map->UpdateNet();
  const TVisPoint& p = *fx.Layer(1).Points;
  const TNetGrid& g = *fx.Map->Grid;
  ASSERT_EQ(p.Points.size(), 9u);
  for (std::size_t n = 0; n < 9; ++n) EXPECT_EQ(p.Points[n], Row3(g.Nodes[n][2], g.Nodes[n][0], g.Nodes[n][1]));
  EXPECT_EQ(p.Shapes, TArray1I(9, 5));
  EXPECT_EQ(p.Flags, (TArray2I{TArray1I(9, 0), TArray1I(9, 1)}));
  EXPECT_EQ(p.EdgeColors, TArray2D(9, Row3(0, 0, 1)));  // blue outlines
  EXPECT_EQ(p.FillColors, TArray2D(9, Row3(1, 0, 0)));  // the constant rows through the rainbow
  EXPECT_EQ(p.Sizes, TArray1D(9, 1.0));
  EXPECT_EQ(p.DrawSizes, TArray1D(9, 0.6));
  const TVisLine& l = *fx.Layer(1).Lines;
  EXPECT_EQ(l.Vertices, p.Points);
  EXPECT_EQ(l.Lists, g.Edges);
  EXPECT_EQ(l.Colors, TArray2D(9, Row3(1, 0, 0)));
  EXPECT_EQ(l.Styles, TArray1I(9, 3));
}

TEST(MapSceneNet, FieldColouringTaxonSizesAndInternalRelief) {
  MapSceneFixture fx({{-1, -1, 0}, {-1, -1, 0}, {1, 1, 0}});
  fx.Map->ColoringMode = 1003;
  fx.Map->TaxonSizeMarks = 1;
  fx.Map->ViewType = kViewInternal;
  fx.Map->Relief = 2;
  fx.Map->UpdateNet();
  const TNetGrid& g = *fx.Map->Grid;
  const TVisPoint& p = *fx.Layer(1).Points;
  TArray1D hits(9, 0.0);
  NodeHitCounts(g, fx.Data.Values, hits);
  EXPECT_EQ(p.Sizes, hits);
  double total = 0;
  for (double h : hits) total += h;
  EXPECT_EQ(total, 3.0);
  TArray2D grey;
  FieldGreyColoring(2, grey, g.Nodes);
  RainbowColumn(grey);
  EXPECT_EQ(p.FillColors, grey);
  for (std::size_t n = 0; n < 9; ++n)
    EXPECT_EQ(p.Points[n], Row3(g.Nodes2D[n][0], g.Nodes2D[n][1], 2 * g.Nodes[n][2]));
}

TEST(MapSceneNet, SphereInInternalCoordinatesIsTwoDiscs) {
  MapSceneFixture fx(Records(), 4, gtSpherical, 3, 4);
  fx.Map->ViewType = kViewInternal;
  fx.Map->ColoringMode = 1003;
  fx.Map->Relief = 0.5;
  fx.Map->Update();
  const auto& g = dynamic_cast<const TSphericalGrid&>(*fx.Map->Grid);
  const TVisPoint& p = *fx.Layer(1).Points;
  ASSERT_EQ(p.Points.size(), 3 * g.Triangles.size());
  EXPECT_EQ(p.Shapes, TArray1I(p.Points.size(), 1));
  EXPECT_EQ(p.Flags[1], TArray1I(p.Points.size(), 1));
  std::set<std::pair<int, int>> edges;
  for (const TArray1I& e : g.Edges) edges.insert({std::min(e[0], e[1]), std::max(e[0], e[1])});
  std::size_t sides = 0;
  for (std::size_t t = 0; t < g.Triangles.size(); ++t)
    for (int c = 0; c < 3; ++c) {
      const int n = g.Triangles[t][c];
      EXPECT_EQ(p.Points[3 * t + c], Row3(g.Nodes2D[n][0] + g.TriangleShift[t][0], g.Nodes2D[n][1] + g.TriangleShift[t][1],
                                          0.5 * g.Nodes[n][2]));
      const int a = g.Triangles[t][c], b = g.Triangles[t][(c + 1) % 3];
      sides += edges.count({std::min(a, b), std::max(a, b)});
    }
  EXPECT_EQ(fx.Layer(1).Lines->Lists.size(), sides);
  // Left and right discs.
  double minX = 9, maxX = -9;
  for (const TArray1D& v : p.Points) minX = std::min(minX, v[0]), maxX = std::max(maxX, v[0]);
  EXPECT_LT(minX, -1.4);
  EXPECT_GT(maxX, 1.4);
  // The surface follows the same shift at every smoothness.
  for (int level : {1, 2}) {
    fx.Map->Smoothness = level;
    fx.Map->UpdateColoring();
    const TVisPol& s = *fx.Layer(2).Polygons;
    ASSERT_FALSE(s.Lists.empty());
    for (std::size_t t = 0; t < s.Lists.size(); ++t) {
      const std::size_t grid = t < g.Triangles.size() ? t : (t - g.Triangles.size()) / 3;
      double cx = 0;
      for (int vi : s.Lists[t]) cx += s.Vertices[vi][0];
      EXPECT_EQ(cx > 0, g.TriangleShift[grid][0] > 0) << "level " << level << " triangle " << t;
    }
  }
}

// ---- the coloured surface ----

TEST(MapSceneColoring, EveryColouringInEveryView) {
  // Every colouring is computed on the data mesh (111 on the flat one) as
  // in view 0, so a surface has the same colours in every view; only its
  // vertices move: the data mesh in the chosen axes in view 0, its
  // coordinates on the components in view 1 and on the pursuit directions
  // in view 4, the flat mesh in view 2.
  for (int mode : {1001, 1002, 1003, 111, 121, 211, 212, 5}) {
    TArray2D viewZeroColors;
    for (int view : {0, 1, 2, 4}) {
      MapSceneFixture fx(Records());
      fx.Map->Components = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      fx.Map->Mean = {0, 0, 0};
      auto pp = std::make_unique<EProjectionPursuit>();
      pp->Directions = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
      pp->Centre = {0, 0, 0};
      fx.Data.PursuitResults.push_back(std::move(pp));
      fx.Data.DiscriminantFunction = {0.1, 1, 0, 0};
      fx.Data.RegressionFunction = {0, 1, 1, 0};
      fx.Map->ViewType = static_cast<std::uint8_t>(view);
      fx.Map->ColoringMode = mode;
      CollectedMessages messages;
      fx.Map->Update();
      EXPECT_TRUE(messages.Texts.empty()) << view << " " << mode;
      const TVisPol& s = *fx.Layer(2).Polygons;
      ASSERT_EQ(s.Lists.size(), 8u) << view << " " << mode;
      ASSERT_EQ(s.Vertices.size(), 24u);
      ASSERT_EQ(s.Colors.size(), 24u);
      for (const TArray1D& c : s.Colors)
        for (double x : c) EXPECT_TRUE(x >= 0 && x <= 1);
      EXPECT_EQ(fx.Map->VisMap->SmoothShading, true);
      if (view == 0) viewZeroColors = s.Colors;
      else ExpectRowsNear(s.Colors, viewZeroColors, 1e-12);
      // Where the vertices are.
      TArray2D dataV, flatV;
      TArray2I tris, flatT;
      MapSurfaceMesh(*fx.Map->Grid, false, fx.Map->Smoothness, dataV, tris, -1, fx.Map->Relief);
      MapSurfaceMesh(*fx.Map->Grid, true, fx.Map->Smoothness, flatV, flatT,
                     mode > 1000 ? mode - 1001 : -1, fx.Map->Relief);
      TArray2D want;
      for (const TArray1D& v : view == 2 ? flatV : dataV)
        want.push_back(view == 4 ? Row3(v[1], v[0], v[2]) : Row3(v[0], v[1], v[2]));
      ExpectRowsNear(s.Vertices, want, 1e-12);
      EXPECT_EQ(s.Lists, tris);
    }
    // The colourings tell the vertices apart (mode 5 is none: one colour).
    std::set<TArray1D> distinct(viewZeroColors.begin(), viewZeroColors.end());
    if (mode == 5) EXPECT_EQ(distinct.size(), 1u);
    else EXPECT_GT(distinct.size(), 1u) << mode;
  }
}

TEST(MapSceneColoring, FieldColouringOnTheDataMeshInTheChosenAxes) {
  MapSceneFixture fx(Records());
  fx.Map->ColoringMode = 1003;
  fx.Map->Axes = {1, 2, 0};
  fx.Map->UpdateColoring();
  TArray2D mesh;
  TArray2I tris;
  MapSurfaceMesh(*fx.Map->Grid, false, 1, mesh, tris);
  TArray2D colors;
  FieldGreyColoring(2, colors, mesh);
  TArray2D rainbow = colors;
  RainbowColumn(rainbow);
  const TVisPol& s = *fx.Layer(2).Polygons;
  EXPECT_EQ(s.Lists, tris);
  EXPECT_EQ(s.Colors, rainbow);
  for (std::size_t v = 0; v < mesh.size(); ++v) EXPECT_EQ(s.Vertices[v], Row3(mesh[v][1], mesh[v][2], mesh[v][0]));
  // Grey scheme keeps the greys.
  fx.Map->GrayScheme = 1;
  fx.Map->UpdateColoring();
  EXPECT_EQ(fx.Layer(2).Polygons->Colors, colors);
}

TEST(MapSceneColoring, BandsReplaceTheTriangles) {
  MapSceneFixture fx(Records());
  fx.Map->ColoringMode = 1003;
  fx.Map->Discrete = 1;
  fx.Map->GrayScheme = 1;
  fx.Map->UpdateColoring();
  TArray2D mesh;
  TArray2I tris;
  MapSurfaceMesh(*fx.Map->Grid, false, 1, mesh, tris);
  TArray2D colors;
  FieldGreyColoring(2, colors, mesh);
  TArray2D shown;
  ReliefPoints(mesh, 0, 1, 2, -1, mesh, 0, shown);
  ColorBands(tris, shown, colors, fx.Map->Tones);
  const TVisPol& s = *fx.Layer(2).Polygons;
  EXPECT_GT(s.Lists.size(), 8u);
  EXPECT_EQ(s.Lists, tris);
  ExpectRowsNear(s.Vertices, shown, 1e-15);
  EXPECT_EQ(s.Colors, colors);
  // Every colour is one of the band values.
  for (const TArray1D& c : s.Colors) {
    bool band = false;
    for (const TArray1D& t : fx.Map->Tones) band |= c[0] == t[2];
    EXPECT_TRUE(band) << c[0];
  }
}

TEST(MapSceneColoring, DataSpaceDensityIsTheSameInViewsZeroOneAndTwo) {
  TArray2D colours[3];
  for (int view : {0, 1, 2}) {
    MapSceneFixture fx(Records());
    fx.Map->Components = {{0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0, 1}};
    fx.Map->Mean = {0, 0, 0};
    fx.Map->ViewType = static_cast<std::uint8_t>(view);
    fx.Map->ColoringMode = 121;
    fx.Map->UpdateColoring();
    colours[view] = fx.Layer(2).Polygons->Colors;
  }
  EXPECT_EQ(colours[0], colours[1]);
  EXPECT_EQ(colours[0], colours[2]);
  MapSceneFixture fx(Records());
  TArray2D mesh, want;
  TArray2I tris;
  MapSurfaceMesh(*fx.Map->Grid, false, 1, mesh, tris);
  KernelDensityND(fx.Data.Values, want, mesh, 0.25);
  RainbowColumn(want);
  EXPECT_EQ(colours[0], want);
}

TEST(MapSceneColoring, ProjectionDensityAndLinearFunctions) {
  MapSceneFixture fx(Records());
  fx.Map->ColoringMode = 111;
  fx.Map->GrayScheme = 1;
  fx.Map->UpdateColoring();
  TArray2D flat, want, proj;
  TArray2I tris;
  MapSurfaceMesh(*fx.Map->Grid, true, 1, flat, tris);
  ProjectedPoints(*fx.Map->Grid, fx.Data.Values, 0, proj);
  KernelDensity2D(proj, want, flat, 0.25);
  EXPECT_EQ(fx.Layer(2).Polygons->Colors, want);

  fx.Data.DiscriminantFunction = {-0.25, 1, 0, 0};
  fx.Map->ColoringMode = 211;
  fx.Map->UpdateColoring();
  TArray2D mesh;
  MapSurfaceMesh(*fx.Map->Grid, false, 1, mesh, tris);
  LinearFunctionColoring(fx.Data.DiscriminantFunction, want, mesh, 0, 1);
  EXPECT_EQ(fx.Layer(2).Polygons->Colors, want);

  fx.Data.RegressionFunction = {0, 0, 1, 0};
  fx.Map->ColoringMode = 212;
  fx.Map->UpdateColoring();
  LinearFunctionColoring(fx.Data.RegressionFunction, want, mesh, 0, 0);
  EXPECT_EQ(fx.Layer(2).Polygons->Colors, want);

  // A function made for another number of fields is drawn as no function.
  fx.Data.RegressionFunction.clear();
  fx.Map->UpdateColoring();
  const TArray2D none = fx.Layer(2).Polygons->Colors;
  EXPECT_NE(none, want);
  fx.Data.RegressionFunction = {0, 0, 1};
  fx.Map->UpdateColoring();
  EXPECT_EQ(fx.Layer(2).Polygons->Colors, none);
  fx.Data.RegressionFunction = {0, 0, 1, 0};

  // Colouring none leaves the surface alone.
  const TArray2D before = fx.Layer(2).Polygons->Colors;
  fx.Map->ColoringMode = 0;
  fx.Map->GrayScheme = 0;
  fx.Map->UpdateColoring();
  EXPECT_EQ(fx.Layer(2).Polygons->Colors, before);
}

TEST(MapSceneColoring, TooFineASurfaceIsLeftEmptyAndSaysWhy) {
  MapSceneFixture fx(Records());
  fx.Map->ColoringMode = 1001;
  fx.Map->Update();
  ASSERT_FALSE(fx.Layer(2).Polygons->Lists.empty());
  fx.Map->Smoothness = 40;
  CollectedMessages messages;
  fx.Map->UpdateColoring();
  EXPECT_TRUE(fx.Layer(2).Polygons->Lists.empty());
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_NE(messages.Texts[0].find("smoothness"), std::string::npos);
}

TEST(MapSceneColoring, AColouringFieldTheDataLackGivesTheConstantSurface) {
  MapSceneFixture fx(Records());
  fx.Map->ColoringMode = 1001 + 7;
  fx.Map->ViewType = kViewInternal;
  fx.Map->Relief = 1;
  fx.Map->Update();
  EXPECT_EQ(fx.Layer(2).Polygons->Colors, TArray2D(24, Row3(1, 0, 0)));
  for (const TArray1D& v : fx.Layer(2).Polygons->Vertices) EXPECT_EQ(v[2], 0.0);
}

// ---- additional solids ----

TEST(MapSceneObjects, SolidsArePlacedInTheViewsThatHaveAPlaceForThem) {
  MapSceneFixture fx(Records());
  fx.Data.SigFlags = {1, 1, 1};
  fx.Data.NormStatHigh[1] = {1, 1, 1};  // means
  fx.Data.NormStatLow[1] = {2, 2, 2};   // deviations
  fx.Data.Objects.push_back(std::make_unique<TAddObjectSphere>("s", TArray1D{2, 4, 6}, 0.1, clRed));
  fx.Data.Objects.push_back(std::make_unique<TAddObjectCylinder>("c", TArray1D{1, 1, 1}, TArray1D{3, 1, 1}, 0.1, 0.2, clRed));
  fx.Data.Objects.push_back(std::make_unique<TAddObjectSphere>("hidden", TArray1D{0, 0, 0}, 0.1, clRed));
  fx.Data.Objects.back()->Visible = 0;
  fx.Map->Axes = {2, 0, 1};
  fx.Map->UpdateObjects();
  const TVisGeom& g = *fx.Layer(0).Solids;
  EXPECT_EQ(g.Visible, 1);
  ASSERT_EQ(g.Items.size(), 2u);
  auto* s = dynamic_cast<TAddObjectSphere*>(fx.Data.Objects[0].get());
  auto* c = dynamic_cast<TAddObjectCylinder*>(fx.Data.Objects[1].get());
  EXPECT_EQ(s->Center, Row3(2.5, 0.5, 1.5));
  EXPECT_EQ(c->PointA, Row3(0, 0, 0));
  EXPECT_EQ(c->PointB, Row3(0, 1, 0));

  fx.Map->Components = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  fx.Map->Mean = {0, 0, 0.5};
  fx.Map->ViewType = kViewComponents;
  fx.Map->Axes = {0, 1, 2};
  fx.Map->UpdateObjects();
  EXPECT_EQ(s->Center, Row3(2.0, 0.5, 1.5));

  fx.Map->ViewType = kViewInternal;
  fx.Map->UpdateObjects();
  EXPECT_TRUE(fx.Layer(0).Solids->Items.empty());
}

// ---- the redraws of a running fit ----

// Everything a map's layers hold for drawing.
struct SceneArrays {
  std::vector<TArray2D> Doubles;
  std::vector<TArray2I> Integers;
  std::vector<TArray1D> Sizes;
  std::vector<std::size_t> Solids;
  bool operator==(const SceneArrays&) const = default;
};

SceneArrays Arrays(TMap& m) {
  SceneArrays a;
  for (const auto& layer : m.Layers) {
    const TVisPoint& p = *layer->Points;
    a.Doubles.insert(a.Doubles.end(), {p.Points, p.FillColors, p.EdgeColors});
    a.Integers.insert(a.Integers.end(), {p.Flags, TArray2I{p.Shapes}});
    a.Sizes.insert(a.Sizes.end(), {p.Sizes, p.DrawSizes});
    for (const TVisMesh* mesh : {static_cast<const TVisMesh*>(layer->Lines.get()),
                                 static_cast<const TVisMesh*>(layer->Polygons.get())}) {
      a.Doubles.insert(a.Doubles.end(), {mesh->Vertices, mesh->Colors});
      a.Integers.push_back(mesh->Lists);
    }
    a.Integers.push_back({layer->Lines->Styles});
    a.Solids.push_back(layer->Solids->Items.size());
  }
  return a;
}

TEST(MapSceneFitting, TheFittedPartsGiveTheWholeScene) {
  // Every view, with and without a surface, records as markers or as a
  // series, with solids; the nodes move as a fit moves them.
  struct Case {
    int View, Coloring;
    bool Series;
  };
  std::vector<Case> cases;
  for (int view : {0, 1, 2, 4})
    for (int coloring : {0, 1003, 111})
      for (bool series : {false, true}) cases.push_back({view, coloring, series});
  for (const Case& c : cases) {
    const std::string what = "view " + std::to_string(c.View) + " colouring " + std::to_string(c.Coloring) +
                             (c.Series ? " series" : " markers");
    MapSceneFixture fx(Records());
    fx.Map->Components = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    fx.Map->Mean = {0.1, 0, 0};
    auto pp = std::make_unique<EProjectionPursuit>();
    pp->Directions = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    pp->Centre = {0, 0, 0};
    fx.Data.PursuitResults.push_back(std::move(pp));
    fx.Data.Objects.push_back(std::make_unique<TAddObjectSphere>("s", TArray1D{0.5, 0.5, 0.5}, 0.1, clRed));
    fx.Data.SelRecords = {1};
    fx.Data.SelColors = {0x00FF00};
    fx.Data.SelSizes = {9};
    fx.Map->ViewType = static_cast<std::uint8_t>(c.View);
    fx.Map->ColoringMode = c.Coloring;
    fx.Map->Relief = 0.5;
    fx.Map->TimeSeries = c.Series;
    fx.Map->TaxonSizeMarks = 1;
    fx.Map->Update();
    const SceneArrays before = Arrays(*fx.Map);
    // The fit's pass: new nodes, the projections to be made again.
    for (std::size_t n = 0; n < fx.Map->Grid->Nodes.size(); ++n)
      for (std::size_t k = 0; k < 3; ++k) fx.Map->Grid->Nodes[n][k] = fx.Map->Grid->Nodes[n][k] * 0.8 + 0.05 * (n % 3) - 0.1 * k;
    fx.Map->ProjectionsValid = 0;
    UpdateFittedScene(*fx.Map);
    const SceneArrays fitted = Arrays(*fx.Map);
    EXPECT_NE(fitted, before) << what;  // the net moved
    fx.Map->Update();
    EXPECT_EQ(fitted, Arrays(*fx.Map)) << what;
  }
}

// A fit whose worker hands over after every pass, the test thread playing
// the main thread: AtHandOver runs at hand-over k (k from 1), Asked in the
// main thread after it while the worker runs pass k + 1; the run stops at
// hand-over Passes, or with no such limit (0) when Asked sets Stop.
void FitHandingOverEachPass(TMap& m, int passes, const std::function<void(int)>& atHandOver,
                            const std::function<void(int)>& asked) {
  testing::PrepareRun(m, kNoIterationLimit);
  testing::QueueDispatcher main;
  bool ended = false;
  std::string failure;
  int handOvers = 0;
  ASSERT_TRUE(TCalcMapThread::Start(
      m, main,
      [&](const std::string& text) {
        ended = true;
        failure = text;
      },
      [&] {
        m.PrevEnergy = 1e100;  // no convergence: the run ends by Stop
        main.Invoke([&] {
          const TFitHandOver handOver(m);
          atHandOver(++handOvers);
          if (handOvers == passes) m.Stop = 1;
        });
      }));
  int seen = 0;
  ASSERT_TRUE(main.RunUntil([&] {
    if (handOvers > seen && !ended) asked(seen = handOvers);
    return ended;
  }));
  EXPECT_EQ(failure, "");
  if (passes > 0) EXPECT_EQ(handOvers, passes);
}

// The view commands' changes made while a worker fits the map: each only
// asks for its parts of the scene, which the next redraw of the fit builds
// from the nodes of one iteration, so the frame drawn then is the whole
// scene of the new choice. Run under ThreadSanitizer too: a change that read
// the nodes while the worker writes them would be reported.
TEST(MapSceneFitting, ViewChangesDuringAFitAreBuiltAtTheNextHandOver) {
  MapSceneFixture fx(testing::CloudData(400, 3, 7), 4, gtRectangular, 6, 6);
  TMap& m = *fx.Map;
  m.Components = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  m.Mean = {0.1, 0, 0};
  m.ColoringMode = 1003;
  m.BuildElasticMatrices();
  m.AllocateWorkArrays();
  m.Lambda = m.Mu = 1;
  testing::PrepareRun(m, kNoIterationLimit);
  m.Update();

  // What the commands do (viewcommands.cpp): a setting, then the parts of
  // the scene that depend on it.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"view type", [&] { m.ViewType = kViewComponents; m.Update(); }},
      {"axes", [&] { m.Axes = {2, 0, 1}; m.Update(); }},
      {"internal view", [&] { m.ViewType = kViewInternal; m.Update(); }},
      {"projector", [&] { m.Projector = kProjectorNearestNode; m.ProjectionsValid = 0; m.Update(); }},
      {"colouring", [&] { m.ColoringMode = 111; m.UpdatePoints(); m.UpdateColoring(); m.UpdateNet(); }},
      {"smoothness", [&] { m.Smoothness = 2; m.UpdateColoring(); }},
      {"radius", [&] { m.CorrRadius = 0.4; m.UpdateColoring(); }},
      {"taxon sizes", [&] { m.TaxonSizeMarks = 1; m.UpdateNet(); }},
      {"relief", [&] { m.Relief = 0.3; m.UpdatePoints(); m.UpdateColoring(); m.UpdateNet(); }},
      {"time series", [&] { m.TimeSeries = 1; m.UpdatePoints(); }},
      {"data view", [&] { m.ViewType = kViewData; m.Axes = {1, 2, 0}; m.ColoringMode = 1002; m.Update(); }},
      {"objects", [&] { m.UpdateObjects(); }},
  };

  int handOvers = 0;
  SceneArrays shown;
  std::vector<std::string> mixed;  // hand-overs whose frame was not the whole scene
  std::size_t step = 0;
  FitHandingOverEachPass(
      m, 0,
      [&](int k) {
        handOvers = k;
        // The panel's redraw: the whole scene first, then what changed.
        UpdateHandedOverScene(m, k == 1);
        shown = Arrays(m);
        EXPECT_EQ(m.AskedScene, 0) << "hand-over " << k;
        m.Update();
        if (Arrays(m) != shown) mixed.push_back("hand-over " + std::to_string(k));
      },
      [&](int) {
        // After a hand-over the worker runs its next pass meanwhile.
        if (step < changes.size()) {
          const std::string& what = changes[step].first;
          changes[step].second();
          EXPECT_TRUE(Arrays(m) == shown) << what << ": built while the worker runs";
          EXPECT_NE(m.AskedScene, 0) << what;
          ++step;
        } else {
          m.Stop = 1;
        }
      });
  EXPECT_EQ(step, changes.size());
  EXPECT_GT(handOvers, static_cast<int>(changes.size()));
  EXPECT_EQ(mixed, std::vector<std::string>{});
  EXPECT_FALSE(IsBeingFitted(m));
  EXPECT_EQ(m.AskedScene, 0);
  // The end of the run leaves the scene of the last choice and the last nodes.
  const SceneArrays last = Arrays(m);
  m.Update();
  EXPECT_EQ(Arrays(m), last);
  EXPECT_EQ(m.ViewType, kViewData);
  EXPECT_EQ(fx.Layer(0).Lines->Vertices.size(), fx.Data.Values.size());  // the series
}

// A change asked for while the worker runs and not built by a hand-over
// before the run ends is built by the end of the run.
TEST(MapSceneFitting, AChangeAskedForAfterTheLastHandOverIsBuiltAtTheEnd) {
  MapSceneFixture fx(testing::CloudData(200, 3, 9), 4, gtRectangular, 4, 4);
  TMap& m = *fx.Map;
  m.ColoringMode = 1003;
  m.BuildElasticMatrices();
  m.AllocateWorkArrays();
  m.Lambda = m.Mu = 1;
  testing::PrepareRun(m, 2);
  m.Update();
  testing::QueueDispatcher main;
  bool ended = false;
  ASSERT_TRUE(TCalcMapThread::Start(m, main, [&](const std::string&) { ended = true; }));
  m.ViewType = kViewInternal;
  m.Update();
  const SceneArrays asked = Arrays(m);
  ASSERT_TRUE(main.RunUntil([&] { return ended; }));
  EXPECT_EQ(m.AskedScene, 0);
  EXPECT_NE(Arrays(m), asked);
  const SceneArrays atEnd = Arrays(m);
  m.Update();
  EXPECT_EQ(Arrays(m), atEnd);
}

// Lambda and mu set while the worker runs (the map panel's boxes) are taken
// by the next hand-over, so the passes after it, and no earlier one, fit
// with them: the nodes are bit for bit those of the same passes run one
// after another with the values changed between them. Under
// ThreadSanitizer a value written while the worker reads it is reported.
TEST(MapSceneFitting, ElasticitiesSetDuringAFitAreTakenAtTheNextHandOver) {
  const TArray2D data = testing::CloudData(300, 3, 11);
  testing::FitFixture fit(data, gtRectangular, 5, 6, 1), alone(data, gtRectangular, 5, 6, 1);
  TMap& m = *fit.Map;
  std::vector<std::pair<double, double>> taken;  // lambda and mu at each hand-over
  FitHandingOverEachPass(
      m, 8, [&](int) { taken.emplace_back(m.Lambda, m.Mu); },
      [&](int handOver) {
        if (handOver == 2) {
          SetFitLambda(m, 0.25);
          EXPECT_EQ(m.Lambda, 1.0) << "written while the worker may read it";
        }
        if (handOver == 4) {
          SetFitMu(m, 3);
          SetFitLambda(m, 0.5);
          SetFitLambda(m, 0.125);  // the last value set counts
          EXPECT_EQ(m.Mu, 1.0) << "written while the worker may read it";
        }
      });
  const std::vector<std::pair<double, double>> expected = {{1, 1},    {1, 1},    {0.25, 1},  {0.25, 1},
                                                           {0.125, 3}, {0.125, 3}, {0.125, 3}, {0.125, 3}};
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(m.Lambda, 0.125);
  EXPECT_EQ(m.Mu, 3.0);
  EXPECT_FALSE(m.AskedLambda || m.AskedMu);

  // The same passes one after another: pass k + 1 still runs with the old values.
  TMap& r = *alone.Map;
  testing::PrepareRun(r, kNoIterationLimit);
  TElasticWork work;
  for (int pass = 1; pass <= 8; ++pass) {
    r.Lambda = pass <= 3 ? 1 : (pass <= 5 ? 0.25 : 0.125);
    r.Mu = pass <= 5 ? 1 : 3;
    ElasticIteration(r, &work);
    CalcEnergy(r, &work);
    r.PrevEnergy = 1e100;
  }
  EXPECT_EQ(m.Iteration, r.Iteration);
  EXPECT_EQ(m.Grid->Nodes, r.Grid->Nodes);
  EXPECT_EQ(m.Energy, r.Energy);
}

// With no fit running, or at a hand-over, the values are written at once.
TEST(MapSceneFitting, ElasticitiesOfAnIdleMapAreWrittenAtOnce) {
  testing::FitFixture fit(testing::CloudData(50, 3, 5), gtRectangular, 3, 3, 1);
  TMap& m = *fit.Map;
  SetFitLambda(m, 0.3);
  SetFitMu(m, 0.7);
  EXPECT_EQ(m.Lambda, 0.3);
  EXPECT_EQ(m.Mu, 0.7);
  EXPECT_FALSE(m.AskedLambda || m.AskedMu);
}

// A window reading the nodes while the worker runs (the map analysis
// window's map values) gets the copy taken at the last hand-over, the nodes
// the scene drawn then was built from, never the nodes being written; the
// first time it asks there is none yet. At a hand-over and after the run it
// reads the grid's own nodes. Under ThreadSanitizer a read of the nodes the
// worker writes is reported.
TEST(MapSceneFitting, NodesReadDuringAFitAreThoseOfTheLastHandOver) {
  testing::FitFixture fit(testing::CloudData(300, 3, 13), gtRectangular, 5, 6, 1);
  TMap& m = *fit.Map;
  std::vector<TArray2D> handedOver;
  std::vector<std::string> wrong;
  FitHandingOverEachPass(
      m, 6,
      [&](int) {
        handedOver.push_back(m.Grid->Nodes);
        if (ReadableNodes(m) != &m.Grid->Nodes) wrong.push_back("hand-over " + std::to_string(handedOver.size()));
      },
      [&](int handOver) {
        const TArray2D* nodes = ReadableNodes(m);
        if (handOver == 1) {
          EXPECT_EQ(nodes, nullptr) << "no copy asked for before";
          return;
        }
        ASSERT_NE(nodes, nullptr) << handOver;
        EXPECT_NE(nodes, &m.Grid->Nodes) << handOver;
        EXPECT_EQ(*nodes, handedOver.back()) << handOver;
        // The map's values under a point come from these nodes.
        const TArray3D corners(m.Grid->Triangles.size(), {{0, 0}, {10, 0}, {0, 10}});
        const TArray2D points = MapPointsAt(m.Grid->Triangles, *nodes, corners, 2, 3);
        ASSERT_EQ(points.size(), m.Grid->Triangles.size());
        const TArray1I& t = m.Grid->Triangles[0];
        for (std::size_t c = 0; c < points[0].size(); ++c)
          EXPECT_DOUBLE_EQ(points[0][c], 0.5 * (*nodes)[t[0]][c] + 0.2 * (*nodes)[t[1]][c] +
                                             0.3 * (*nodes)[t[2]][c]);
      });
  EXPECT_EQ(wrong, std::vector<std::string>{});
  EXPECT_EQ(ReadableNodes(m), &m.Grid->Nodes);
  EXPECT_TRUE(m.NodeCopy.empty());
}

// ---- the projection cache ----

TEST(MapSceneProjections, RecomputedOnlyWhenTheyChanged) {
  MapSceneFixture fx(Records());
  fx.Map->RefreshProjections();
  const TArray2D fresh = fx.Map->Projections;
  ASSERT_EQ(fresh.size(), 5u);
  fx.Map->Projections[0] = {42, 42, 42};  // marks the cache
  fx.Map->RefreshProjections();
  EXPECT_EQ(fx.Map->Projections[0], Row3(42, 42, 42));  // valid: kept

  fx.Map->ProjectionsValid = 0;  // what the fit does after every iteration
  fx.Map->RefreshProjections();
  EXPECT_EQ(fx.Map->Projections, fresh);

  // Moved nodes, other records or another projector are noticed even when
  // nobody cleared the flag.
  auto marked = [&](auto change) {
    fx.Map->Projections[0] = {42, 42, 42};
    change();
    fx.Map->RefreshProjections();
    return fx.Map->Projections[0] != Row3(42, 42, 42);
  };
  EXPECT_TRUE(marked([&] { fx.Map->Grid->Nodes[4][0] += 0.5; }));
  EXPECT_TRUE(marked([&] { fx.Data.Values[0][0] = 0.75; }));
  EXPECT_TRUE(marked([&] { fx.Map->Projector = kProjectorNearestNode; }));
  EXPECT_TRUE(marked([&] { fx.Data.Values.push_back({0, 0, 0}); }));
  EXPECT_EQ(fx.Map->Projections.size(), 6u);
  EXPECT_FALSE(marked([] {}));
}

}  // namespace
}  // namespace tessavo

namespace tessavo {
namespace {

TEST(MapSceneProjections, DensityOfTheProjectionsIsKeptUntilItsInputsChange) {
  MapSceneFixture fx(Records());
  TArray2D flat;
  TArray2I tris;
  MapSurfaceMesh(*fx.Map->Grid, true, 1, flat, tris);
  fx.Map->RefreshProjections();
  const TArray2D first = fx.Map->ProjectionDensity(flat);
  TArray2D want;
  KernelDensity2D(fx.Map->Projections, want, flat, 0.25);
  EXPECT_EQ(first, want);

  // Projections edited behind the cache's back are not seen...
  for (TArray1D& p : fx.Map->Projections) p = {1, 1, 0};
  EXPECT_EQ(fx.Map->ProjectionDensity(flat), first);
  // ...until the radius, the vertices or the projections change.
  fx.Map->CorrRadius = 0.5;
  KernelDensity2D(fx.Map->Projections, want, flat, 0.5);
  EXPECT_EQ(fx.Map->ProjectionDensity(flat), want);
  flat.pop_back();
  KernelDensity2D(fx.Map->Projections, want, flat, 0.5);
  EXPECT_EQ(fx.Map->ProjectionDensity(flat), want);
  fx.Map->ProjectionsValid = 0;
  fx.Map->RefreshProjections();
  KernelDensity2D(fx.Map->Projections, want, flat, 0.5);
  EXPECT_EQ(fx.Map->ProjectionDensity(flat), want);
  EXPECT_NE(want, first);
}

}  // namespace
}  // namespace tessavo

namespace tessavo {
namespace {

TEST(MapSceneRobustness, DamagedSettingsAndListsDrawWhatTheyCan) {
  struct Case {
    const char* Name;
    std::function<void(MapSceneFixture&)> Damage;
    bool SurfaceDrawn;
  };
  const std::vector<Case> cases = {
      {"axes outside the fields", [](MapSceneFixture& f) { f.Map->Axes = {-1, 99, 5}; }, true},
      {"record rows outside the table", [](MapSceneFixture& f) { f.Data.RecordRows = {0, 70, -2}; }, true},
      {"short table marks", [](MapSceneFixture& f) { f.Table->Marks[0].resize(2); }, true},
      {"selection outside the records", [](MapSceneFixture& f) {
         f.Data.SelRecords = {-1, 40, 2};
         f.Data.SelColors = {1};
         f.Data.SelSizes = {3, 4};
       }, true},
      {"merge links outside the records", [](MapSceneFixture& f) { f.Data.MergeLinks = {{0}, {-1, 2}, {1, 99}}; }, true},
      {"pursuit index outside the list", [](MapSceneFixture& f) {
         f.Map->ViewType = kViewPursuit;
         f.Map->PPIndex = -3;
       }, true},
      {"edge outside the nodes", [](MapSceneFixture& f) { f.Map->Grid->Edges.push_back({0, 50}); }, true},
      {"triangle outside the nodes", [](MapSceneFixture& f) { f.Map->Grid->Triangles.push_back({0, 1, 77}); }, false},
      {"band rows too short", [](MapSceneFixture& f) {
         f.Map->Discrete = 1;
         f.Map->Tones = {{0, 1}};
       }, false},
      {"object with a short centre", [](MapSceneFixture& f) {
         f.Data.Objects.push_back(std::make_unique<TAddObjectSphere>("s", TArray1D{1}, 0.1, clRed));
       }, true},
      {"sphere in internal coordinates without shifts", [](MapSceneFixture& f) {
         f.Map->ViewType = kViewInternal;
         f.Map->Smoothness = 2;
       }, true},
  };
  for (const Case& c : cases) {
    MapSceneFixture fx(Records(), 4, std::string(c.Name).starts_with("sphere") ? gtSpherical : gtRectangular, 3, 3);
    if (auto* sphere = dynamic_cast<TSphericalGrid*>(fx.Map->Grid.get())) sphere->TriangleShift.resize(2);
    fx.Map->ColoringMode = 1003;
    c.Damage(fx);
    CollectedMessages messages;
    fx.Map->Update();
    EXPECT_EQ(fx.Layer(0).Points->Points.size(), 5u) << c.Name;
    EXPECT_EQ(fx.Layer(0).Points->Flags.size(), 2u) << c.Name;
    EXPECT_EQ(!fx.Layer(2).Polygons->Lists.empty(), c.SurfaceDrawn) << c.Name;
    if (!c.SurfaceDrawn) EXPECT_EQ(messages.Texts.size(), 1u) << c.Name;
    for (const TArray1I& l : fx.Layer(1).Lines->Lists)
      for (int v : l) EXPECT_TRUE(v >= 0 && static_cast<std::size_t>(v) < fx.Layer(1).Lines->Vertices.size()) << c.Name;
  }
}

}  // namespace
}  // namespace tessavo
