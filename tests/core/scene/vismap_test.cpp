/*
 * Tests the map view: the two-way mapping between zoom position and camera distance, the marker
 * shape tables and their turning against the camera, marker scaling, the projection and model-view
 * matrices, window positions and picking of points, and the object list, host and lifetime rules.
 * kUnitDistance with a 128-pixel square area sets the orthographic half-height to 1, so a scene x
 * becomes window x 64 + 64 x, which keeps the pick cases easy to trace by hand. FakeHost counts
 * the render requests of an attached view. PickTest sets up one point object in that view before
 * each test.
 */
#include "core/scene/vismap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tessavo;

namespace {

// A camera whose orthographic half-height is exactly 1: with a square
// drawing area of 128 pixels, view x and y map to 64 + 64 x and 64 + 64 y.
constexpr double kUnitDistance = -11.428571428571429;

// Counts render requests so tests can see whether Render reached the host.
struct FakeHost : TVisHost {
  int requests = 0;
  void RequestRender() override { ++requests; }
};

}  // namespace

TEST(ZoomTest, DistanceFromPosition) {
  struct Case {
    int position;
    double distance;
  };
  // The cases follow distance = 19 - 10000 / position: position 20 gives 19 - 500 = -481, and
  // position 100 gives 19 - 100 = -81.
  const Case cases[] = {{20, -481}, {470, -2.2765957446808507}, {500, -1}, {100, -81}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(DistanceFromZoom(c.position), c.distance) << c.position;
  EXPECT_NEAR(DistanceFromZoom(kDefaultZoomPosition), -2.2766, 5e-5);
}

TEST(ZoomTest, PositionFromDistance) {
  struct Case {
    double distance;
    int position;
  };
  // The inverse is position = 10000 / (19 - distance), rounded half to even and held within 20 to
  // 500; a distance of 19, a larger one, or NaN gives 20.
  const Case cases[] = {
      {-481, 20},      {-2.2766, 470}, {-1, 500}, {-81, 100},
      {-13, 312},      // -10000 / -32 = 312.5: the half goes to the even 312
      {-141, 62},      // 62.5 -> 62
      {-0.8, 500},     // beyond the nearest position
      {-533.33, 20},   // beyond the farthest
      {19, 20},        // division by zero
      {25, 20},        // behind the camera
      {std::nan(""), 20},
  };
  for (const Case& c : cases) EXPECT_EQ(ZoomFromDistance(c.distance), c.position) << c.distance;
  // Every position from the least to the greatest must come back unchanged after the round trip.
  for (int p = kMinZoomPosition; p <= kMaxZoomPosition; ++p) EXPECT_EQ(ZoomFromDistance(DistanceFromZoom(p)), p);
}

TEST(MarkersTest, BaseShapes) {
  TVisMap view;
  // Corner counts of the seven shapes in table order; every corner lies at radius 0.01 in the
  // plane z = 0.
  const int corners[7] = {4, 3, 4, 5, 6, 10, 20};
  ASSERT_EQ(view.BaseMarkers.size(), 7u);
  for (int s = 0; s < 7; ++s) {
    EXPECT_EQ(view.BaseMarkers[s].size(), static_cast<std::size_t>(corners[s]));
    for (const auto& v : view.BaseMarkers[s]) {
      EXPECT_NEAR(std::hypot(v[0], v[1]), 0.01, 1e-15);
      EXPECT_EQ(v[2], 0.0);
    }
  }
  // The square's first corner lies at 45 degrees: 0.01 / sqrt(2) in both x and y.
  EXPECT_NEAR(view.BaseMarkers[0][0][0], 0.0070711, 1e-7);
  EXPECT_NEAR(view.BaseMarkers[0][0][1], 0.0070711, 1e-7);
  const double tri[3][2] = {{0, 0.01}, {0.0086603, -0.005}, {-0.0086603, -0.005}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(view.BaseMarkers[1][k][0], tri[k][0], 1e-7);
    EXPECT_NEAR(view.BaseMarkers[1][k][1], tri[k][1], 1e-7);
  }
  // The diamond has a corner at the top.
  EXPECT_NEAR(view.BaseMarkers[2][0][0], 0, 1e-17);
  EXPECT_NEAR(view.BaseMarkers[2][0][1], 0.01, 1e-17);
}

TEST(MarkersTest, UnturnedTablesEqualBase) {
  TVisMap view;
  for (int s = 0; s < 7; ++s)
    for (std::size_t k = 0; k < view.BaseMarkers[s].size(); ++k) {
      // Before any turn the fill markers equal the base, and the outline markers are the same
      // corners lifted to z = 0.001.
      EXPECT_EQ(view.Markers[s][k], view.BaseMarkers[s][k]);
      TArray1D edge = view.BaseMarkers[s][k];
      edge[2] = 0.001;
      EXPECT_EQ(view.EdgeMarkers[s][k], edge);
    }
  EXPECT_EQ(view.CosX, 1);
  EXPECT_EQ(view.SinZ, 0);
}

TEST(MarkersTest, TurnUndoesCameraAngles) {
  TVisMap view;
  view.RotX = 30;
  view.RotZ = 45;
  // Turning the markers changes the view's stamp.
  const auto before = view.Stamp();
  view.RotateMarkers();
  EXPECT_NE(view.Stamp(), before);
  // Triangle corner 1, computed offline with the factor 0.017453292385.
  const TArray1D& m = view.Markers[1][1];
  EXPECT_NEAR(m[0], 0.0030618622271015253, 1e-17);
  EXPECT_NEAR(m[1], -0.009185586524000366, 1e-17);
  EXPECT_NEAR(m[2], 0.0024999999824703504, 1e-17);
  const TArray1D& e = view.EdgeMarkers[1][1];
  EXPECT_NEAR(e[0], 0.0034154156130687978, 1e-17);
  EXPECT_NEAR(e[1], -0.008832033133739224, 1e-17);
  EXPECT_NEAR(e[2], 0.0033660253882789384, 1e-17);

  // Through the camera's turns the marker lies in the screen plane again.
  view.SetupView(0, 0, 100, 100);
  // mv[2], mv[6] and mv[10] form the third row of the column-major matrix, so each sum is a marker
  // corner's depth in eye space: 0 for fill markers and 0.001 for outlines.
  const TMatrix4& mv = view.ModelView();
  for (const auto& v : view.Markers[5]) {
    const double ez = mv[2] * v[0] + mv[6] * v[1] + mv[10] * v[2];
    EXPECT_NEAR(ez, 0, 1e-9);
  }
  for (const auto& v : view.EdgeMarkers[5]) {
    const double ez = mv[2] * v[0] + mv[6] * v[1] + mv[10] * v[2];
    EXPECT_NEAR(ez, 0.001, 1e-9);
  }
}

TEST(MarkersTest, ScaleFollowsDistance) {
  TVisMap view;
  TVisPoint points;
  TVisLine lines;
  points.Sizes = {1, 2.5, 10};
  view.AddObject(&points);
  view.AddObject(&lines);
  // Drawn size = size * |distance| / 50: 1 * 30 / 50 = 0.6, 2.5 * 30 / 50 = 1.5 and 10 * 30 / 50 =
  // 6; the line object gets no sizes.
  view.Distance = -30;
  view.ScaleMarkers();
  ASSERT_EQ(points.DrawSizes.size(), 3u);
  EXPECT_DOUBLE_EQ(points.DrawSizes[0], 0.6);
  EXPECT_DOUBLE_EQ(points.DrawSizes[1], 1.5);
  EXPECT_DOUBLE_EQ(points.DrawSizes[2], 6);
  view.Distance = 5;  // the sign does not matter
  view.ScaleMarkers();
  EXPECT_DOUBLE_EQ(points.DrawSizes[2], 1);
}

TEST(SetupViewTest, MatricesMatchReferences) {
  // References computed offline: camera at pan (0.5, -0.25), distance -30,
  // RotX 30, RotZ 45, a 200 x 100 area; orthographic t = 2.625.
  struct Case {
    std::uint8_t orthogonal;
    TMatrix4 proj;
    double wx, wy;  // window position of (0.3, -0.2, 0.1)
  };
  // In the orthographic case 0.190476 = 1 / (2.625 * 2) for the 2:1 area and 0.380952 = 1 / 2.625;
  // both this half-height and the unit one follow t = 0.0875 * |distance|.
  const Case cases[] = {
      {1,
       {0.19047619047619047, 0, 0, 0, 0, 0.38095238095238093, 0, 0, 0, 0, -0.0040080160320641279, 0, 0, 0,
        -1.0040080160320641, 1},
       116.25815982082426, 45.452137972753889},
      {0,
       {5.7150261513806715, 0, 0, 0, 0, 11.430052302761343, 0, 0, 0, 0, -1.0040080160320641, -1, 0, 0,
        -2.0040080160320639, 0},
       116.32663857007913, 45.432982551301428},
  };
  // Column-major: the last column holds the pan (0.5, -0.25) and the distance -30.
  const TMatrix4 mv = {0.70710678118654757, 0.61237243569579447, 0.35355339059327368, 0,
                       -0.70710678118654746, 0.61237243569579458, 0.35355339059327373, 0,
                       0, -0.49999999999999994, 0.86602540378443871, 0,
                       0.5, -0.25, -30, 1};
  for (const Case& c : cases) {
    TVisMap view;
    view.Orthogonal = c.orthogonal;
    view.Distance = -30;
    view.PanX = 0.5;
    view.PanY = -0.25;
    view.RotX = 30;
    view.RotZ = 45;
    view.SetupView(0, 0, 200, 100);
    for (int k = 0; k < 16; ++k) {
      EXPECT_NEAR(view.Projection()[k], c.proj[k], 1e-13) << k;
      EXPECT_NEAR(view.ModelView()[k], mv[k], 1e-15) << k;
    }
    EXPECT_EQ(view.Viewport(), (std::array<int, 4>{0, 0, 200, 100}));
    double wx = 0, wy = 0;
    ASSERT_TRUE(view.Project(0.3, -0.2, 0.1, wx, wy));
    EXPECT_NEAR(wx, c.wx, 1e-9);
    EXPECT_NEAR(wy, c.wy, 1e-9);
  }
}

TEST(SetupViewTest, CameraPlaneCannotBeProjected) {
  TVisMap view;
  double wx = 0, wy = 0;
  // With a perspective view (Orthogonal 0 by default) and a distance of 0, the point lies in the
  // camera plane, and Project reports failure.
  view.Distance = 0;
  view.SetupView(0, 0, 200, 100);
  EXPECT_FALSE(view.Project(1, 1, 0, wx, wy));
}

TEST(SetupViewTest, EmptyAreaKeepsFiniteMatrices) {
  TVisMap view;
  for (int ortho : {0, 1})
    for (auto [w, h] : {std::pair{50, 0}, std::pair{0, 50}, std::pair{0, 0}}) {
      view.Orthogonal = static_cast<std::uint8_t>(ortho);
      view.Distance = -30;
      // A zero width or height must not put infinities or NaN into the projection.
      view.SetupView(0, 0, w, h);
      for (double v : view.Projection()) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(SetupViewTest, RenderFollowsTheCameraAtOnce) {
  TVisMap view;
  TVisPoint points;
  view.AddObject(&points);
  points.Points = {{0, 0, 0}};
  view.Orthogonal = 1;
  view.Distance = kUnitDistance;
  view.SetupView(0, 0, 128, 128);
  view.PanX = 0.5;  // moves the scene a quarter of the width to the right
  int x = 0, y = 0;
  ASSERT_TRUE(points.GetWindowPos(0, x, y));
  EXPECT_EQ(x, 64);  // not yet: the matrices are those of the last setup
  // Render sets up the matrices again, so the pan now counts: 64 + 64 * 0.5 = 96.
  view.Render();
  ASSERT_TRUE(points.GetWindowPos(0, x, y));
  EXPECT_EQ(x, 96);
  EXPECT_EQ(y, 64);
}

TEST(SetupViewTest, OrthographicHalfHeight) {
  TVisMap view;
  view.Orthogonal = 1;
  view.Distance = -30;
  view.SetupView(0, 0, 100, 100);
  double wx = 0, wy = 0;
  // t = 2.625: the top edge of the view lies 2.625 scene units above the centre.
  ASSERT_TRUE(view.Project(0, 2.625, 0, wx, wy));
  EXPECT_NEAR(wy, 100, 1e-12);
}

class PickTest : public ::testing::Test {
protected:
  void SetUp() override {
    view.Orthogonal = 1;
    view.Distance = kUnitDistance;
    view.AddObject(&points);
    view.SetupView(0, 0, 128, 128);
  }
  // Every placed point gets the same pick size, which is also the click radius in pixels.
  void Place(std::vector<std::array<double, 3>> at, double size) {
    points.Points.clear();
    for (const auto& p : at) points.Points.push_back({p[0], p[1], p[2]});
    points.Sizes.assign(at.size(), size);
  }
  // got starts with 99 so the test shows that PickObject clears it; object index 0 is the points.
  TArray1I PickAt(int x, int y, int x0, int y0) {
    TArray1I got = {99};  // PickObject empties it first
    view.Objects.PickObject(x, y, x0, y0, 0, got);
    return got;
  }
  TVisMap view;
  TVisPoint points;
};

TEST_F(PickTest, WindowPositionsRoundHalvesToEven) {
  // Point 3 lies 96 pixels up from the bottom, but GetWindowPos gives 32, so its y counts from the
  // top; 64.5 rounds to 64 and 65.5 to 66.
  Place({{0, 0, 0}, {1.0 / 128, 1.0 / 128, 0}, {3.0 / 128, -1.0 / 128, 0}, {-0.5, 0.5, 0.3}}, 1);
  struct Case {
    int index, x, y;
  };
  // Window x 64, 64.5, 65.5, 32; window y from the bottom 64, 64.5, 63.5, 96.
  const Case cases[] = {{0, 64, 64}, {1, 64, 64}, {2, 66, 64}, {3, 32, 32}};
  for (const Case& c : cases) {
    int x = -1, y = -1;
    ASSERT_TRUE(points.GetWindowPos(c.index, x, y));
    EXPECT_EQ(x, c.x) << c.index;
    EXPECT_EQ(y, c.y) << c.index;
  }
  int x = -1, y = -1;
  // Index 7 is beyond the four points.
  EXPECT_FALSE(points.GetWindowPos(7, x, y));
  TVisPoint loose;  // no view
  loose.Points = {{0, 0, 0}};
  EXPECT_FALSE(loose.GetWindowPos(0, x, y));
}

TEST_F(PickTest, ClickRadiusBoundary) {
  Place({{0, 0, 0}, {0.5, 0, 0}}, 5);  // window (64, 64) and (96, 64)
  EXPECT_EQ(PickAt(67, 60, 67, 60), (TArray1I{0}));  // 3-4-5: exactly on the edge
  points.Sizes[0] = 4.999;
  // Just outside the radius of 5, so nothing is picked.
  EXPECT_EQ(PickAt(67, 60, 67, 60), TArray1I{});
  points.Sizes = {40, 40};
  EXPECT_EQ(PickAt(80, 64, 80, 64), (TArray1I{0, 1}));  // in point order
}

TEST_F(PickTest, RectangleDirectionAndBorder) {
  Place({{0, 0, 0}, {0.25, -0.25, 0}, {0.5, 0.5, 0}}, 1);  // window (64,64), (80,80), (96,32); y from the top
  // The first pair is the end of the drag and the second its start; only a drag right and down
  // selects, and only points strictly inside.
  EXPECT_EQ(PickAt(90, 90, 60, 60), (TArray1I{0, 1}));
  EXPECT_EQ(PickAt(60, 60, 90, 90), TArray1I{});  // dragged up and left
  EXPECT_EQ(PickAt(60, 90, 90, 60), TArray1I{});  // dragged left
  EXPECT_EQ(PickAt(90, 90, 64, 60), (TArray1I{1}));  // point 0 lies on the left border
  EXPECT_EQ(PickAt(90, 80, 60, 60), (TArray1I{0}));  // point 1 lies on the bottom border
  EXPECT_EQ(PickAt(100, 100, 0, 0), (TArray1I{0, 1, 2}));
}

TEST_F(PickTest, OtherObjectsAndIndicesPickNothing) {
  Place({{0, 0, 0}}, 10);
  TVisLine lines;
  lines.Vertices = {{0, 0, 0}};
  view.AddObject(&lines);
  TArray1I got = {5};
  view.Objects.PickObject(64, 64, 64, 64, 1, got);
  EXPECT_TRUE(got.empty());
  got = {5};
  view.Objects.PickObject(64, 64, 64, 64, 7, got);
  EXPECT_TRUE(got.empty());
  view.Objects.PickObject(64, 64, 64, 64, -1, got);
  EXPECT_TRUE(got.empty());
}

TEST_F(PickTest, ManyPointsKeepOrder) {
  const int n = 20000;
  points.Points.resize(n);
  points.Sizes.assign(n, 2);
  // 200 columns with x from -1 to 0.99 and 100 rows; the first column falls on window x 0, hence n
  // - 100.
  for (int i = 0; i < n; ++i) points.Points[i] = {(i % 200) / 100.0 - 1, (i / 200) / 100.0 - 0.5, 0};
  TArray1I got;
  // Window (0, 0) to (128, 128) covers the whole area; the result comes in ascending point order.
  view.Objects.PickObject(128, 128, 0, 0, 0, got);
  // Strictly inside the window: x > 0 and y < 128 exclude the first column only.
  EXPECT_EQ(got.size(), static_cast<std::size_t>(n - 100));
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
}

TEST(VisMapTest, AddObjectAndRender) {
  TVisMap view;
  // A null object is refused with -1; other objects get their index in the list.
  EXPECT_EQ(view.AddObject(nullptr), -1);
  TVisPoint p;
  TVisGeom g;
  EXPECT_EQ(view.AddObject(&p), 0);
  EXPECT_EQ(view.AddObject(&g), 1);
  EXPECT_EQ(p.Owner, &view.Objects);
  EXPECT_EQ(g.View(), &view);
  EXPECT_EQ(view.Objects.GetItem(1), &g);

  view.Render();  // no window: nothing happens
  FakeHost host;
  view.Attach(&host);
  const auto rev = p.Revision();
  // With a host attached each Render asks for one render and raises the object's revision.
  view.Render();
  view.Render();
  EXPECT_EQ(host.requests, 2);
  EXPECT_GT(p.Revision(), rev);
  FakeHost other;
  view.Detach(&other);  // not the attached one
  EXPECT_EQ(view.Host(), &host);
  view.Detach(&host);
  view.Render();
  EXPECT_EQ(host.requests, 2);

  view.Objects.Clear();
  EXPECT_EQ(view.Objects.Count(), 0);
}

TEST(VisMapTest, DefaultsAndBackColor) {
  TVisMap view;
  EXPECT_EQ(view.Distance, 0);
  EXPECT_EQ(view.Orthogonal, 0);
  EXPECT_EQ(view.Tool, 0);
  EXPECT_EQ(view.PickIndex, 0);
  EXPECT_EQ(view.BackColor, 0u);
  view.SetBackColor(MakeColor(255, 128, 0));
  EXPECT_EQ(view.BackColor, MakeColor(255, 128, 0));
  // Colour bytes are divided by 256: 255 / 256 and 128 / 256 = 0.5, red first.
  const auto rgb = view.BackColorRGB();
  EXPECT_DOUBLE_EQ(rgb[0], 255.0 / 256);
  EXPECT_DOUBLE_EQ(rgb[1], 0.5);
  EXPECT_DOUBLE_EQ(rgb[2], 0);
}

TEST(VisMapTest, AxisSegments) {
  // Index 0, 1 or 2 picks the x, y or z axis; the checked points include the ends at -1.3 and 1.3
  // and points at 1.2 set 0.03 off the axis.
  const auto& x = AxisSegments(0);
  EXPECT_EQ(x[0], (std::array<double, 3>{-1.3, 0, 0}));
  EXPECT_EQ(x[5], (std::array<double, 3>{1.2, -0.03, 0}));
  const auto& y = AxisSegments(1);
  EXPECT_EQ(y[3], (std::array<double, 3>{0.03, 1.2, 0}));
  const auto& z = AxisSegments(2);
  EXPECT_EQ(z[1], (std::array<double, 3>{0, 0, 1.3}));
  EXPECT_EQ(z[5], (std::array<double, 3>{-0.03, 0, 1.2}));
}

TEST(VisMapTest, ViewAndObjectsMayGoInEitherOrder) {
  FakeHost host;
  struct Watch : FakeHost {
    TVisMap* gone = nullptr;
    void ViewDestroyed(TVisMap* v) override { gone = v; }
  } watch;
  auto points = std::make_unique<TVisPoint>();
  TVisLine lines;
  TVisMap* address = nullptr;
  {
    TVisMap view;
    address = &view;
    view.Attach(&watch);
    view.AddObject(points.get());
    view.AddObject(&lines);
    points.reset();  // an object goes first: it leaves the list
    EXPECT_EQ(view.Objects.Count(), 1);
    EXPECT_EQ(view.Objects.GetItem(0), &lines);
  }
  // The view reports its own address to the host when it is destroyed, and clears the owner of the
  // objects it still holds.
  EXPECT_EQ(watch.gone, address);
  EXPECT_EQ(lines.Owner, nullptr);  // the view went first
  lines.SetSmooth(true);            // and no longer reaches it
}
