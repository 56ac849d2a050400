/*
 * Tests the scalar colour scales, the conversions of packed colours into rows of fractions, and
 * the band routines. The band routines are BandValue lookup, SplitEdgeByBands,
 * SplitTriangleByBands and ColorBands, which rewrites a whole mesh into band polygons. Expected
 * colours are fixed numbers that show half-to-even rounding and the lack of clamping. The band
 * tests use SignedArea to check that split polygons keep the triangle's winding and add up to its
 * area.
 */
#include "core/scene/colorscales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace tessavo {
namespace {

// Integer channels, so the rounding of each scale shows exactly; the defaulted == lets EXPECT_EQ
// compare whole colours.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
// Lets gtest print a failing colour as its three channels.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Calls a scale that writes three channels through references for a parameter t.
template <class F>
Rgb Scale(F f, double t) {
  // A channel the scale leaves unwritten stays -999 and fails the comparison instead of passing by
  // accident.
  Rgb c{-999, -999, -999};
  f(c.r, c.g, c.b, t);
  return c;
}

TEST(ColorScales, RainbowPiecesAndHalfEvenRounding) {
  const struct {
    double t;
    Rgb c;
  } cases[] = {
      {0.0, {0, 0, 255}},     {0.125, {0, 128, 255}}, {0.25, {0, 255, 255}}, {0.3, {0, 255, 204}},
      {0.375, {0, 255, 128}}, {0.5, {0, 255, 0}},     {0.625, {128, 255, 0}}, {0.75, {255, 255, 0}},
      {0.875, {255, 128, 0}}, {1.0, {255, 0, 0}},     {-0.1, {0, -102, 255}}, {1.1, {255, -102, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(Scale(RainbowColor, c.t), c.c) << "T = " << c.t;
}

// Green-red runs from 255 to 10 over the first half. At 0.9 red is 10 + 0.8 * 245 = 206.
TEST(ColorScales, GreenRedAndBlackWhite) {
  EXPECT_EQ(Scale(GreenRedColor, 0.0), (Rgb{10, 255, 10}));
  EXPECT_EQ(Scale(GreenRedColor, 0.25), (Rgb{10, 132, 10}));  // 132.5 to the even 132
  EXPECT_EQ(Scale(GreenRedColor, 0.5), (Rgb{10, 10, 10}));
  EXPECT_EQ(Scale(GreenRedColor, 0.75), (Rgb{132, 10, 10}));
  EXPECT_EQ(Scale(GreenRedColor, 0.9), (Rgb{206, 10, 10}));
  EXPECT_EQ(Scale(GreenRedColor, 1.0), (Rgb{255, 10, 10}));

  EXPECT_EQ(Scale(BlackWhiteColor, 0.0), (Rgb{255, 255, 255}));
  EXPECT_EQ(Scale(BlackWhiteColor, 0.5), (Rgb{128, 128, 128}));  // 127.5 -> 128
  EXPECT_EQ(Scale(BlackWhiteColor, 1.0), (Rgb{0, 0, 0}));
  EXPECT_EQ(Scale(BlackWhiteColor, 2.0), (Rgb{-255, -255, -255}));  // not clamped
  // A NaN parameter is expected to give black, the same as t = 1.
  EXPECT_EQ(Scale(BlackWhiteColor, std::numeric_limits<double>::quiet_NaN()), (Rgb{0, 0, 0}));
}

// The four corners of the (u, v) square plus one inner point.
TEST(ColorScales, Bivariate) {
  const struct {
    double u, v;
    Rgb c;
  } cases[] = {
      {0, 0, {255, 128, 0}}, {1, 1, {0, 128, 200}}, {1, 0, {128, 0, 200}},
      {0, 1, {128, 255, 0}}, {0.5, 0.25, {159, 96, 100}},
  };
  for (const auto& c : cases) {
    Rgb got{};
    BivariateColor(got.r, got.g, got.b, c.u, c.v);
    EXPECT_EQ(got, c.c) << "U = " << c.u << ", V = " << c.v;
  }
}

// Only the first entry of each row is read, and each non-empty row comes back as three fractions
// of 255. The scale runs reversed from RainbowColor, so 0 is red and 1 is blue. The one-entry row
// grows to three entries, and the empty row stays empty.
TEST(ColorScales, RainbowColumnReversesAndUsesFractionsOf255) {
  TArray2D rows{{0.0, 7, 7}, {1.0, 7, 7}, {0.5, 7, 7}, {0.25}, {0.9, 0, 0}, {}};
  RainbowColumn(rows);
  const TArray2D expected{{1, 0, 0}, {0, 0, 1}, {0, 1, 2 / 255.0}, {254 / 255.0, 1, 0}, {0, 100 / 255.0, 1}, {}};
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), expected[i].size()) << i;
    for (std::size_t j = 0; j < rows[i].size(); ++j) EXPECT_DOUBLE_EQ(rows[i][j], expected[i][j]) << i << "," << j;
  }
}

// In these cases only the count and the third argument shape the result. The low byte becomes the
// first component, so 0xFF0000 gives (0, 0, 1). A negative count leaves no rows.
TEST(ColorRowConversions, ConstantRowsAreFractions) {
  TArray2D rows{{5, 5, 5}};
  ColorRows(3, 0x123456, 0xFF0000, rows);
  EXPECT_EQ(rows, (TArray2D{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
  ColorRows(2, 0, 0x0080FF, rows);
  EXPECT_EQ(rows, (TArray2D{{1, 128 / 255.0, 0}, {1, 128 / 255.0, 0}}));
  ColorRows(-1, 0, 0xFFFFFF, rows);
  EXPECT_TRUE(rows.empty());
}

// ColorsToRGB also puts the low byte first, but divides by 256. For example, 0x804020 gives (0x20,
// 0x40, 0x80) / 256.
TEST(ColorRowConversions, TableColoursDivideBy256AndSelectionOverrides) {
  TArray2D rows;
  ColorsToRGB({0x0000FF, 0x804020, 0xFFFFFF}, rows);
  EXPECT_EQ(rows, (TArray2D{{255 / 256.0, 0, 0}, {0x20 / 256.0, 0x40 / 256.0, 0x80 / 256.0},
                            {255 / 256.0, 255 / 256.0, 255 / 256.0}}));

  // Indices outside the rows are skipped; extra colours without an index too.
  SetRowColors(rows, {2, -1, 7, 0}, {0x000000, 0x00FF00, 0x00FF00, 0x010203, 0x00FF00});
  // Index 2 took black and index 0 took 0x010203, which is (3, 2, 1) / 256. Indices -1 and 7 were
  // skipped together with their colours, and the fifth colour had no index.
  EXPECT_EQ(rows, (TArray2D{{3 / 256.0, 2 / 256.0, 1 / 256.0}, {0x20 / 256.0, 0x40 / 256.0, 0x80 / 256.0}, {0, 0, 0}}));
}

// ---- colour bands ----

const TArray2D kTwoBands{{0, 0.5, 10}, {0.5, 1, 20}};

// The default five tones of a map: value b/4 rounded to 1/255 steps.
TArray2D FiveTones() {
  // 0.25 * 255 = 63.75 and 0.75 * 255 = 191.25 round to 64 and 191, and 127.5 rounds to the even
  // 128.
  return {{0, 0.2, 0, 0}, {0.2, 0.4, 64 / 255.0, 64 / 255.0}, {0.4, 0.6, 128 / 255.0, 128 / 255.0},
          {0.6, 0.8, 191 / 255.0, 191 / 255.0}, {0.8, 1.0, 1, 1}};
}

// 0.5 is the end of both bands but gives the first band's 10, so the second band is not expected
// to hold its own lower end. Values beyond either end take the nearest band, NaN gives the first
// band, an empty table gives 0, and a row with two entries throws.
TEST(ColorBandsTest, BandValueLastHoldingBandWinsAndEndsClamp) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double x, value;
  } cases[] = {{0.5, 10}, {0.7, 20}, {3, 20}, {-1, 10}, {0, 10}, {1, 20}, {0.25, 10}, {nan, 10}};
  for (const auto& c : cases) EXPECT_EQ(BandValue(kTwoBands, c.x), c.value) << c.x;
  // Overlapping bands: the later one wins.
  EXPECT_EQ(BandValue({{0, 1, 1}, {0.4, 0.6, 2}}, 0.5), 2);
  EXPECT_EQ(BandValue({}, 0.5), 0);
  EXPECT_THROW(BandValue({{0, 1}}, 0.5), TessavoError);
}

// The edge crosses a band boundary at value 0.2, at parameter 0.2, which is the point (0.2, 0.4).
// There it emits the point twice, first with the lower band's tone and index and then with the
// higher band's. The two ends are doubled as well.
TEST(ColorBandsTest, EdgeRisingFallingAndFlat) {
  const TArray2D tones = FiveTones();
  const double v1 = 64 / 255.0, v2 = 128 / 255.0, v3 = 191 / 255.0;
  TArray2D pts;
  SplitEdgeByBands({0, 0}, {1, 2}, tones, 0.0, 1.0, pts);
  const TArray2D rising{{0, 0, 0, 0},       {0, 0, 0, 0},       {0.2, 0.4, 0, 0},  {0.2, 0.4, v1, 1},
                        {0.4, 0.8, v1, 1},  {0.4, 0.8, v2, 2},  {0.6, 1.2, v2, 2}, {0.6, 1.2, v3, 3},
                        {0.8, 1.6, v3, 3},  {0.8, 1.6, 1, 4},   {1, 2, 1, 4},      {1, 2, 1, 4}};
  ASSERT_EQ(pts.size(), rising.size());
  for (std::size_t i = 0; i < pts.size(); ++i)
    for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(pts[i][j], rising[i][j], 1e-12) << i << "," << j;

  // Falling from 0.5 to 0.1 on a 1-D edge: bands in reverse order, hi before lo.
  SplitEdgeByBands({0}, {4}, tones, 0.5, 0.1, pts);
  const TArray2D falling{{0, v2, 2}, {1, v2, 2}, {1, v1, 1}, {3, v1, 1}, {3, 0, 0}, {4, 0, 0}};
  ASSERT_EQ(pts.size(), falling.size());
  for (std::size_t i = 0; i < pts.size(); ++i)
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(pts[i][j], falling[i][j], 1e-12) << i << "," << j;

  // With equal values nothing is crossed, so only the two ends come back, both tagged with band
  // 1's tone and index.
  SplitEdgeByBands({0, 0, 0}, {1, 1, 1}, tones, 0.3, 0.3, pts);
  EXPECT_EQ(pts, (TArray2D{{0, 0, 0, v1, 1}, {1, 1, 1, v1, 1}}));
}

// Shoelace sum; positive when the points wind counter-clockwise.
double SignedArea(const TArray2D& poly) {
  double a = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const TArray1D& p = poly[i];
    const TArray1D& q = poly[(i + 1) % poly.size()];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a / 2;
}

// All three values fall in band 2, which spans 0.4 to 0.6. Each edge then contributes its start
// and end, so every corner appears twice in a row.
TEST(ColorBandsTest, TriangleInsideOneBandIsOneSixPointPolygon) {
  TArray3D polys;
  TArray1D values;
  SplitTriangleByBands({0, 0}, {1, 0}, {0, 1}, polys, values, FiveTones(), 0.45, 0.5, 0.55);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(values, (TArray1D{128 / 255.0}));
  const double v = 128 / 255.0;
  EXPECT_EQ(polys[0], (TArray2D{{0, 0, v}, {1, 0, v}, {1, 0, v}, {0, 1, v}, {0, 1, v}, {0, 0, v}}));
}

TEST(ColorBandsTest, BandsWithEqualValuesStaySeparatePolygons) {
  // Bands 0 and 2 share a value; each must keep its own polygon.
  const TArray2D bands{{0, 0.3, 0.5}, {0.3, 0.6, 1}, {0.6, 1, 0.5}};
  TArray3D polys;
  TArray1D values;
  // Values 0.1, 0.9 and 0.5 reach all three bands. Each polygon must keep the counter-clockwise
  // winding, and together they must cover the triangle's area of 0.5.
  SplitTriangleByBands({0, 0}, {1, 0}, {0, 1}, polys, values, bands, 0.1, 0.9, 0.5);
  ASSERT_EQ(polys.size(), 3u);
  EXPECT_EQ(values, (TArray1D{0.5, 1, 0.5}));
  double total = 0;
  for (const TArray2D& p : polys) {
    EXPECT_GT(SignedArea(p), 0);
    total += SignedArea(p);
  }
  EXPECT_NEAR(total, 0.5, 1e-12);
}

// Values from -0.3 to 1.3 reach past both ends of the tones. The small negative tolerance lets
// near-zero slivers pass.
TEST(ColorBandsTest, RandomTrianglesBandAreasAddUpToTheTriangle) {
  std::mt19937_64 gen(20261212);
  std::uniform_real_distribution<double> coord(-2, 2), value(-0.3, 1.3);
  const TArray2D tones = FiveTones();
  for (int trial = 0; trial < 500; ++trial) {
    const TArray1D a{coord(gen), coord(gen)}, b{coord(gen), coord(gen)}, c{coord(gen), coord(gen)};
    const double area = SignedArea({a, b, c});
    TArray3D polys;
    TArray1D values;
    SplitTriangleByBands(a, b, c, polys, values, tones, value(gen), value(gen), value(gen));
    ASSERT_EQ(polys.size(), values.size());
    double total = 0;
    for (std::size_t p = 0; p < polys.size(); ++p) {
      const double s = SignedArea(polys[p]);
      EXPECT_GE(s * area, -1e-12) << "polygon winds against its triangle";
      total += s;
      // Every point of a polygon carries that polygon's band value in its third column.
      for (const TArray1D& pt : polys[p]) EXPECT_EQ(pt[2], values[p]);
    }
    EXPECT_NEAR(total, area, 1e-9 * (1 + std::fabs(area))) << "trial " << trial;
  }
}

// ColorBands replaces the triangles by index lists of band polygons, the vertices by their new
// points, and the values by rows repeating each polygon's band value three times. Only the first
// value column counts here; the other columns hold 9.
TEST(ColorBandsTest, ColorBandsReplacesTheMeshByReversedBandPolygons) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> u(0, 1);
  // A fan of many triangles sharing vertex 0, so the work spreads over blocks.
  TArray2D vertices{{0, 0, 0.25}};
  TArray2D values{{0.5, 0, 0}};
  TArray2I triangles;
  const int n = 3000;
  for (int i = 0; i <= n; ++i) {
    const double ang = 2 * std::numbers::pi * i / (n + 1);
    vertices.push_back({std::cos(ang), std::sin(ang), 0.25});
    values.push_back({u(gen), 9, 9});
  }
  double area = 0;
  for (int i = 1; i <= n; ++i) {
    triangles.push_back({0, i, i + 1});
    // The fan's summed area is that of the 3001-sided polygon on the unit circle.
    area += SignedArea({vertices[0], vertices[static_cast<std::size_t>(i)], vertices[static_cast<std::size_t>(i + 1)]});
  }
  const TArray2D tones = FiveTones();
  // The first triangle's polygons, as the per-triangle routine gives them.
  TArray3D firstPolys;
  TArray1D firstValues;
  SplitTriangleByBands(vertices[0], vertices[1], vertices[2], firstPolys, firstValues, tones, values[0][0],
                       values[1][0], values[2][0]);

  ColorBands(triangles, vertices, values, tones);
  ASSERT_EQ(vertices.size(), values.size());
  double total = 0;
  std::size_t seen = 0;
  for (const TArray1I& list : triangles) {
    TArray2D poly;
    for (std::int32_t v : list) {
      ASSERT_GE(v, 0);
      ASSERT_LT(static_cast<std::size_t>(v), vertices.size());
      poly.push_back(vertices[static_cast<std::size_t>(v)]);
      EXPECT_EQ(vertices[static_cast<std::size_t>(v)][2], 0.25);
      EXPECT_EQ(values[static_cast<std::size_t>(v)][0], values[static_cast<std::size_t>(list[0])][0]);
    }
    // Points are new and consecutive, named last first.
    for (std::size_t j = 0; j < list.size(); ++j)
      EXPECT_EQ(list[j], static_cast<std::int32_t>(seen + list.size() - 1 - j));
    seen += list.size();
    total += SignedArea(poly);
  }
  EXPECT_EQ(seen, vertices.size());
  EXPECT_NEAR(total, -area, 1e-9);  // reversed lists wind the other way

  // The leading polygons are those of the first triangle, reversed.
  for (std::size_t p = 0; p < firstPolys.size(); ++p) {
    const TArray1I& list = triangles[p];
    ASSERT_EQ(list.size(), firstPolys[p].size());
    for (std::size_t j = 0; j < list.size(); ++j) {
      const TArray1D& want = firstPolys[p][list.size() - 1 - j];
      const TArray1D& got = vertices[static_cast<std::size_t>(list[j])];
      EXPECT_EQ(got, (TArray1D{want[0], want[1], want[2]}));
      EXPECT_EQ(values[static_cast<std::size_t>(list[j])], (TArray1D{firstValues[p], firstValues[p], firstValues[p]}));
    }
  }
}

// Vertex index 5 of a three-vertex mesh throws, and all three arrays keep their contents. A band
// row of two entries also throws, and an empty band table changes nothing.
TEST(ColorBandsTest, ColorBandsRefusesBadMeshesAndKeepsThem) {
  TArray2I triangles{{0, 1, 5}};
  TArray2D vertices{{0, 0}, {1, 0}, {0, 1}};
  TArray2D values{{0.1}, {0.5}, {0.9}};
  const TArray2I t0 = triangles;
  const TArray2D v0 = vertices, c0 = values;
  EXPECT_THROW(ColorBands(triangles, vertices, values, FiveTones()), TessavoError);
  EXPECT_EQ(triangles, t0);
  EXPECT_EQ(vertices, v0);
  EXPECT_EQ(values, c0);
  triangles = {{0, 1, 2}};
  EXPECT_THROW(ColorBands(triangles, vertices, values, {{0, 1}}), TessavoError);
  ColorBands(triangles, vertices, values, {});  // no bands: unchanged
  EXPECT_EQ(triangles, (TArray2I{{0, 1, 2}}));
}

}  // namespace
}  // namespace tessavo
