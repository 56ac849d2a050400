// The mouse tools of a map view: camera changes of rotate, shift and scale
// drags as tables of cases (expected values from
// tests/core/reference/mousetools_reference.py), the picks of the select
// tool and the hover, and the order of the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/scene/scene.h"
#include "core/scene/vismap.h"

using namespace tessavo;

namespace {

constexpr double kUnitDistance = -11.428571428571429;

// The map window as the tools see it: rotation track bars over -180..180 and
// a zoom track bar over 20..500 that write back into the view only when their
// position changes; the zoom bar then sets the distance and draws.
struct TrackBarHost : TVisHost {
  TVisMap* view = nullptr;
  int hor = 0, vert = 0, zoom = kDefaultZoomPosition;
  int renders = 0;
  std::vector<std::string> log;
  std::vector<std::array<int, 4>> bands;

  void RequestRender() override {
    ++renders;
    log.push_back("render");
  }
  void ShowBand(int x0, int y0, int x1, int y1) override { bands.push_back({x0, y0, x1, y1}); }
  static bool Move(int& bar, int value, int low, int high) {
    const int v = std::clamp(value, low, high);
    if (v == bar) return false;
    bar = v;
    return true;
  }
  void ShowRotation(int rotZ, int rotX) override {
    log.push_back("bars");
    if (Move(hor, rotZ, -180, 180)) view->RotZ = hor;
    if (Move(vert, rotX, -180, 180)) view->RotX = vert;
  }
  bool ShowZoom(int position) override {
    log.push_back("zoom " + std::to_string(position));
    if (!Move(zoom, position, kMinZoomPosition, kMaxZoomPosition)) return false;
    view->Distance = DistanceFromZoom(zoom);
    view->Render();
    return true;
  }
};

struct Drag {
  int x, y;
};

// Presses at the first point, moves through the others and releases at the
// last one.
void DragThrough(TVisMap& v, TMouseButton b, const std::vector<Drag>& path) {
  v.MouseDown(b, path.front().x, path.front().y);
  for (std::size_t i = 1; i < path.size(); ++i) v.MouseMove(path[i].x, path[i].y);
  v.MouseUp(b, path.back().x, path.back().y);
}

}  // namespace

TEST(MouseToolsTest, RotateTable) {
  struct Case {
    int rotZ, rotX;
    std::vector<Drag> path;
    bool bars;  // with the map window's track bars
    int wantZ, wantX;
  };
  const Case cases[] = {
      {10, -20, {{50, 50}, {30, 80}}, true, -10, 10},
      {0, 0, {{0, 0}, {5, 0}, {5, 7}, {1, 4}}, true, 1, 4},
      // 183 turns into -183; the bar write-back limits it to -180.
      {178, 0, {{100, 100}, {105, 100}}, true, -180, 0},
      {178, 0, {{100, 100}, {105, 100}}, false, -183, 0},
      // 181 becomes -181, not -179.
      {0, 179, {{0, 0}, {0, 2}}, false, 0, -181},
      {0, 179, {{0, 0}, {0, 2}}, true, 0, -180},
      {-170, 170, {{0, 0}, {-20, 20}}, false, 190, -190},
  };
  for (const Case& c : cases) {
    TrackBarHost host;  // outlives the view, which tells it when it goes
    TVisMap v;
    v.Tool = kToolRotate;
    host.view = &v;
    host.hor = c.rotZ;
    host.vert = c.rotX;
    if (c.bars) v.Attach(&host);
    v.RotZ = c.rotZ;
    v.RotX = c.rotX;
    int rotates = 0;
    v.OnRotate = [&](TVisMap&) { ++rotates; };
    DragThrough(v, TMouseButton::Left, c.path);
    EXPECT_EQ(v.RotZ, c.wantZ) << c.rotZ << "," << c.rotX;
    EXPECT_EQ(v.RotX, c.wantX) << c.rotZ << "," << c.rotX;
    EXPECT_EQ(rotates, static_cast<int>(c.path.size()) - 1);
    EXPECT_EQ(v.Dragging, 0);
  }
}

TEST(MouseToolsTest, RotateTurnsMarkersAndDrawsAfterTheEvent) {
  TrackBarHost host;
  TVisMap v;
  v.Tool = kToolRotate;
  host.view = &v;
  v.Attach(&host);
  v.OnRotate = [&](TVisMap&) { host.log.push_back("rotate"); };
  v.MouseDown(TMouseButton::Left, 0, 0);
  v.MouseMove(90, 0);
  EXPECT_EQ(host.log, (std::vector<std::string>{"bars", "rotate", "render"}));
  EXPECT_NEAR(v.CosZ, 0, 1e-7);  // the markers face the turned camera
}

