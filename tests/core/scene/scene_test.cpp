/*
 * Tests scene objects and their drawing support: draw dispatch to a renderer, smoothing flags
 * passed to the owning view, added spheres and cylinders with their colours and placement, point
 * marker vertex batches, line and polygon index batches, drawn digests, and BMP decoding with the
 * texture folder registry. PointScene builds one view holding one point object, Recorder logs the
 * order of draw calls, and Le and MakeBmp build little-endian BMP bytes in memory, so decoding
 * needs no fixture files. The thread count and the texture registry are global, so the tests that
 * change them set them back before they finish.
 */
#include "core/scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

#include "core/numerics/parallel.h"
#include "core/scene/vismap.h"

using namespace tessavo;

namespace {

// A point object of one view with n points at the origin, shape s, size 1.
struct PointScene {
  // Declared before points, so points is destroyed first; vismap_test shows that either order of
  // destruction works.
  TVisMap view;
  TVisPoint points;
  // The object is added to the view before its arrays are filled, because marker batches read the
  // marker tables of the owning view and stay empty for a point outside any view.
  explicit PointScene(int n, int shape = 0) {
    view.AddObject(&points);
    points.Points.assign(n, {0, 0, 0});
    points.Shapes.assign(n, shape);
    points.Sizes.assign(n, 1);
    points.DrawSizes.assign(n, 1);
    points.FillColors.assign(n, {1, 0, 0});
    points.EdgeColors.assign(n, {0, 0, 1});
    // Row 0 holds the fill flags and row 1 the outline flags; only the value 1 draws, as
    // OnlyFlagOneDraws shows.
    points.Flags = {TArray1I(n, 1), TArray1I(n, 1)};
  }
  // Marker lists of all points.
  TVertexBatch fill, edge;
  // Rebuilds both batches over every point, so tests that call Fill can read the outline batch in
  // edge afterwards without calling Edge.
  std::size_t Fill() {
    points.MarkerBatches(0, points.Count(), fill, edge);
    return fill.VertexCount();
  }
  std::size_t Edge() {
    points.MarkerBatches(0, points.Count(), fill, edge);
    return edge.VertexCount();
  }
};

// Each draw call appends one letter, so the order of dispatch can be compared as a single string.
struct Recorder : TSceneRenderer {
  std::string calls;
  void DrawPoints(const TVisPoint&) override { calls += "P"; }
  void DrawLines(const TVisLine&) override { calls += "L"; }
  void DrawPolygons(const TVisPol&) override { calls += "G"; }
  void DrawSolids(const TVisGeom&) override { calls += "S"; }
};

// Writes the low bytes of v with the least significant byte first; for example, Le(258, 2) gives
// the bytes 2 and 1.
std::string Le(std::uint32_t v, int bytes) {
  std::string s;
  for (int k = 0; k < bytes; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
  return s;
}

// An uncompressed BMP with the given rows (bottom row first unless topDown),
// each row already holding its pixel bytes; rows are padded here.
std::string MakeBmp(int w, const std::vector<std::string>& rows, int bpp, const std::string& palette = {},
                    bool topDown = false) {
  std::string pixels;
  // Each row is rounded up to a whole number of 4-byte words; for example, w = 3 at 24 bits gives
  // (72 + 31) / 32 * 4 = 12 bytes, so 3 padding bytes per row.
  const std::size_t stride = (static_cast<std::size_t>(w) * bpp + 31) / 32 * 4;
  for (const std::string& r : rows) pixels += r + std::string(stride - r.size(), '\0');
  // Pixel data follow the 14-byte file header, the 40-byte info header and the palette.
  const std::uint32_t dataAt = 54 + static_cast<std::uint32_t>(palette.size());
  const int h = static_cast<int>(rows.size());
  std::string s = "BM" + Le(dataAt + pixels.size(), 4) + Le(0, 4) + Le(dataAt, 4);
  // A negative height marks top-down rows; the cast to uint32 keeps the two's-complement bits that
  // the reader sees as negative.
  s += Le(40, 4) + Le(w, 4) + Le(static_cast<std::uint32_t>(topDown ? -h : h), 4) + Le(1, 2) + Le(bpp, 2);
  // No compression, the pixel byte count, two resolution fields, and the palette entry count (four
  // bytes per entry).
  s += Le(0, 4) + Le(pixels.size(), 4) + Le(2835, 4) + Le(2835, 4) + Le(palette.size() / 4, 4) + Le(0, 4);
  return s + palette + pixels;
}

}  // namespace

TEST(SceneObjectTest, ConstructionDefaults) {
  TVisPoint p;
  EXPECT_EQ(p.Visible, 0);
  EXPECT_EQ(p.Owner, nullptr);
  TVisLine l;
  EXPECT_EQ(l.Smooth, 0);
  TVisGeom g;
  EXPECT_TRUE(g.Items.empty());
}

// Calls go through base pointers in the order solid, point, polygon, line, and each object reaches
// its own renderer method.
TEST(SceneObjectTest, DrawDispatchesByKind) {
  TVisPoint p;
  TVisLine l;
  TVisPol g;
  TVisGeom s;
  Recorder r;
  const TVisObject* all[] = {&s, &p, &g, &l};
  for (const TVisObject* o : all) o->Draw(r);
  EXPECT_EQ(r.calls, "SPGL");
}

// Lines drive the view's LineSmooth and polygons its SmoothShading; an object outside a view only
// stores its own flag.
TEST(SceneObjectTest, SmoothFlagsReachTheView) {
  TVisMap view;
  TVisLine lines;
  TVisPol polys;
  EXPECT_FALSE(view.LineSmooth);
  EXPECT_TRUE(view.SmoothShading);
  lines.SetSmooth(true);  // not yet in a view: only the flag
  EXPECT_EQ(lines.Smooth, 1);
  view.AddObject(&lines);
  view.AddObject(&polys);
  lines.SetSmooth(true);
  polys.SetSmooth(false);
  EXPECT_TRUE(view.LineSmooth);
  EXPECT_FALSE(view.SmoothShading);
  EXPECT_EQ(polys.Smooth, 0);
  polys.SetSmooth(true);
  EXPECT_TRUE(view.SmoothShading);
  EXPECT_EQ(polys.Smooth, 1);
}

TEST(AddObjectTest, Sphere) {
  // Geometry keeps the centre exactly as given, all four values, in row 0 and the radius in row 1.
  TAddObjectSphere s("ball", {1, 2, 3, 4}, 0.5, 0x123456);
  EXPECT_EQ(s.Kind, 0);
  EXPECT_EQ(s.Geometry, (TArray2D{{1, 2, 3, 4}, {0.5}}));
  EXPECT_EQ(s.Color, 0x123456u);
  EXPECT_EQ(s.Visible, 1);
  EXPECT_EQ(s.Name, "ball");
  EXPECT_EQ(s.Radius, 0.5);
  EXPECT_EQ(s.TextureIndex, -1);
  EXPECT_TRUE(s.Center.empty());
}

TEST(AddObjectTest, DrawnColourComponents) {
  // Spheres divide each colour byte by 256, cylinders by 255.
  const TAddObjectSphere white("w", {0, 0, 0}, 1, MakeColor(255, 255, 255));
  const TAddObjectCylinder rod("r", {0, 0, 0}, {1, 0, 0}, 1, 1, MakeColor(255, 255, 255));
  // For example, 128 / 256 = 0.5 and 64 / 256 = 0.25 for the sphere, but 51 / 255 = 0.2 for the
  // cylinder below.
  const TAddObjectSphere mixed("m", {0, 0, 0}, 1, MakeColor(128, 64, 0));
  const TAddObjectCylinder mixedRod("n", {0, 0, 0}, {1, 0, 0}, 1, 1, MakeColor(51, 0, 255));
  EXPECT_EQ(SolidColor(white), (std::array<double, 3>{255.0 / 256, 255.0 / 256, 255.0 / 256}));
  EXPECT_EQ(SolidColor(rod), (std::array<double, 3>{1.0, 1.0, 1.0}));
  EXPECT_EQ(SolidColor(mixed), (std::array<double, 3>{0.5, 0.25, 0.0}));
  EXPECT_EQ(SolidColor(mixedRod), (std::array<double, 3>{0.2, 0.0, 1.0}));
}

TEST(AddObjectTest, CylinderCopiesBWithTheLengthOfA) {
  // The second end is resized to the length of the first: {4, 5} gains a 0, and {4, 5, 6, 7} is
  // cut to {4, 5}.
  TAddObjectCylinder c("rod", {1, 2, 3}, {4, 5}, 0.1, 0.2, clRed);
  EXPECT_EQ(c.Kind, 1);
  EXPECT_EQ(c.Geometry, (TArray2D{{1, 2, 3}, {4, 5, 0}, {0.1}, {0.2}}));
  EXPECT_EQ(c.Radius1, 0.1);
  EXPECT_EQ(c.Radius2, 0.2);
  EXPECT_EQ(c.Visible, 1);
  EXPECT_EQ(c.TextureIndex, -1);
  TAddObjectCylinder d("rod", {1, 2}, {4, 5, 6, 7}, 1, 1, clRed);
  EXPECT_EQ(d.Geometry[1], (TArray1D{4, 5}));
}

TEST(AddObjectTest, CylinderPlacement) {
  struct Case {
    TArray1D a, b;
    bool valid;
    double length, angle, ax, ay;
  };
  // For a = (1, 1, 1) and b = (2, 3, 3) the difference is (1, 2, 2), so the length is 3, the axis
  // is (-dy, dx) / length = (-2/3, 1/3) and the angle is acos(2/3) in degrees; the cases along z
  // instead use the x axis (1, 0).
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, true, 1, 0, 1, 0},                    // along +z: no turn
      {{0, 0, 0}, {0, 0, -2}, true, 2, 180.000003070469, 1, 0},    // along -z: half round about x
      {{0, 0, 0}, {1, 0, 0}, true, 1, 90.0000015352345, 0, 1},
      {{1, 1, 1}, {2, 3, 3}, true, 3, 48.18968592624883, -0.6666666666666666, 0.3333333333333333},
      {{1, 1, 1}, {1, 1, 1}, false, 0, 0, 0, 0},                   // ends coincide
      {{0, 0, 0}, {0, NAN, 1}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TCylinderPlacement p = PlaceCylinder(c.a, c.b);
    EXPECT_EQ(p.Valid, c.valid);
    // Invalid placements are checked only through Valid; their other fields are not compared.
    if (!c.valid) continue;
    EXPECT_NEAR(p.Length, c.length, 1e-12);
    EXPECT_NEAR(p.Angle, c.angle, 1e-9);
    EXPECT_NEAR(p.AxisX, c.ax, 1e-12);
    EXPECT_NEAR(p.AxisY, c.ay, 1e-12);
  }
  // A missing component counts as no difference in that coordinate.
  TArray1D b = {0, 0, 1};
  // With a = (5, 0, 0), the missing x of b drops the x difference of 5, leaving only the z
  // difference of 1.
  SetMissing(b[0]);
  EXPECT_NEAR(PlaceCylinder({5, 0, 0}, b).Length, 1, 1e-15);
}

