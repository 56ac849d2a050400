/*
 * Checks a map's life within its data set: the defaults from AddMap, and adding and deleting
 * layers with how RecreateView registers their objects. Init checks the settings, obtains
 * principal components, builds a grid of the chosen type and places its nodes at random, at the
 * origin or along the components, then sizes the work arrays. The Fixture holds a small
 * three-field data set with one gap, a map added to it, and a component source that hands back
 * fixed components while counting its calls. Setup stores the grid settings that Init reads.
 */
#include "core/model/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/maps/elastic.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"
#include "core/numerics/vectors.h"

namespace tessavo {
namespace {

// Orthonormal components and the plain mean of Records (values from
// tests/core/reference/mapinit_reference.py).
const TArray2D kUnitComponents = {{0.6, 0.8, 0.0}, {-0.8, 0.6, 0.0}, {0.0, 0.0, 1.0}};
// Means over present values only: the third field averages 2 and 2, skipping the gap.
const TArray1D kMean = {0.5, -1.0, 2.0};

// A data set whose present values have the mean kMean.
struct Fixture {
  TData Data;
  TMap* Map = nullptr;
  int SourceCalls = 0;
  int AskedCount = 0;

  // Dimension is taken from the first row and RecordCount from the number of rows.
  explicit Fixture(TArray2D values = {{0, -1, 2}, {1, -1, MissingValue()}, {0.5, -1, 2}}) {
    Data.Dimension = static_cast<int>(values[0].size());
    Data.RecordCount = static_cast<int>(values.size());
    Data.Values = std::move(values);
    // AddMap makes the new map current and ties it to Data.
    Map = &Data.AddMap("m");
  }
  // Components as given; the mean it hands back is replaced by Init.
  TComponentSource Unit(TArray2D comps = kUnitComponents) {
    // Each call records the count it was asked for and hands that same count back as the number
    // found.
    return [this, comps](const TArray2D&, const TArray1D&, int count, TArray2D& c, TArray1D& mean) {
      ++SourceCalls;
      AskedCount = count;
      c = comps;
      // The returned mean is all missing, so finding kMean on the map afterwards shows Init
      // computed the mean itself.
      mean.assign(comps.size(), MissingValue());
      return count;
    };
  }
  void Setup(TGridType type, int rows, int cols, int deps, TMapInit init, double size) {
    Map->GridType = type;
    Map->NumRow = rows;
    Map->NumCol = cols;
    Map->NumDep = deps;
    Map->Initialization = init;
    Map->Size = size;
  }
};

// Compares one node to 1e-12 per coordinate, after checking that the lengths agree.
void ExpectNode(const TMap& m, int index, const TArray1D& expected) {
  const TArray1D& y = m.Grid->Nodes.at(static_cast<std::size_t>(index));
  ASSERT_EQ(y.size(), expected.size());
  for (std::size_t c = 0; c < y.size(); ++c) EXPECT_NEAR(y[c], expected[c], 1e-12) << "node " << index << " coordinate " << c;
}

bool AllFinite(const TArray2D& rows) {
  for (const TArray1D& r : rows)
    for (double x : r)
      if (!std::isfinite(x)) return false;
  return true;
}

TEST(MapCreate, NewMapHasTheDefaults) {
  Fixture fx;
  TData& d = fx.Data;
  TMap& m = *fx.Map;
  EXPECT_EQ(d.MapCount(), 1);
  EXPECT_EQ(d.CurrentMap, 0);
  EXPECT_EQ(m.Data, &d);
  EXPECT_EQ(m.Name, "m");
  // Stop starts at 1: no fit runs on a new map.
  EXPECT_EQ(m.Stop.load(), 1);
  EXPECT_EQ(m.Eps, 1e-5);
  EXPECT_EQ(m.MaxNumIter, 10000);
  EXPECT_EQ(m.Axes, (std::array<std::int32_t, 3>{0, 1, 2}));
  EXPECT_EQ(m.Projector, 0);
  EXPECT_EQ(m.CurrentLayer, 0);
  EXPECT_EQ(m.LayerCount(), 0);
  EXPECT_EQ(m.Grid, nullptr);
  EXPECT_EQ(m.LabelFields, TArray1I{0});
  EXPECT_TRUE(m.TonePairs.empty());
  EXPECT_TRUE(m.Annotations.empty());
  EXPECT_EQ(m.Initialization, mRandom);
  ASSERT_NE(m.VisMap, nullptr);
  EXPECT_EQ(m.VisMap->Objects.Count(), 0);

  // A second map becomes current at index 1.
  TMap& second = d.AddMap("n");
  EXPECT_EQ(d.CurrentMap, 1);
  EXPECT_EQ(d.Maps[1].get(), &second);
}

TEST(MapCreate, DefaultTonesAreFiveBandsWithHalvesToEven) {
  // Each band is a low bound, a high bound and two equal grey levels. Quarters of 255 are 0,
  // 63.75, 127.5, 191.25 and 255; these round to 64, 128 and 191, with 127.5 going to the even
  // neighbour.
  const TArray2D expected = {{0.0, 0.2, 0.0, 0.0},
                             {0.2, 0.4, 64 / 255.0, 64 / 255.0},
                             {0.4, 0.6, 128 / 255.0, 128 / 255.0},
                             {0.6, 0.8, 191 / 255.0, 191 / 255.0},
                             {0.8, 1.0, 1.0, 1.0}};
  TMap m;
  ASSERT_EQ(m.Tones.size(), expected.size());
  for (std::size_t b = 0; b < expected.size(); ++b)
    for (std::size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(m.Tones[b][k], expected[b][k]) << b << "," << k;
}

TEST(MapLayers, AddAndDeleteKeepTheCurrentLayerAndResetTheSurfaceSettings) {
  TMap m;
  m.DeleteLayer(0);  // no layer: nothing happens
  EXPECT_EQ(m.CurrentLayer, 0);
  m.Smoothness = 4;
  m.CorrRadius = 2;
  // Adding a layer resets Smoothness and CorrRadius.
  TLayer& a = m.AddLayer("a");
  EXPECT_EQ(a.Owner, &m);
  EXPECT_EQ(m.Smoothness, 1);
  EXPECT_EQ(m.CorrRadius, 0.25);
  m.AddLayer("b");
  m.AddLayer("c");
  // Each added layer becomes current.
  EXPECT_EQ(m.CurrentLayer, 2);
  m.CurrentLayer = 0;
  // Deleting a layer before the current one moves the index down, so it keeps naming c.
  m.DeleteLayer(1);
  EXPECT_EQ(m.LayerCount(), 2);
  EXPECT_EQ(m.Layers[1]->Name, "c");
  EXPECT_EQ(m.CurrentLayer, 1);
  m.DeleteLayer(5);  // outside the list
  EXPECT_EQ(m.LayerCount(), 2);
  m.DeleteLayer(0);
  m.DeleteLayer(0);
  // With every layer deleted there is no current layer.
  EXPECT_EQ(m.CurrentLayer, -1);
  EXPECT_EQ(m.CurrentLayerObject(), nullptr);
}

TEST(MapLayers, CurrentObjectsFollowTheMapsCurrentLayerAndView) {
  TProject project;
  // The global Project points at this local project; it is reset to null and refreshed at the end
  // so no global outlives it.
  Project = &project;
  TData& d = project.AddScript("s").AddData("d");
  TMap& m = d.AddMap("m");
  GetCurrentObjects();
  EXPECT_EQ(CurMap, &m);
  EXPECT_EQ(CurLayer, nullptr);  // no layers yet
  EXPECT_EQ(CurVisMap, m.VisMap.get());
  m.AddLayer("a");
  TLayer& b = m.AddLayer("b");
  GetCurrentObjects();
  EXPECT_EQ(CurLayer, &b);
  m.RecreateView();
  m.CurrentLayer = 7;
  GetCurrentObjects();
  EXPECT_EQ(CurLayer, nullptr);
  // After the view is rebuilt, CurVisMap still matches the map's view even though the layer index
  // is out of range.
  EXPECT_EQ(CurVisMap, m.VisMap.get());
  Project = nullptr;
  GetCurrentObjects();
}

TEST(MapLayers, SetVisibleLeavesTheSolidsAlone) {
  TMap m;
  TLayer& l = m.AddLayer("a");
  l.SetVisible(1);
  EXPECT_EQ(l.Visible, 1);
  EXPECT_EQ(l.Points->Visible, 1);
  EXPECT_EQ(l.Lines->Visible, 1);
  EXPECT_EQ(l.Polygons->Visible, 1);
  // Solids stay hidden while the other three parts follow the layer.
  EXPECT_EQ(l.Solids->Visible, 0);
}

TEST(MapView, RecreateViewRegistersFourObjectsPerLayerAndSetsTheWorkingDefaults) {
  Fixture fx;
  TMap& m = *fx.Map;
  int hovered = 0, selected = 0;
  // The handlers count how many indices they are given.
  m.OnHoverHandler = [&](const TArray1I& i) { hovered += static_cast<int>(i.size()); };
  m.OnSelectHandler = [&](const TArray1I& i) { selected += static_cast<int>(i.size()); };
  fx.Setup(gtRectangular, 3, 3, 1, mCoord, 1);
  // Init on a map without layers adds four, so the view gets 16 objects.
  ASSERT_TRUE(m.Init(3, fx.Unit()));
  EXPECT_EQ(m.VisMap->Objects.Count(), 0);  // Init does not touch the view
  m.VisMap->Distance = 5;
  m.RecreateView();
  const TVisMap& v = *m.VisMap;
  ASSERT_EQ(v.Objects.Count(), 16);
  for (int L = 0; L < 4; ++L) {
    const TLayer& layer = *m.Layers[static_cast<std::size_t>(L)];
    // Layer L's objects sit at 4L plus the part's offset.
    EXPECT_EQ(v.Objects.GetItem(4 * L + kLayerPoints), layer.Points.get());
    EXPECT_EQ(v.Objects.GetItem(4 * L + kLayerLines), layer.Lines.get());
    EXPECT_EQ(v.Objects.GetItem(4 * L + kLayerPolygons), layer.Polygons.get());
    EXPECT_EQ(v.Objects.GetItem(4 * L + kLayerSolids), layer.Solids.get());
    EXPECT_EQ(layer.Points->View(), &v);
  }
  // RecreateView replaces the Distance of 5 set before it with its own default.
  EXPECT_EQ(v.Distance, -30);
  EXPECT_EQ(v.PanX, 0);
  EXPECT_EQ(v.PanY, 0);
  EXPECT_EQ(v.ShowAxisX + v.ShowAxisY + v.ShowAxisZ, 3);
  EXPECT_EQ(v.Orthogonal, 1);
  EXPECT_EQ(v.Tool, 1);
  EXPECT_EQ(v.BackColor, ButtonFaceColor);
  EXPECT_FALSE(v.Markers.empty());
  ASSERT_TRUE(v.OnHover && v.OnSelect && v.OnRotate && v.OnViewChange);
  // The view's callbacks pass the index lists on to the map's handlers: two hovered, one selected.
  v.OnHover({1, 2});
  v.OnSelect({3});
  EXPECT_EQ(hovered, 2);
  EXPECT_EQ(selected, 1);

  // A deleted layer takes its objects out of the view.
  m.DeleteLayer(0);
  EXPECT_EQ(v.Objects.Count(), 12);
  // The remaining layers close up, so the old second layer's points now come first.
  EXPECT_EQ(v.Objects.GetItem(0), m.Layers[0]->Points.get());
}

TEST(MapInit, LayersDependOnHowManyTheMapHad) {
  struct Case {
    std::vector<std::string> before, after;
  };
  // An empty list gets four default layers. A single layer named Datasets gets three more after
  // it, with Colorings in place of Coloring. Two or four layers are left as they were.
  const std::vector<Case> cases = {
      {{}, {"Datasets", "Net", "Coloring", "Objects"}},
      {{"Datasets"}, {"Datasets", "Net", "Colorings", "Objects"}},
      {{"a", "b"}, {"a", "b"}},
      {{"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    Fixture fx;
    TMap& m = *fx.Map;
    for (const std::string& n : c.before) m.AddLayer(n);
    // Set to other values so the test can see Init reset them.
    m.Smoothness = 3;
    m.Lambda = 7;
    m.Mu = 8;
    m.Relief = 2;
    fx.Setup(gtRectangular, 2, 2, 1, mCoord, 1);
    ASSERT_TRUE(m.Init(3, fx.Unit()));
    std::vector<std::string> names;
    for (const auto& l : m.Layers) names.push_back(l->Name);
    EXPECT_EQ(names, c.after);
    EXPECT_EQ(m.Lambda, 1.0);
    EXPECT_EQ(m.Mu, 1.0);
    EXPECT_EQ(m.Relief, 0.0);
    EXPECT_EQ(m.Smoothness, 1);
    EXPECT_EQ(m.Stop.load(), 1);  // the stop flag is left for the starter
  }
}

// Node positions of every grid type on unit components, after the centroid
// is moved onto the mean.
TEST(MapInit, PrincipalComponentPlacementOfEveryGridType) {
  struct Case {
    const char* name;
    TGridType type;
    int rows, cols, deps;
    double size;
    int nodes;
    std::vector<std::pair<int, TArray1D>> picks;
  };
  // In the 10x10 case node 0 is kMean - B1 - B2 = (0.5 - 0.6 + 0.8, -1 - 0.8 - 0.6, 2) = (0.7,
  // -2.4, 2), and node 99 is kMean + B1 + B2 = (0.3, 0.4, 2). In the 3x2x3 case the depth index
  // moves the third coordinate from 1 to 3 along B3.
  const std::vector<Case> cases = {
      {"rectangular 10x10",
       gtRectangular, 10, 10, 1, 1.0, 100,
       {{0, {0.7000000000000002, -2.4, 2.0}},
        {9, {-0.8999999999999999, -1.2, 2.0}},
        {45, {0.3444444444444444, -1.0222222222222221, 2.0}},
        {90, {1.9000000000000001, -0.7999999999999998, 2.0}},
        {99, {0.3, 0.40000000000000013, 2.0}}}},
      {"hexagonal 3x4",
       gtHexagonal, 3, 4, 1, 2.0, 12,
       {{0, {0.675, -1.5999999999999999, 2.0}},
        {1, {0.2583333333333333, -1.5999999999999999, 2.0}},
        {5, {0.5583333333333333, -1.2, 2.0}},
        {11, {0.3249999999999999, -0.3999999999999999, 2.0}}}},
      {"rectangular 3x2x3",
       gtRectangular, 3, 2, 3, 1.0, 18,
       {{0, {0.7, -2.4, 1.0}}, {7, {-0.9000000000000001, -1.2000000000000002, 2.0}}, {17, {0.2999999999999999, 0.3999999999999999, 3.0}}}},
      {"spherical 4x3",
       gtSpherical, 4, 3, 1, 0.5, 14,
       {{0, {0.21715727708605947, 0.9798989726292451, 1.9999999815175409}},
        {5, {-0.34852817059940255, -2.1313708001722618, 3.414213600731193}},
        {12, {1.6999999630350844, 0.5999999815175419, 1.9999999815175409}},
        {13, {-0.7000000369649155, -2.6000000184824583, 1.9999999815175409}}}},
      {"torus 4x4",
       gtTorus, 4, 4, 1, 2.0, 16,
       {{0, {0.800000009378214, -0.5999999986602557, 2.1000000013397453}},
        {6, {0.10000001312949969, -0.6999999847269094, 1.9000000013397453}},
        {15, {0.8199999900858876, -1.2400000243833555, 1.9999999933012762}}}},
      {"circle 2x4",
       gtCircle, 2, 4, 1, 1.0, 9,
       {{0, {0.5000000113874474, -0.9999999983732222, 2.281766478346536}},
        {1, {0.8000000067464352, -0.6000000045612384, 2.1477918865967904}},
        {6, {-0.19282029057176098, -0.4803847428974898, 1.7817664938165763}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    TMap& m = *fx.Map;
    fx.Setup(c.type, c.rows, c.cols, c.deps, mMainComp, c.size);
    ASSERT_TRUE(m.Init(5, fx.Unit()));
    // Init passes its requested count to the source unchanged.
    EXPECT_EQ(fx.AskedCount, 5);
    ASSERT_NE(m.Grid, nullptr);
    EXPECT_EQ(m.Grid->NodeCount(), c.nodes);
    EXPECT_EQ(m.NodeCount, c.nodes);
    for (const auto& [index, expected] : c.picks) ExpectNode(m, index, expected);
    // kMean, not the source's missing mean, is the one used.
    EXPECT_EQ(m.Mean, kMean);
    EXPECT_EQ(m.MeanCopy, kMean);
    // Basis3 is the third component.
    EXPECT_EQ(m.Basis3, kUnitComponents[2]);
    EXPECT_EQ(m.Components, kUnitComponents);
    // The elastic matrices are built for the nodes.
    EXPECT_EQ(m.Grid->StretchingMatrix.Size(), c.nodes);
  }
}

TEST(MapInit, TenByTenMapSpansTwoUnitsAlongEachComponent) {
  Fixture fx;
  TMap& m = *fx.Map;
  fx.Setup(gtRectangular, 10, 10, 1, mMainComp, 1.0);
  ASSERT_TRUE(m.Init(3, fx.Unit()));
  // Node (i, j) = mean + (2i/9 - 1)·B1 + (2j/9 - 1)·B2.
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      TArray1D rel;
      VecSub(m.Grid->Nodes[static_cast<std::size_t>(10 * i + j)], kMean, rel);
      // The projection on B1 runs from -1 at i = 0 to 1 at i = 9; a Size of 1 spans two units in
      // all.
      EXPECT_NEAR(VecDot(rel, kUnitComponents[0]), 2.0 * i / 9 - 1, 1e-12);
      EXPECT_NEAR(VecDot(rel, kUnitComponents[1]), 2.0 * j / 9 - 1, 1e-12);
      EXPECT_NEAR(rel[2], 0, 1e-12);
    }
}

TEST(MapInit, RandomPlacementLiesOnTheDrawnLattice) {
  Fixture fx;
  TMap& m = *fx.Map;
  fx.Setup(gtRectangular, 20, 20, 1, mRandom, 1);
  ASSERT_TRUE(m.Init(3, fx.Unit()));
  double low = 1e9, high = -1e9;
  for (const TArray1D& y : m.Grid->Nodes)
    for (double x : y) {
      // 4r/1000 - 3 with r in 0..999
      const double r = (x + 3) * 250;
      EXPECT_NEAR(r, std::round(r), 1e-9);
      low = std::min(low, x);
      high = std::max(high, x);
    }
  EXPECT_GE(low, -3.0);
  // The upper end is 4·999/1000 - 3 = 0.996.
  EXPECT_LE(high, 0.996 + 1e-12);
  // 1200 draws from 1000 values reach both ends of the range closely.
  EXPECT_LT(low, -2.8);
  EXPECT_GT(high, 0.8);
}

TEST(MapInit, CoordinatePlacementLeavesTheOriginAndNoiseScattersWithUnitSigma) {
  struct Case {
    bool noise;
    double epsilon;
  };
  for (const Case& c : {Case{false, 0}, Case{true, 1.0}, Case{true, 20.0}}) {
    Fixture fx;
    TMap& m = *fx.Map;
    fx.Setup(gtRectangular, 20, 20, 1, mCoord, 1);
    m.Noise = c.noise;
    m.Epsilon = c.epsilon;
    ASSERT_TRUE(m.Init(3, fx.Unit()));
    double low = 1e9, high = -1e9;
    for (const TArray1D& y : m.Grid->Nodes)
      for (double x : y) {
        low = std::min(low, x);
        high = std::max(high, x);
      }
    if (!c.noise) {
      // Without noise every coordinate is 0.
      EXPECT_EQ(low, 0.0);
      EXPECT_EQ(high, 0.0);
      continue;
    }
    // (r - 500)/500 · sigma/Epsilon with sigma 1: in [-1, 0.998]/Epsilon.
    EXPECT_GE(low, -1.0 / c.epsilon - 1e-12);
    EXPECT_LE(high, 0.998 / c.epsilon + 1e-12);
    EXPECT_LT(low, -0.8 / c.epsilon);
    EXPECT_GT(high, 0.8 / c.epsilon);
    // Coordinate placement still leaves unit-length basis vectors.
    EXPECT_NEAR(SqrNorm(m.Basis1), 1, 1e-12);
    EXPECT_NEAR(SqrNorm(m.Basis2), 1, 1e-12);
  }
}

TEST(MapInit, NoiseAroundComponentPlacementStaysWithinItsAmplitude) {
  // Two maps built the same way apart from noise, so their difference is the noise alone.
  Fixture plain, noisy;
  plain.Setup(gtRectangular, 6, 6, 1, mMainComp, 1);
  noisy.Setup(gtRectangular, 6, 6, 1, mMainComp, 1);
  noisy.Map->Noise = 1;
  noisy.Map->Epsilon = 10;
  ASSERT_TRUE(plain.Map->Init(3, plain.Unit()));
  ASSERT_TRUE(noisy.Map->Init(3, noisy.Unit()));
  double largest = 0;
  for (std::size_t n = 0; n < 36; ++n)
    for (std::size_t c = 0; c < 3; ++c) {
      const double shift = noisy.Map->Grid->Nodes[n][c] - plain.Map->Grid->Nodes[n][c];
      // Epsilon 10 bounds the shift to [-1, 0.998]/10 = [-0.1, 0.0998].
      EXPECT_GE(shift, -0.1 - 1e-12);
      EXPECT_LE(shift, 0.0998 + 1e-12);
      largest = std::max(largest, std::fabs(shift));
    }
  // A shift above 0.05 shows the noise was applied.
  EXPECT_GT(largest, 0.05);
}

TEST(MapInit, EveryGridTypeInitialisesWithEveryPlacement) {
  struct Case {
    TGridType type;
    int rows, cols, deps, nodes, gridDimension;
  };
  // Depth 0 still gives a flat grid, a single column gives a one-dimensional grid, and one row of
  // four still counts as two-dimensional.
  const std::vector<Case> cases = {
      {gtRectangular, 4, 5, 0, 20, 2}, {gtRectangular, 6, 1, 0, 6, 1}, {gtRectangular, 3, 3, 2, 18, 3},
      {gtRectangular, 1, 4, 1, 4, 2},  {gtSpherical, 5, 4, 0, 22, 2},  {gtHexagonal, 4, 5, 0, 20, 2},
      {gtTorus, 4, 5, 0, 20, 2},       {gtCircle, 3, 6, 0, 19, 2},
  };
  for (const Case& c : cases)
    for (TMapInit init : {mRandom, mCoord, mMainComp}) {
      SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.rows) + "x" + std::to_string(c.cols) + " init " +
                   std::to_string(init));
      Fixture fx;
      TMap& m = *fx.Map;
      fx.Setup(c.type, c.rows, c.cols, c.deps, init, 0.5);
      // Noise is on for every placement, with Epsilon 30.
      m.Noise = 1;
      m.Epsilon = 30;
      ASSERT_TRUE(m.Init(3, fx.Unit()));
      EXPECT_EQ(m.Grid->NodeCount(), c.nodes);
      EXPECT_EQ(m.Grid->GridDimension, c.gridDimension);
      EXPECT_EQ(m.Grid->Dimension, 3);
      EXPECT_TRUE(AllFinite(m.Grid->Nodes));
      // The solver arrays are sized by node count.
      EXPECT_EQ(m.SystemMatrix.Size(), c.nodes);
      EXPECT_EQ(m.Taxons.size(), static_cast<std::size_t>(c.nodes));
      EXPECT_EQ(m.RHS.size(), static_cast<std::size_t>(c.nodes));
      EXPECT_EQ(m.Solution.size(), static_cast<std::size_t>(c.nodes));
    }
}

TEST(MapInit, ReinitialisingReplacesTheGridByOneOfTheCurrentTypeAndSizes) {
  Fixture fx;
  TMap& m = *fx.Map;
  fx.Setup(gtRectangular, 4, 4, 1, mMainComp, 1);
  ASSERT_TRUE(m.Init(3, fx.Unit()));
  // New type and size, but the map keeps the four layers made the first time.
  fx.Setup(gtSpherical, 3, 5, 1, mMainComp, 1);
  ASSERT_TRUE(m.Init(3, fx.Unit()));
  EXPECT_NE(dynamic_cast<TSphericalGrid*>(m.Grid.get()), nullptr);
  EXPECT_EQ(m.Grid->NodeCount(), 17);
  EXPECT_EQ(m.NodeCount, 17);
  EXPECT_EQ(m.LayerCount(), 4);
}

TEST(MapInit, FewerThanThreeCoordinatesUseZeroForTheMissingComponents) {
  for (const TArray2D& values : {TArray2D{{0, 1}, {2, 3}, {1, 2}}, TArray2D{{0}, {2}, {1}}}) {
    const std::size_t dim = values[0].size();
    Fixture fx(values);
    TMap& m = *fx.Map;
    // Identity components in the data's own dimension.
    TArray2D comps(dim, TArray1D(dim, 0.0));
    for (std::size_t k = 0; k < dim; ++k) comps[k][k] = 1;
    fx.Setup(gtRectangular, 3, 3, 1, mMainComp, 1);
    ASSERT_TRUE(m.Init(3, fx.Unit(comps)));
    // Components past the data's dimension become zero vectors.
    EXPECT_EQ(m.Basis3, TArray1D(dim, 0.0));
    EXPECT_TRUE(AllFinite(m.Grid->Nodes));
    // Node (0, 0) = mean - B1 - B2 (B2 is zero in one dimension).
    EXPECT_NEAR(m.Grid->Nodes[0][0], m.Mean[0] - 1, 1e-12);
    if (dim == 2) {
      EXPECT_NEAR(m.Grid->Nodes[0][1], m.Mean[1] - 1, 1e-12);
    }
  }
}

TEST(MapInit, CancelledComponentPromptLeavesTheMapAsItWas) {
  Fixture fx;
  TMap& m = *fx.Map;
  fx.Setup(gtRectangular, 4, 4, 1, mMainComp, 1);
  // The source reports cancellation by returning kComponentsAbandoned.
  const TComponentSource cancelled = [&](const TArray2D&, const TArray1D&, int count, TArray2D&, TArray1D&) {
    fx.AskedCount = count;
    return kComponentsAbandoned;
  };
  EXPECT_FALSE(m.Init(kAskComponentCount, cancelled));
  EXPECT_EQ(fx.AskedCount, kAskComponentCount);
  EXPECT_EQ(m.Grid, nullptr);
  EXPECT_EQ(m.LayerCount(), 0);
  // Lambda stays at its default 0, since Init stopped before setting it.
  EXPECT_EQ(m.Lambda, 0);
}

// The user's side of the component count: confirms Count, or cancels when
// Count is 0.
struct FakePrompt : ComponentPrompt {
  int Count = 0;
  int Asked = 0;
  // A count of 0 stands for the user cancelling.
  bool AskCount(int) override {
    ++Asked;
    return Count > 0;
  }
  void ShowRunning() override {}
  void SetProgress(int) override {}
  int CurrentLimit() override { return Count; }
  void ProcessEvents() override {}
  void Hide() override {}
};

TEST(MapInit, ComponentsOfTheDataAskedThroughTheInstalledPrompt) {
  // Records spread 3 units along (0.6, 0.8, 0) and 1 unit along (-0.8, 0.6, 0)
  // around (0.5, -1, 2).
  TArray2D values;
  // A 7 by 3 lattice of records, so the first component has clearly more spread than the second.
  for (int a = -3; a <= 3; ++a)
    for (int b = -1; b <= 1; ++b) {
      TArray1D r(3);
      for (std::size_t c = 0; c < 3; ++c) r[c] = kMean[c] + a * kUnitComponents[0][c] + b * kUnitComponents[1][c];
      values.push_back(r);
    }
  FakePrompt prompt;
  // Installed globally; Init with kAskComponentCount and no source asks through it.
  SetComponentPrompt(&prompt);
  for (int count : {0, 2}) {
    SCOPED_TRACE(count);
    prompt.Count = count;
    Fixture fx(values);
    TMap& m = *fx.Map;
    fx.Setup(gtRectangular, 5, 5, 1, mMainComp, 1);
    const bool made = m.Init(kAskComponentCount);
    EXPECT_EQ(made, count > 0);
    if (!made) {
      EXPECT_EQ(m.Grid, nullptr);
      EXPECT_EQ(m.LayerCount(), 0);
      continue;
    }
    // The components agree up to sign.
    EXPECT_NEAR(std::fabs(VecDot(m.Basis1, kUnitComponents[0])), 1, 1e-6);
    EXPECT_NEAR(std::fabs(VecDot(m.Basis2, kUnitComponents[1])), 1, 1e-6);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(m.Mean[c], kMean[c], 1e-12);
    // Corner (0, 0) lies one unit back along both components from the mean.
    TArray1D rel;
    VecSub(m.Grid->Nodes[0], kMean, rel);
    // The corner lies one unit back along two orthonormal directions, so its squared distance is 1
    // + 1 = 2.
    EXPECT_NEAR(SqrNorm(rel), 2, 1e-9);
  }
  // Asked once per Init, whether confirmed or cancelled.
  EXPECT_EQ(prompt.Asked, 2);
  // Uninstalled so later tests do not reach this local prompt.
  SetComponentPrompt(nullptr);
}

TEST(MapInit, GridsBeyondSixteenThousandNodesInitialiseAndFit) {
  Fixture fx;
  TMap& m = *fx.Map;
  // 200 by 200 gives 40000 nodes.
  fx.Setup(gtRectangular, 200, 200, 1, mMainComp, 1);
  ASSERT_TRUE(m.Init(3, fx.Unit()));
  ASSERT_EQ(m.Grid->NodeCount(), 40000);
  EXPECT_EQ(m.Grid->StretchingMatrix.Size(), 40000);
  EXPECT_EQ(m.RHS.size(), 40000u);
  ExpectNode(m, 0, {0.5 - 0.6 + 0.8, -1.0 - 0.8 - 0.6, 2.0});  // the corner at (-1, -1) along the components
  // Settings of a running fit: Stop cleared, a previous energy no real energy reaches, and no
  // iteration limit.
  m.Eps = 1e-3;
  m.Stop = 0;
  m.PrevEnergy = 1e100;
  m.MaxNumIter = kNoIterationLimit;
  const TArray2D before = m.Grid->Nodes;
  // One iteration, then an energy evaluation; the nodes must move and stay finite.
  ElasticIteration(m);
  CalcEnergy(m);
  EXPECT_EQ(m.Iteration, 1);
  EXPECT_NE(m.Grid->Nodes, before);
  EXPECT_TRUE(AllFinite(m.Grid->Nodes));
  EXPECT_TRUE(std::isfinite(m.Energy));
}

TEST(MapInit, SettingsNoMapCanBeMadeFromAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    TGridType type;
    int rows, cols;
    TMapInit init;
    double size;
    bool noise;
    double epsilon;
  };
  // Each case fails a different check: a custom or unknown grid type, zero size, a zero noise
  // divisor, a one-row sphere, no rows, or a node count too large to allocate.
  const std::vector<Case> cases = {
      {"custom grid type", gtCustom, 4, 4, mRandom, 1, false, 0},
      {"no grid class", static_cast<TGridType>(9), 4, 4, mRandom, 1, false, 0},
      {"size 0", gtRectangular, 4, 4, mMainComp, 0, false, 0},
      {"noise divisor 0", gtRectangular, 4, 4, mRandom, 1, true, 0},
      {"sphere of one row", gtSpherical, 1, 4, mRandom, 1, false, 0},
      {"no rows", gtRectangular, 0, 4, mRandom, 1, false, 0},
      {"more nodes than memory holds", gtRectangular, 40000, 40000, mRandom, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    TMap& m = *fx.Map;
    fx.Setup(gtRectangular, 3, 3, 1, mCoord, 1);
    // A working grid comes first, so the refused Init can be seen to keep it.
    ASSERT_TRUE(m.Init(3, fx.Unit()));
    TRectangularGrid* before = m.Grid.get();
    fx.Setup(c.type, c.rows, c.cols, 1, c.init, c.size);
    m.Noise = c.noise;
    m.Epsilon = c.epsilon;
    m.Lambda = 5;
    fx.SourceCalls = 0;
    // The refusal comes before the component source is called, so SourceCalls stays 0 and Lambda
    // keeps 5.
    EXPECT_THROW(m.Init(3, fx.Unit()), TessavoError);
    EXPECT_EQ(m.Grid.get(), before);
    EXPECT_EQ(m.Lambda, 5);
    EXPECT_EQ(fx.SourceCalls, 0);
  }
  {
    Fixture fx;
    fx.Setup(gtRectangular, 3, 3, 1, mCoord, 1);
    fx.Map->Stop = 0;  // a fit is running
    EXPECT_THROW(fx.Map->Init(3, fx.Unit()), TessavoError);
    EXPECT_EQ(fx.Map->Grid, nullptr);
    EXPECT_EQ(fx.SourceCalls, 0);
  }
  {
    // Stopped, but the worker is still finishing its last iteration on the
    // grid and work arrays: they must not be replaced under it.
    Fixture fx;
    fx.Setup(gtRectangular, 3, 3, 1, mCoord, 1);
    fx.Map->Stop = 1;
    fx.Map->Fitting = true;
    EXPECT_THROW(fx.Map->Init(3, fx.Unit()), TessavoError);
    EXPECT_EQ(fx.Map->Grid, nullptr);
    EXPECT_EQ(fx.SourceCalls, 0);
  }
  {
    // The component prompt lets the user interface run; a fit started on the
    // map meanwhile keeps its grid and work arrays.
    Fixture fx;
    TMap& m = *fx.Map;
    fx.Setup(gtRectangular, 3, 3, 1, mCoord, 1);
    ASSERT_TRUE(m.Init(3, fx.Unit()));
    TRectangularGrid* before = m.Grid.get();
    const TComponentSource unit = fx.Unit();
    // This source starts a fit on the map before handing back components, so a fit is running by
    // the time Init has them.
    const TComponentSource startsFit = [&](const TArray2D& data, const TArray1D& weights, int count,
                                           TArray2D& comps, TArray1D& mean) {
      m.Stop = 0;
      m.Fitting = true;
      return unit(data, weights, count, comps, mean);
    };
    m.Lambda = 5;
    EXPECT_THROW(m.Init(3, startsFit), TessavoError);
    // The old grid, Lambda and layers all stay.
    EXPECT_EQ(m.Grid.get(), before);
    EXPECT_EQ(m.Lambda, 5);
    EXPECT_EQ(m.LayerCount(), 4);
  }
  // A map not added to a data set has no data to place nodes by.
  TMap orphan;
  EXPECT_THROW(orphan.Init(3), TessavoError);
  Fixture empty;
  // A data set without records is refused too.
  empty.Data.RecordCount = 0;
  empty.Data.Values.clear();
  EXPECT_THROW(empty.Map->Init(3, empty.Unit()), TessavoError);
}

TEST(MapBasis, PrepareBasisGivesAnOrthonormalPairAndTheMeanOfPresentValues) {
  // Field 1 has no present value at all.
  Fixture fx({{1, MissingValue(), 4}, {2, MissingValue(), MissingValue()}, {6, MissingValue(), 1}});
  TMap& m = *fx.Map;
  Fixture flat({{1, 2}, {3, 4}});
  // The two-dimensional basis is checked on 200 calls, each of which must be orthonormal.
  for (int run = 0; run < 200; ++run) {
    flat.Map->PrepareBasis();
    ASSERT_NEAR(SqrNorm(flat.Map->Basis1), 1, 1e-12);
    ASSERT_NEAR(SqrNorm(flat.Map->Basis2), 1, 1e-9);
    ASSERT_NEAR(VecDot(flat.Map->Basis1, flat.Map->Basis2), 0, 1e-9);
  }
  m.PrepareBasis();
  EXPECT_NEAR(SqrNorm(m.Basis1), 1, 1e-12);
  EXPECT_NEAR(SqrNorm(m.Basis2), 1, 1e-12);
  EXPECT_NEAR(VecDot(m.Basis1, m.Basis2), 0, 1e-12);
  // A field without any present value gives 0, not 0/0.
  EXPECT_EQ(m.Mean, (TArray1D{3, 0, 2.5}));
  EXPECT_EQ(m.MeanCopy, m.Mean);

  // In one dimension only one unit direction exists, and Basis2 is the zero vector.
  Fixture line({{1}, {2}});
  line.Map->PrepareBasis();
  EXPECT_EQ(std::fabs(line.Map->Basis1[0]), 1.0);
  EXPECT_EQ(line.Map->Basis2, TArray1D{0.0});
}

TEST(MapBasis, OrthogonalDirectionRefusesParallelAndPerpendicularPairs) {
  struct Case {
    TArray1D u, v;
    bool made;
    TArray1D w;
  };
  const double r = 1 / std::sqrt(2.0);
  // A pair is refused when u and v are perpendicular, so u·v is 0, or when v is ±u, where u -
  // v/(u·v) vanishes.
  const std::vector<Case> cases = {
      // u - v·(1/(u·v)) = (1, 0) - (r, r)·sqrt(2) = (0, -1)
      {{1, 0}, {r, r}, true, {0, -1}},
      {{0.6, 0.8, 0}, {0, 0, 1}, false, {}},
      {{0.6, 0.8}, {-0.6, -0.8}, false, {}},
      {{0.6, 0.8}, {0.6, 0.8}, false, {}},
  };
  for (const Case& c : cases) {
    TArray1D w = {7};
    EXPECT_EQ(OrthogonalDirection(c.u, c.v, w), c.made);
    if (!c.made) {
      // A refused call leaves w untouched.
      EXPECT_EQ(w, TArray1D{7});
      continue;
    }
    ASSERT_EQ(w.size(), c.w.size());
    for (std::size_t k = 0; k < w.size(); ++k) EXPECT_NEAR(w[k], c.w[k], 1e-15);
  }
}

TEST(MapBasis, AllocateWorkArraysSizesForTheGridNodes) {
  TMap m;
  m.AllocateWorkArrays();  // no grid: nothing happens
  EXPECT_EQ(m.NodeCount, 0);
  m.Grid = CreateGrid(gtRectangular);
  m.Grid->NumRow = 2;
  m.Grid->NumCol = 3;
  m.Grid->GridDimension = 2;
  m.Grid->Dimension = 4;
  m.Grid->MakeGrid();
  // Dimension is cleared after MakeGrid, and AllocateWorkArrays sets it back to 4.
  m.Grid->Dimension = 0;
  m.AllocateWorkArrays();
  EXPECT_EQ(m.NodeCount, 6);
  EXPECT_EQ(m.Grid->Dimension, 4);
  // A 6 by 6 system matrix, one row per node, starting all zero.
  EXPECT_EQ(m.SystemMatrix.ToDense(), TArray2D(6, TArray1D(6, 0.0)));
  EXPECT_EQ(m.RHS, TArray1D(6, 0.0));
  EXPECT_EQ(m.Solution, TArray1D(6, 0.0));
  EXPECT_EQ(m.TaxonSizes, TArray1I(6, 0));
  EXPECT_EQ(m.Taxons.size(), 6u);
}

}  // namespace
}  // namespace tessavo