TEST(MouseToolsTest, ShiftTable) {
  struct Case {
    double panX, panY, distance;
    int height;
    std::vector<Drag> path;
    double wantX, wantY;
  };
  const Case cases[] = {
      {0, 0, -30, 200, {{10, 10}, {30, 0}}, 0.5250262513125656, 0.2625131256562828},
      {0.25, -0.5, DistanceFromZoom(470), 425, {{100, 100}, {115, 93}, {111, 96}}, 0.2603121551571947,
       -0.4962501253973838},
      {1, 2, -30, 200, {{10, 10}}, 1, 2},  // a press and release without motion
  };
  for (const Case& c : cases) {
    TVisMap v;
    v.Tool = kToolShift;
    v.Distance = c.distance;
    v.SetupView(0, 0, 300, c.height);
    v.PanX = c.panX;
    v.PanY = c.panY;
    DragThrough(v, TMouseButton::Left, c.path);
    EXPECT_DOUBLE_EQ(v.PanX, c.wantX);
    EXPECT_DOUBLE_EQ(v.PanY, c.wantY);
    EXPECT_EQ(v.Distance, c.distance);
  }
}

TEST(MouseToolsTest, ShiftInAViewWithoutHeightStaysFinite) {
  TVisMap v;
  v.Tool = kToolShift;
  v.Distance = -30;
  DragThrough(v, TMouseButton::Left, {{0, 0}, {1, 1}});
  EXPECT_TRUE(std::isfinite(v.PanX) && std::isfinite(v.PanY));
}

TEST(MouseToolsTest, ScaleTable) {
  struct Case {
    TMouseButton button;
    double distance;
    int width, height;
    Drag release;
    int startZoom;
    double wantPanX, wantPanY, wantDistance;
    int wantZoom;
    int wantRenders;  // by the bar's handler or, at a limit, by the tool
  };
  const Case cases[] = {
      // -1.2 gives -0.8, then -1; the bar goes to 500 and gives -1 again.
      {TMouseButton::Left, -1.2, 100, 100, {50, 50}, 476, 0, 0, -1, 500, 1},
      // -400 gives -533.33..., then -481; the bar goes to 20.
      {TMouseButton::Right, -400, 100, 100, {50, 50}, 44, 0, 0, -481, 20, 1},
      // A middle click only re-centres about the nearest-even centre (220, 212).
      {TMouseButton::Middle, -30, 439, 425, {0, 0}, 204, 2.7177829479709277, -2.6189544771356212, -30, 204, 1},
      // Two thirds of -30 is -20; the bar's nearest position 256 gives -20.0625.
      {TMouseButton::Left, -30, 400, 400, {300, 100}, 204, -1.312565628281414, -1.312565628281414, -20.0625,
       256, 1},
      // Released at the nearest limit: the bar stays at 500, the tool draws.
      {TMouseButton::Left, -1, 100, 100, {60, 50}, 500, -0.01750087504375219, 0, -1, 500, 1},
  };
  for (const Case& c : cases) {
    TrackBarHost host;
    TVisMap v;
    v.Tool = kToolScale;
    v.Distance = c.distance;
    v.SetupView(0, 0, c.width, c.height);
    host.view = &v;
    host.zoom = c.startZoom;
    v.Attach(&host);
    int changes = 0;
    v.OnViewChange = [&](TVisMap&) {
      ++changes;
      host.log.push_back("change");
    };
    v.MouseDown(c.button, c.release.x, c.release.y);
    v.MouseUp(c.button, c.release.x, c.release.y);
    EXPECT_DOUBLE_EQ(v.PanX, c.wantPanX) << c.distance;
    EXPECT_DOUBLE_EQ(v.PanY, c.wantPanY) << c.distance;
    EXPECT_DOUBLE_EQ(v.Distance, c.wantDistance) << c.distance;
    EXPECT_EQ(host.zoom, c.wantZoom) << c.distance;
    EXPECT_EQ(host.renders, c.wantRenders) << c.distance;
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(host.log.back(), "change");
    EXPECT_EQ(v.DownX, (c.width == 439 ? 220 : c.width / 2));
  }
}

TEST(MouseToolsTest, ScaleWithoutWindowKeepsTheToolsOwnLimits) {
  TVisMap v;
  v.Tool = kToolScale;
  v.Distance = -1.2;
  v.MouseDown(TMouseButton::Left, 0, 0);
  v.MouseUp(TMouseButton::Left, 0, 0);
  EXPECT_EQ(v.Distance, -1);
  v.Distance = -400;
  v.MouseUp(TMouseButton::Right, 0, 0);
  EXPECT_EQ(v.Distance, -481);
  v.Distance = -300;
  v.MouseUp(TMouseButton::Right, 0, 0);
  EXPECT_DOUBLE_EQ(v.Distance, -400);
}

TEST(MouseToolsTest, RubberBandOnlyWhenBothCoordinatesMove) {
  for (std::uint8_t tool : {kToolSelect, kToolScale}) {
    TrackBarHost host;
    TVisMap v;
    v.Tool = tool;
    host.view = &v;
    v.Attach(&host);
    v.MouseDown(TMouseButton::Left, 10, 10);
    v.MouseMove(20, 10);  // along the row of the last corner
    v.MouseMove(20, 30);
    v.MouseMove(20, 40);  // along its column
    v.MouseMove(25, 45);
    EXPECT_EQ(host.bands, (std::vector<std::array<int, 4>>{{10, 10, 20, 30}, {10, 10, 25, 45}}));
    EXPECT_EQ(v.BandX, 25);
    EXPECT_EQ(v.BandY, 45);
    EXPECT_EQ(v.MouseX, 25);
  }
}