TEST(PointBatchTest, EmptyFlagsDrawNothing) {
  PointScene s(3);
  // Without any flag rows no point counts as flagged, so both batches stay empty.
  s.points.Flags.clear();
  EXPECT_EQ(s.Fill(), 0u);
  EXPECT_EQ(s.Edge(), 0u);
}

TEST(PointBatchTest, OnlyFlagOneDraws) {
  PointScene s(3, 1);  // triangles
  // Point 0 is filled only; points 1 and 2 are outlined only, and the flag value 2 draws neither.
  s.points.Flags = {{1, 2, 0}, {2, 1, 1}};
  // One filled triangle; two outlines of three line pairs.
  EXPECT_EQ(s.Fill(), 3u);
  EXPECT_EQ(s.Edge(), 12u);
}

TEST(PointBatchTest, VerticesAreScaledTurnedMarkersAtThePoint) {
  PointScene s(2, 0);
  s.points.Points[1] = {1, 2, 3};
  s.points.DrawSizes[1] = 10;
  s.points.FillColors[1] = {0.25, 300, -1};  // out of range colours are clamped
  // Point 1 gets indices 6 to 11 of the fill batch, after the six vertices of point 0.
  s.Fill();
  const TVertexBatch& fill = s.fill;
  ASSERT_EQ(fill.VertexCount(), 12u);  // two squares of two triangles
  const auto& m = s.view.Markers[0];
  // Corner order of a square's two fan triangles: (0, 1, 2) and (0, 2, 3); each vertex is the
  // marker corner times the drawn size plus the point, e.g. corner x * 10 + 1.
  const std::size_t fan[6] = {0, 1, 2, 0, 2, 3};
  for (int k = 0; k < 6; ++k) {
    for (int c = 0; c < 3; ++c)
      EXPECT_FLOAT_EQ(fill.Coords[3 * (6 + k) + c], static_cast<float>(m[fan[k]][c] * 10 + s.points.Points[1][c]));
    EXPECT_FLOAT_EQ(fill.Colors[3 * (6 + k)], 0.25f);
    EXPECT_FLOAT_EQ(fill.Colors[3 * (6 + k) + 1], 1.0f);
    EXPECT_FLOAT_EQ(fill.Colors[3 * (6 + k) + 2], 0.0f);
  }
  const TVertexBatch& edge = s.edge;
  // Two squares of four corner pairs each: 2 * 4 * 2 = 16 vertices.
  ASSERT_EQ(edge.VertexCount(), 16u);
  EXPECT_FLOAT_EQ(edge.Coords[2], 0.001f);  // the outline lies nearer the viewer
  // The loop closes: the last pair ends at the first corner.
  EXPECT_FLOAT_EQ(edge.Coords[3 * 7], edge.Coords[0]);
  EXPECT_FLOAT_EQ(edge.Coords[3 * 7 + 1], edge.Coords[1]);
}

TEST(PointBatchTest, SlicesJoinToTheWhole) {
  PointScene s(50, 0);
  for (int i = 0; i < 50; ++i) {
    s.points.Points[i] = {i * 0.1, -i * 0.05, 0};
    s.points.Shapes[i] = i % 7;
    s.points.Flags[0][i] = i % 3 != 0;
    s.points.Flags[1][i] = i % 4 != 0;
  }
  s.view.RotX = 20;
  s.view.RotZ = -70;
  s.view.RotateMarkers();
  s.Fill();
  TVertexBatch fill, edge, part, partEdge;
  // Slices start at 0, 7, ..., 49; the last one asks for points 49 to 56, and its end is cut at
  // the count of 50.
  for (std::size_t b = 0; b < 50; b += 7) {
    s.points.MarkerBatches(b, b + 7, part, partEdge);
    fill.Coords.insert(fill.Coords.end(), part.Coords.begin(), part.Coords.end());
    fill.Colors.insert(fill.Colors.end(), part.Colors.begin(), part.Colors.end());
    edge.Coords.insert(edge.Coords.end(), partEdge.Coords.begin(), partEdge.Coords.end());
  }
  EXPECT_EQ(fill.Coords, s.fill.Coords);
  EXPECT_EQ(fill.Colors, s.fill.Colors);
  EXPECT_EQ(edge.Coords, s.edge.Coords);
  s.points.MarkerBatches(60, 70, part, partEdge);  // beyond the points
  EXPECT_EQ(part.VertexCount(), 0u);
  EXPECT_EQ(partEdge.VertexCount(), 0u);
}