namespace {

// Three records of 3 pixels' pick radius on a 128 x 128 view of [-1, 1]²:
// window positions (64, 64), (96, 32) and (32, 96), y downwards.
struct PickScene {
  TVisMap view;
  TVisPoint points;
  PickScene() {
    view.Orthogonal = 1;
    view.Distance = kUnitDistance;
    points.Points = {{0, 0, 0}, {0.5, 0.5, 0}, {-0.5, -0.5, 0}};
    points.Sizes = {3, 3, 3};
    view.AddObject(&points);
    view.SetupView(0, 0, 128, 128);
  }
};

}  // namespace

TEST(MouseToolsTest, SelectPicks) {
  struct Case {
    std::vector<Drag> path;
    TArray1I want;
  };
  const Case cases[] = {
      {{{50, 20}, {100, 70}}, {0, 1}},           // rectangle from upper left to lower right
      {{{50, 20}, {70, 40}, {100, 70}}, {0, 1}},  // the band's path does not matter
      {{{100, 70}, {50, 20}}, {}},               // from lower right to upper left: nothing
      {{{65, 63}}, {0}},                         // a click picks within the radius
      {{{34, 98}}, {2}},
      {{{80, 80}}, {}},
      {{{0, 0}, {128, 128}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    PickScene s;
    s.view.Tool = kToolSelect;
    std::vector<std::string> log;
    TArray1I got{-1};
    s.view.OnSelect = [&](const TArray1I& i) {
      got = i;
      log.push_back("select");
    };
    s.view.OnViewChange = [&](TVisMap&) { log.push_back("change"); };
    DragThrough(s.view, TMouseButton::Left, c.path);
    EXPECT_EQ(got, c.want) << c.path.front().x << "," << c.path.front().y;
    EXPECT_EQ(log, (std::vector<std::string>{"select", "change"}));
  }
}

TEST(MouseToolsTest, HoverPicksUnderTheCursorWhateverTheTool) {
  for (std::uint8_t tool : {kToolSelect, kToolRotate, kToolShift, kToolScale}) {
    PickScene s;
    s.view.Tool = tool;
    std::vector<TArray1I> hovers;
    s.view.OnHover = [&](const TArray1I& i) { hovers.push_back(i); };
    s.view.MouseMove(96, 32);
    s.view.MouseMove(10, 10);  // nothing under the cursor: an empty list
    s.view.MouseDown(TMouseButton::Left, 10, 10);
    s.view.MouseMove(64, 64);  // dragging: no hover
    s.view.MouseUp(TMouseButton::Left, 64, 64);
    EXPECT_EQ(hovers, (std::vector<TArray1I>{{1}, {}})) << int(tool);
  }
}

TEST(MouseToolsTest, HoverOverAViewWithoutObjectsReportsNothingUnderIt) {
  TVisMap view;
  view.SetupView(0, 0, 50, 50);
  std::vector<TArray1I> hovers;
  view.OnHover = [&](const TArray1I& i) { hovers.push_back(i); };
  view.MouseMove(25, 25);
  view.PickIndex = 3;  // beyond the list
  TVisPoint empty;
  view.AddObject(&empty);
  view.MouseMove(25, 25);
  view.PickIndex = 0;  // an object without points
  view.MouseMove(25, 25);
  EXPECT_EQ(hovers, (std::vector<TArray1I>{{}, {}, {}}));
}

TEST(MouseToolsTest, OtherToolValuesLeaveTheMouseInert) {
  PickScene s;
  s.view.Tool = 4;
  int events = 0;
  s.view.OnHover = [&](const TArray1I&) { ++events; };
  s.view.OnSelect = [&](const TArray1I&) { ++events; };
  s.view.OnViewChange = [&](TVisMap&) { ++events; };
  s.view.MouseMove(64, 64);
  DragThrough(s.view, TMouseButton::Left, {{0, 0}, {20, 20}, {40, 40}});
  EXPECT_EQ(events, 0);
  EXPECT_EQ(s.view.RotZ, 0);
  EXPECT_EQ(s.view.PanX, 0);
  EXPECT_EQ(s.view.Dragging, 0);
}

TEST(MouseToolsTest, RotateAndShiftReleaseFireViewChangeOnly) {
  for (std::uint8_t tool : {kToolRotate, kToolShift}) {
    PickScene s;
    s.view.Tool = tool;
    int changes = 0, selects = 0;
    s.view.OnViewChange = [&](TVisMap&) { ++changes; };
    s.view.OnSelect = [&](const TArray1I&) { ++selects; };
    DragThrough(s.view, TMouseButton::Left, {{0, 0}, {3, 4}});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(selects, 0);
  }
}