TEST(PointBatchTest, BadEntriesAreSkippedSafely) {
  PointScene s(4, 0);
  // Shapes 7 and -1 fall outside the seven marker tables, point 2 has one coordinate and point 3
  // has no drawn size, so none of the four draws.
  s.points.Shapes[0] = 7;
  s.points.Shapes[1] = -1;
  s.points.Points[2] = {1};
  s.points.DrawSizes.resize(3);  // point 3 has no drawn size
  EXPECT_EQ(s.Fill(), 0u);
  s.points.Points = {{0, 0, 0}, {0, 0, 0}, {MissingValue(), 0, 0}, {0, 0, 0}};
  s.points.Shapes = {0, 0, 0, 0};
  // A missing coordinate, a NaN size and an infinite coordinate each drop their point, leaving
  // point 0 with its six vertices.
  s.points.DrawSizes = {1, NAN, 1, 1};
  s.points.Points[3][1] = INFINITY;
  EXPECT_EQ(s.Fill(), 6u);  // only point 0
  s.points.Points[0] = {1};
  EXPECT_EQ(s.Fill(), 0u);
  EXPECT_EQ(s.Edge(), 0u);
  TVisPoint loose;  // outside any view: nothing to draw with
  loose.Points = {{0, 0, 0}};
  loose.Flags = {{1}, {1}};
  TVertexBatch fill, edge;
  loose.MarkerBatches(0, 1, fill, edge);
  EXPECT_EQ(fill.VertexCount() + edge.VertexCount(), 0u);
}

TEST(MeshBatchTest, LinesBecomePairsAndPolygonsFans) {
  TVisMap view;
  TVisLine lines;
  TVisPol polys;
  view.AddObject(&lines);
  view.AddObject(&polys);
  const TArray2D vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2}};
  lines.Vertices = polys.Vertices = vertices;
  lines.Colors = polys.Colors = {{1, 0, 0}, {0, 255, 0}, {0, 0, 1}, {0.5, 0.5, 0.5}};
  lines.Vertices.push_back({MissingValue(), 0, 0});
  polys.Vertices.push_back({0, 0});
  // {0, 1, 2} gives the pairs 0-1 and 1-2; {3} has no pair; in {2, 9, 3, 0} only 3-0 avoids index
  // 9; in {0, 4, 1} both pairs touch vertex 4, whose coordinate is missing.
  lines.Lists = {{0, 1, 2}, {3}, {2, 9, 3, 0}, {0, 4, 1}};
  // {0, 1} has too few corners, {0, 1, 9} has an index beyond the vertices, and vertex 4 of {0, 1,
  // 4} has only two coordinates, so only the first polygon is drawn.
  polys.Lists = {{0, 1, 2, 3}, {0, 1}, {0, 1, 9}, {0, 1, 4}};
  const auto& lb = lines.Batch();
  EXPECT_EQ(lb.Indices, (std::vector<std::uint32_t>{0, 1, 1, 2, 3, 0}));
  // All five vertices are written, the bad ones included (5 * 3 = 15); index 11 is the z of vertex
  // 3 and colour 4 is the 255 of vertex 1 clamped to 1.
  EXPECT_EQ(lb.Coords.size(), 15u);
  EXPECT_FLOAT_EQ(lb.Coords[11], 2.0f);
  EXPECT_FLOAT_EQ(lb.Colors[4], 1.0f);
  const auto& pb = polys.Batch();
  // Fan triangles, each ending with the polygon's first corner (the corner
  // whose colour flat shading gives the whole polygon).
  EXPECT_EQ(pb.Indices, (std::vector<std::uint32_t>{1, 2, 0, 2, 3, 0}));
}

// The digest changes with everything the drawing of an object reads and
// with nothing else.
TEST(DrawnDigestTest, FollowsWhatIsDrawn) {
  struct Case {
    const char* what;
    std::function<void(PointScene&)> change;
    bool changes;
  };
  // The covered inputs are positions, shapes, drawn sizes, both colour arrays, both flag rows, the
  // lengths of rows, the point count, the order of points and the turned markers of the view; pick
  // sizes, the change counter and the camera distance are not covered.
  const Case cases[] = {
      {"nothing", [](PointScene&) {}, false},
      {"the pick radius", [](PointScene& s) { s.points.Sizes[2] = 9; }, false},
      {"the change counter", [](PointScene& s) { s.points.Changed(); }, false},
      {"the camera's distance", [](PointScene& s) { s.view.Distance = -7; }, false},
      {"a position", [](PointScene& s) { s.points.Points[1][2] = 1e-12; }, true},
      {"minus zero", [](PointScene& s) { s.points.Points[4][0] = -0.0; }, true},
      {"a shape", [](PointScene& s) { s.points.Shapes[0] = 6; }, true},
      {"a drawn size", [](PointScene& s) { s.points.DrawSizes[3] = 1.5; }, true},
      {"a fill colour", [](PointScene& s) { s.points.FillColors[2][1] = 0.5; }, true},
      {"an outline colour", [](PointScene& s) { s.points.EdgeColors[0][0] = 0.5; }, true},
      {"a fill flag", [](PointScene& s) { s.points.Flags[0][4] = 0; }, true},
      {"an outline flag", [](PointScene& s) { s.points.Flags[1][0] = 2; }, true},
      {"a row's length", [](PointScene& s) { s.points.FillColors[1].push_back(0); }, true},
      {"a point more", [](PointScene& s) {
         s.points.Points.push_back({0, 0, 0});
       }, true},
      {"rows of two swapped", [](PointScene& s) { std::swap(s.points.Points[0], s.points.Points[1]); }, true},
      {"the markers turned", [](PointScene& s) {
         s.view.RotZ = 30;
         s.view.RotateMarkers();
       }, true},
  };
  for (const Case& c : cases) {
    PointScene s(5, 0);
    for (int i = 0; i < 5; ++i) s.points.Points[i] = {0.1 * i, -0.2 * i, 0.3};
    const auto before = s.points.DrawnDigest();
    ASSERT_TRUE(before.has_value());
    c.change(s);
    // Each case starts from a fresh scene, so one change cannot affect the next.
    EXPECT_EQ(*s.points.DrawnDigest() != *before, c.changes) << c.what;
  }
  // Large arrays are digested in blocks over the cores: the same on one
  // thread, and a change in any block shows.
  PointScene big(20000, 2);
  for (int i = 0; i < 20000; ++i) big.points.Points[i] = {i * 1e-4, 0, -i * 1e-4};
  const auto all = big.points.DrawnDigest();
  // With 20000 points the digest must not depend on the thread count; the setting goes back to 0
  // before the other checks.
  SetHardwareThreads(1);
  EXPECT_EQ(big.points.DrawnDigest(), all);
  SetHardwareThreads(0);
  big.points.Points[19999][1] = 1;
  EXPECT_NE(big.points.DrawnDigest(), all);
  // For point objects the item count is the number of points.
  EXPECT_EQ(big.points.DrawnItems(), 20000u);
}

TEST(DrawnDigestTest, MeshesAndOtherObjects) {
  TVisLine lines;
  TVisPol polys;
  lines.Vertices = polys.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  lines.Colors = polys.Colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  lines.Lists = polys.Lists = {{0, 1, 2}};
  // The same arrays drawn as polylines and as polygons differ.
  EXPECT_NE(lines.DrawnDigest(), polys.DrawnDigest());
  const auto before = lines.DrawnDigest();
  lines.Styles = {1, 2, 3};  // kept for the scene builders, not drawn
  EXPECT_EQ(lines.DrawnDigest(), before);
  lines.Lists[0].push_back(0);
  EXPECT_NE(lines.DrawnDigest(), before);
  lines.Lists[0].pop_back();
  lines.Colors[2][2] = 0.9;
  EXPECT_NE(lines.DrawnDigest(), before);
  lines.Colors[2][2] = 1;
  lines.Vertices[1][0] = 2;
  EXPECT_NE(lines.DrawnDigest(), before);
  // For lines the count is the number of lists, here one.
  EXPECT_EQ(lines.DrawnItems(), 1u);
  // Solids (textures, lighting) cannot tell.
  TVisGeom solids;
  EXPECT_FALSE(solids.DrawnDigest().has_value());
  EXPECT_EQ(solids.DrawnItems(), 0u);
}

TEST(TextureTest, DecodesTrueColourWithPaddedRows) {
  // 3 x 2 pixels: rows of 9 bytes padded to 12. BMP stores blue, green, red.
  const std::string bottom = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);
  const std::string top = std::string("\x11\x12\x13\x14\x15\x16\x17\x18\x19", 9);
  for (bool topDown : {false, true}) {
    const std::vector<std::string> rows = topDown ? std::vector<std::string>{top, bottom}
                                                  : std::vector<std::string>{bottom, top};
    // Both row orders decode alike: Pixels hold the bottom row first, each pixel as red, green,
    // blue, and without the row padding.
    const TTexture t = DecodeBmp(MakeBmp(3, rows, 24, {}, topDown));
    EXPECT_EQ(t.Width, 3);
    EXPECT_EQ(t.Height, 2);
    const std::vector<std::uint8_t> want = {3, 2, 1, 6, 5, 4, 9, 8, 7, 0x13, 0x12, 0x11, 0x16, 0x15, 0x14, 0x19, 0x18, 0x17};
    EXPECT_EQ(t.Pixels, want) << topDown;
  }
}

TEST(TextureTest, DecodesPalettedPictures) {
  const std::string palette = std::string("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8);  // red, green
  const TTexture t = DecodeBmp(MakeBmp(3, {std::string("\xA0", 1)}, 1, palette));  // bits 1 0 1
  // Palette entry 1 for bits 1 and entry 0 for bit 0; the 8-bit picture below reads one byte per
  // pixel as a palette index.
  EXPECT_EQ(t.Pixels, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 0, 0, 255, 0}));
  const TTexture e = DecodeBmp(MakeBmp(2, {std::string("\x01\x00", 2)}, 8, palette));
  EXPECT_EQ(e.Pixels, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 0}));
}

TEST(TextureTest, DamagedPicturesAreRefused) {
  // Byte offsets of the header fields used below: width at 18, bits per pixel at 28 and
  // compression at 30.
  const std::string good = MakeBmp(3, {std::string(9, '\x10'), std::string(9, '\x20')}, 24);
  std::string cut = good.substr(0, good.size() - 1);
  std::string huge = good;
  huge.replace(18, 4, Le(1u << 30, 4));
  std::string zero = good;
  zero.replace(18, 4, Le(0, 4));
  std::string rle = good;
  rle.replace(30, 4, Le(1, 4));
  std::string pixelSize = good;
  pixelSize.replace(28, 2, Le(16, 2));
  // A cut file, a width of 2^30 or 0, compression 1, 16 bits per pixel, a bare signature and empty
  // input each throw.
  for (const std::string& bad : {cut, huge, zero, rle, pixelSize, std::string("BM"), std::string()})
    EXPECT_THROW(DecodeBmp(bad), TessavoError);
}

TEST(TextureTest, ListNumbersPicturesInNameOrder) {
  namespace fs = std::filesystem;
  // The process id keeps the folder apart from other runs of the tests at the same time.
  const fs::path dir = fs::temp_directory_path() / ("tessavo_tex_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  write("Text2.bmp", MakeBmp(2, {std::string(6, '\x02')}, 24));
  write("text1.BMP", MakeBmp(1, {std::string(3, '\x01')}, 24));
  write("Text3.bmp", "broken");
  write("Other.bmp", MakeBmp(1, {std::string(3, '\x09')}, 24));
  write("Text4.txt", "no picture");
  // text1.BMP gets 0 and Text2.bmp 1, though 'T' sorts before 't' in byte order; Other.bmp is a
  // valid picture but is not numbered, and Text4.txt is not numbered either.
  const TArray1S failed = LoadTextureFolder(dir.string());
  // Removed before any ASSERT, so a failing check does not leave the folder behind.
  fs::remove_all(dir);

  EXPECT_EQ(failed, (TArray1S{"Text3.bmp"}));
  ASSERT_EQ(TextureCount(), 3);
  ASSERT_NE(GetTextureBits(0), nullptr);
  EXPECT_EQ(GetTextureBits(0)->Width, 1);
  EXPECT_EQ(GetTextureBits(1)->Width, 2);
  EXPECT_EQ(GetTextureBits(2), nullptr);  // kept its number, but empty
  EXPECT_EQ(GetTextureBits(3), nullptr);
  EXPECT_EQ(GetTextureBits(-1), nullptr);

  const auto generation = TextureGeneration();
  // The second texture needs 5 * 5 * 3 = 75 bytes but has 2, so it keeps its number with no bits;
  // the first has 2 * 2 * 3 = 12.
  LoadTextures({TTexture{2, 2, std::vector<std::uint8_t>(12, 7)}, TTexture{5, 5, {1, 2}}});
  EXPECT_NE(TextureGeneration(), generation);
  EXPECT_EQ(TextureCount(), 2);
  EXPECT_NE(GetTextureBits(0), nullptr);
  EXPECT_EQ(GetTextureBits(1), nullptr);  // wrong pixel count
  // Empties the global registry so that later tests start with no textures.
  LoadTextures({});
}
