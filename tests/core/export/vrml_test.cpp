// The VRML export: the text line by line for the cases laid down for it
// (an empty view, the background, the axes, the sphere of a marker, the
// numbering of line and polygon objects, the index lists), what it does
// with colours outside 0..1, tiny spheres and bad index rows, its progress,
// the files (the text and its gzip stream, inflated by Python's gzip module
// to exactly the text) and its failures; and the test's own VRML reader.
#include "core/export/vrml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>

#include "core/comtypes.h"
#include "core/io/textio.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"
#include "../pyrun.h"
#include "../tempdir.h"
#include "../vrmlcheck.h"

namespace tessavo {
namespace {

// Not a number. It is used below as a colour channel, a coordinate and a marker size, and the
// export must cope with each.
const double kNan = std::numeric_limits<double>::quiet_NaN();
// The two lines every export opens with, each ending in CR LF. The blank after "utf8" is compared
// exactly.
const std::string kHead = "#VRML V2.0 utf8 \r\nViewpoint {position 0 0 6}\r\n";
// The background line of a view left at its default colour; both the fixture's view and a bare
// TVisMap give it.
const std::string kBlackBackground = "Background {skyColor 0.00 0.00 0.00}\r\n";
// This closes the fixed four-line head, so SplitLines puts the first scene line at index 4 in
// every test below.
const std::string kSecondViewpoint = "Viewpoint {position 0 6 0}\r\n";

// A view with the four scene objects of each of `layers` layers, in the
// order a map puts them (points, lines, polygons, solids), all invisible and
// empty; axes hidden.
struct Scene {
  // The view holds the objects by address only; the vectors below own them.
  TVisMap View;
  std::vector<std::unique_ptr<TVisPoint>> Points;
  std::vector<std::unique_ptr<TVisLine>> Lines;
  std::vector<std::unique_ptr<TVisPol>> Polygons;
  std::vector<std::unique_ptr<TVisGeom>> Solids;

  // Object l of a kind sits at place 4*l + k in the view's list, with k = 0 for points, 1 for
  // lines, 2 for polygons and 3 for solids. With the default four layers the line objects are at
  // 1, 5, 9 and 13.
  explicit Scene(int layers = 4) {
    for (int l = 0; l < layers; ++l) {
      Points.push_back(std::make_unique<TVisPoint>());
      Lines.push_back(std::make_unique<TVisLine>());
      Polygons.push_back(std::make_unique<TVisPol>());
      Solids.push_back(std::make_unique<TVisGeom>());
      View.AddObject(Points.back().get());
      View.AddObject(Lines.back().get());
      View.AddObject(Polygons.back().get());
      View.AddObject(Solids.back().get());
    }
  }
};

// One point object holding the given centres, drawn sizes and fills.
void SetPoints(TVisPoint& p, const TArray2D& at, const TArray1D& drawSizes, const TArray2D& fills) {
  p.Points = at;
  p.DrawSizes = drawSizes;
  // Sizes gets the same values as DrawSizes, so the sphere scale is the same whichever of the two
  // the export reads.
  p.Sizes = drawSizes;
  p.FillColors = fills;
  // Edge colours equal the fills, so a sphere's colour is the same whichever of the two the export
  // takes.
  p.EdgeColors = fills;
  // Each point gets shape 0 and a 1 in both flag rows; a test below changes the flags to show they
  // do not matter.
  p.Shapes.assign(at.size(), 0);
  p.Flags = {TArray1I(at.size(), 1), TArray1I(at.size(), 1)};
  // SetPoints makes the object visible, so a test that wants it hidden must reset Visible
  // afterwards.
  p.Visible = 1;
}

TEST(VrmlText, AnEmptyViewIsFourLines) {
  Scene s;
  // Objects with contents but invisible, and visible ones without contents.
  SetPoints(*s.Points[0], {{0, 0, 0}}, {1}, {{1, 1, 1}});
  // This undoes the Visible that SetPoints set: contents alone give no sphere.
  s.Points[0]->Visible = 0;
  // Vertices and a row, but Visible is left at the fixture's hidden default, so no line set
  // follows.
  s.Lines[1]->Vertices = {{0, 0, 0}, {1, 1, 1}};
  s.Lines[1]->Lists = {{0, 1}};
  // Visible but with no vertices or rows, so nothing is written for it.
  s.Polygons[2]->Visible = 1;
  s.Points[3]->Visible = 1;
  EXPECT_EQ(VrmlText(s.View), kHead + kBlackBackground + kSecondViewpoint);
  TVisMap bare;  // a view without any object
  EXPECT_EQ(VrmlText(bare), kHead + kBlackBackground + kSecondViewpoint);
}

TEST(VrmlText, BackgroundColoursAreBytesOver255) {
  const struct {
    TColor color;
    const char* line;
  } cases[] = {
      {clWhite, "Background {skyColor 1.00 1.00 1.00}"},
      {clBlack, "Background {skyColor 0.00 0.00 0.00}"},
      {MakeColor(128, 64, 1), "Background {skyColor 0.50 0.25 0.00}"},  // 0.502, 0.251, 0.004
      {MakeColor(0xF0, 0xF0, 0xF0), "Background {skyColor 0.94 0.94 0.94}"},
      {clRed, "Background {skyColor 1.00 0.00 0.00}"},
      {clBlue, "Background {skyColor 0.00 0.00 1.00}"},
  };
  for (const auto& c : cases) {
    TVisMap v;
    v.BackColor = c.color;
    const std::vector<std::string> lines = SplitLines(VrmlText(v));
    // Only the head: a bare view has no objects and no axes.
    ASSERT_EQ(lines.size(), 4u);
    // Index 2 is the background line of the head.
    EXPECT_EQ(lines[2], c.line);
  }
}

// Each shown axis is one IndexedLineSet of six points: a shaft from -1.3 to 1.3, and two arrowhead
// strokes from the tip at 1.3 back to 1.2, offset by plus and minus 0.03. The colour is per line
// (colorPerVertex FALSE), and colour byte 128 gives 0.50. Blanks are compared exactly: the Y shaft
// has two blanks before its last 0, and the Z strokes have none after the comma.
TEST(VrmlText, AxesWithTheirExactBlanksAndColours) {
  TVisMap v;
  v.ShowAxisX = v.ShowAxisY = v.ShowAxisZ = 1;
  v.AxisColorX = MakeColor(0, 128, 128);   // teal
  v.AxisColorY = MakeColor(128, 0, 128);   // purple
  v.AxisColorZ = MakeColor(0, 0, 128);     // navy
  const std::string text = VrmlText(v);
  // The axes follow the head in X, Y, Z order.
  EXPECT_EQ(text,
            kHead + kBlackBackground + kSecondViewpoint +
                "Shape{geometry IndexedLineSet{coord Coordinate {point [-1.3 0 0, 1.3 0 0, 1.3 0 0, 1.2 0.03 0, "
                "1.3 0 0, 1.2 -0.03 0]} color Color{color[0.00 0.50 0.50]} colorPerVertex FALSE "
                "coordIndex[0 1 -1 2 3 -1 4 5 -1]}}\r\n"
                "Shape{geometry IndexedLineSet{coord Coordinate {point [0 -1.3  0, 0 1.3  0, 0 1.3 0, 0.03 1.2 0, "
                "0 1.3 0, -0.03 1.2 0]} color Color{color[0.50 0.00 0.50]} colorPerVertex FALSE "
                "coordIndex[0 1 -1 2 3 -1 4 5 -1]}}\r\n"
                "Shape{geometry IndexedLineSet{coord Coordinate {point [0 0 -1.3, 0 0 1.3, 0 0 1.3,0.03 0 1.2, "
                "0 0 1.3,-0.03 0 1.2]} color Color{color[0.00 0.00 0.50]} colorPerVertex FALSE "
                "coordIndex[0 1 -1 2 3 -1 4 5 -1]}}\r\n");
  // Each axis alone.
  for (int axis = 0; axis < 3; ++axis) {
    TVisMap one;
    (axis == 0 ? one.ShowAxisX : axis == 1 ? one.ShowAxisY : one.ShowAxisZ) = 1;
    const std::vector<std::string> lines = SplitLines(VrmlText(one));
    // The head plus the single axis line.
    ASSERT_EQ(lines.size(), 5u);
    // Position 54 is the length of "Shape{geometry IndexedLineSet{coord Coordinate {point ". This
    // checks both the fixed prefix and the shaft's first point.
    EXPECT_EQ(lines[4].find(axis == 0 ? "[-1.3 0 0," : axis == 1 ? "[0 -1.3  0," : "[0 0 -1.3,"), 54u) << axis;
  }
}

// Draw size 2.4 gives scale 2.4 / 100 = 0.024, printed as 0.02. The centre is printed with three
// decimals, and the diffuse colour with two decimals and a trailing blank.
TEST(VrmlText, TheSphereOfAMarker) {
  Scene s(1);
  SetPoints(*s.Points[0], {{0.5, -1, 0.25}}, {2.4}, {{1, 0, 0}});
  const std::vector<std::string> lines = SplitLines(VrmlText(s.View));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4],
            "Transform {scale 0.02 0.02 0.02 translation 0.500 -1.000 0.250  children "
            "[Shape{appearance Appearance{material Material{diffuseColor 1.00 0.00 0.00 }}geometry Sphere {}}]}");
}

// Scene(2) puts Points[0] at place 0 and Points[1] at place 4. So Points[0]'s two spheres come
// first, although Points[1] was filled first.
TEST(VrmlText, SpheresOfEveryVisiblePointObjectInListOrderWhateverTheirFlags) {
  Scene s(2);
  SetPoints(*s.Points[1], {{1, 2, 3}}, {50}, {{0, 0, 1}});
  SetPoints(*s.Points[0], {{-1.25, 0, 12.3456}, {0, 0, 0}}, {100, 350}, {{0.5, 0.25, 0.125}, {0, 1, 0}});
  s.Points[0]->Flags = {{0, 2}, {0, 2}};  // drawn or not, each point is a sphere
  const std::vector<std::string> lines = SplitLines(VrmlText(s.View));
  // The head plus three spheres, one per point of both objects.
  ASSERT_EQ(lines.size(), 7u);
  auto sphere = [](const char* scale, const char* at, const char* colour) {
    return std::string("Transform {scale ") + scale + " " + scale + " " + scale + " translation " + at +
           "  children [Shape{appearance Appearance{material Material{diffuseColor " + colour +
           " }}geometry Sphere {}}]}";
  };
  // Size 100 gives scale 1.00, and 12.3456 is printed to three decimals as 12.346.
  EXPECT_EQ(lines[4], sphere("1.00", "-1.250 0.000 12.346", "0.50 0.25 0.12"));  // 0.125: halves to even
  // Size 350 gives scale 3.50.
  EXPECT_EQ(lines[5], sphere("3.50", "0.000 0.000 0.000", "0.00 1.00 0.00"));
  // Size 50 gives scale 0.50.
  EXPECT_EQ(lines[6], sphere("0.50", "1.000 2.000 3.000", "0.00 0.00 1.00"));
}

// Four layers: line objects at 1, 5, 9, 13 and polygon objects at 2, 6, 10, 14.
TEST(VrmlText, LineAndPolygonObjectsAreNumberedByTheirPlaceInTheList) {
  Scene s(4);
  for (int l = 0; l < 4; ++l) {
    TVisLine& line = *s.Lines[static_cast<std::size_t>(l)];
    // Every layer gets the same three vertices, so the layers' line pairs differ only in the
    // object number k.
    line.Vertices = {{0, 0, 0}, {1, 0.5, -0.25}, {2, 2, 2}};
    line.Colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    line.Lists = {{0, 1, 2}, {2, 0}};  // only the first two of a row are written
    line.Visible = 1;
    TVisPol& pol = *s.Polygons[static_cast<std::size_t>(l)];
    pol.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    pol.Colors = {{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}, {1, 1, 1}};
    // Two triangles sharing the diagonal 0-2 of the unit square.
    pol.Lists = {{0, 1, 2}, {0, 2, 3}};
    pol.Visible = 1;
  }
  const std::vector<std::string> lines = SplitLines(VrmlText(s.View));
  // The head, then two lines for each of the four line objects (a DEF of coordinates and a Shape
  // using it), then two for each polygon object. All line objects come before any polygon object.
  ASSERT_EQ(lines.size(), 4u + 8u + 8u);
  const int lineObjects[] = {1, 5, 9, 13}, polObjects[] = {2, 6, 10, 14};
  for (int l = 0; l < 4; ++l) {
    const std::string k = std::to_string(lineObjects[l]);
    // Coordinates use three decimals, with a blank after "[" and ", " between points.
    EXPECT_EQ(lines[4 + 2 * l], "DEF PTS" + k + " Coordinate {point [ 0.000 0.000 0.000, 1.000 0.500 -0.250, "
                                                "2.000 2.000 2.000]}");
    // Colours use two decimals, joined by commas without blanks. Rows are separated by -1, with
    // none after the last, so {0,1,2},{2,0} gives "0 1 -1 2 0".
    EXPECT_EQ(lines[5 + 2 * l], "Shape{geometry IndexedLineSet{coord USE PTS" + k +
                                    " color Color{color[1.00 0.00 0.00,0.00 1.00 0.00,0.00 0.00 1.00]} "
                                    "colorPerVertex TRUE coordIndex[0 1 -1 2 0]}}");
    const std::string p = std::to_string(polObjects[l]);
    EXPECT_EQ(lines[12 + 2 * l], "DEF PTSP" + p + " Coordinate {point [ 0.000 0.000 0.000, 1.000 0.000 0.000, "
                                                  "1.000 1.000 0.000, 0.000 1.000 0.000]}");
    // Face rows are written whole. Each index is followed by a blank and each row is closed by "
    // -1 ", which gives the double blanks.
    EXPECT_EQ(lines[13 + 2 * l], "Shape{geometry IndexedFaceSet{coord USE PTSP" + p +
                                     " color Color{color[0.10 0.20 0.30,0.40 0.50 0.60,0.70 0.80 0.90,"
                                     "1.00 1.00 1.00]} colorPerVertex TRUE solid FALSE "
                                     "coordIndex[0 1 2  -1 0 2 3  -1 ]}}");
  }
  // The test's own reader parses the text back and counts the geometry nodes.
  const testing::TVrmlSummary read = testing::TVrmlReader::Read(VrmlText(s.View));
  EXPECT_TRUE(read.Ok) << read.Error;
  EXPECT_EQ(read.LineSets, 4);
  EXPECT_EQ(read.FaceSets, 4);
}

// Channels are clamped to 0..1 and NaN becomes 0. The fill {1.7, -0.2, NaN} gives 1.00 0.00 0.00,
// and {1e300, -1e300, 0.996} gives 1.00 0.00 1.00, since 0.996 rounds to 1.00 at two decimals.
TEST(VrmlText, ColoursOutsideTheUnitRangeAreLimited) {
  Scene s(1);
  SetPoints(*s.Points[0], {{0, 0, 0}}, {100}, {{1.7, -0.2, kNan}});
  s.Lines[0]->Vertices = {{0, 0, 0}, {1, 1, 1}};
  s.Lines[0]->Colors = {{2, -1, 0.5}, {1e300, -1e300, 0.996}};
  s.Lines[0]->Lists = {{0, 1}};
  s.Lines[0]->Visible = 1;
  const std::string text = VrmlText(s.View);
  EXPECT_NE(text.find("diffuseColor 1.00 0.00 0.00 }}"), std::string::npos) << text;
  EXPECT_NE(text.find("color[1.00 0.00 0.50,1.00 0.00 1.00]"), std::string::npos) << text;
}

// A scale is printed with two decimals, unless a non-zero value would show as 0.00. Then it gets
// as many decimals as reach the first significant digit: 0.0049 shows 0.00 at two decimals, so it
// takes three and gives 0.005. Meanwhile 0.005 already shows as 0.01, and an exact 0 stays 0.00.
TEST(VrmlText, ASphereScaleThatWouldShowAsZeroKeepsItsFirstDigit) {
  const struct {
    double scale;
    const char* text;
  } cases[] = {
      {0.024, "0.02"}, {0.005, "0.01"},  {0.0051, "0.01"},   {0.0049, "0.005"}, {0.0024, "0.002"},
      {0.0015, "0.002"}, {0.00004, "0.00004"}, {1e-9, "0.000000001"}, {0, "0.00"}, {12.345, "12.35"},
      {0.5, "0.50"},
  };
  for (const auto& c : cases) EXPECT_EQ(VrmlScaleText(c.scale), c.text) << c.scale;
  // A marker whose drawn size is 0.3 (scale 0.003) stays a visible sphere.
  Scene s(1);
  // Drawn size 0.3 / 100 = 0.003.
  SetPoints(*s.Points[0], {{0, 0, 0}}, {0.3}, {{1, 1, 1}});
  EXPECT_NE(VrmlText(s.View).find("Transform {scale 0.003 0.003 0.003 translation"), std::string::npos);
}

// A marker drawn with size 0 (either sign) or a size that is not finite is
// no sphere; a negative size draws as its absolute value.
TEST(VrmlText, AZeroSizeMarkerIsNoSphereAndANegativeOneIsItsAbsoluteValue) {
  Scene s(1);
  const double inf = std::numeric_limits<double>::infinity();
  SetPoints(*s.Points[0], {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}},
            {0, -250, -0.0, 100, inf, kNan}, TArray2D(6, TArray1D{1, 1, 1}));
  const std::vector<std::string> lines = SplitLines(VrmlText(s.View));
  ASSERT_EQ(lines.size(), 6u);
  // The first 61 characters run to the end of the translation; the rest is the fixed colour and
  // sphere text.
  EXPECT_EQ(lines[4].substr(0, 61), "Transform {scale 2.50 2.50 2.50 translation 2.000 0.000 0.000");
  EXPECT_EQ(lines[5].substr(0, 61), "Transform {scale 1.00 1.00 1.00 translation 4.000 0.000 0.000");
  const testing::TVrmlSummary read = testing::TVrmlReader::Read(VrmlText(s.View));
  EXPECT_TRUE(read.Ok) << read.Error;
  EXPECT_EQ(read.Spheres, 2);
}

// Line rows with fewer than two indices, or with an index outside 0..2, are dropped. The row {1,
// 2}, which reaches the NaN vertex, is dropped too, although that vertex itself is written. From
// {1, 0, 5} only "1 0" is used.
TEST(VrmlText, RowsThatWouldBeReadPastTheirEndOrOutsideTheVerticesAreSkipped) {
  Scene s(1);
  TVisLine& line = *s.Lines[0];
  line.Vertices = {{0, 0, 0}, {1, 1, 1}, {kNan, 0, 0}};
  line.Colors = {{1, 1, 1}};  // fewer colours than vertices: black for the rest
  line.Lists = {{}, {1}, {0, 1}, {0, 7}, {-1, 0}, {1, 2}, {1, 0, 5}};
  line.Visible = 1;
  TVisPol& pol = *s.Polygons[0];
  pol.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  pol.Colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  pol.Lists = {{}, {0, 1, 3}, {0, 1, 2}};
  pol.Visible = 1;
  // Only the first marker yields a sphere. The second has a NaN centre, the third a centre of two
  // values and the fourth no fill row.
  SetPoints(*s.Points[0], {{0, 0, 0}, {kNan, 0, 0}, {1, 1}, {2, 2, 2}}, {100, 100, 100, 100},
            {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});  // short centre, no fill for the last
  const std::vector<std::string> lines = SplitLines(VrmlText(s.View));
  // The head, one sphere, the line object's two lines and the polygon object's two lines.
  ASSERT_EQ(lines.size(), 4u + 1u + 2u + 2u);
  // Index 5, because the sphere is at 4. The NaN vertex comes out as 0.000 0.000 0.000, and the
  // two colourless vertices as 0.00 0.00 0.00.
  EXPECT_EQ(lines[5], "DEF PTS1 Coordinate {point [ 0.000 0.000 0.000, 1.000 1.000 1.000, 0.000 0.000 0.000]}");
  EXPECT_EQ(lines[6], "Shape{geometry IndexedLineSet{coord USE PTS1 color Color{color[1.00 1.00 1.00,"
                      "0.00 0.00 0.00,0.00 0.00 0.00]} colorPerVertex TRUE coordIndex[0 1 -1 1 0]}}");
  // The empty polygon row and {0, 1, 3}, whose 3 lies outside the three vertices, are dropped.
  // PTSP2 is the polygon object's place in the list.
  EXPECT_EQ(lines[8], "Shape{geometry IndexedFaceSet{coord USE PTSP2 color Color{color[1.00 0.00 0.00,"
                      "0.00 1.00 0.00,0.00 0.00 1.00]} colorPerVertex TRUE solid FALSE coordIndex[0 1 2  -1 ]}}");
  // A line object none of whose rows can be written has an empty index list.
  line.Lists = {{0}};
  // The lone row {0} has one index, so no row is written.
  EXPECT_NE(VrmlText(s.View).find("colorPerVertex TRUE coordIndex[]}}"), std::string::npos);
  const testing::TVrmlSummary read = testing::TVrmlReader::Read(VrmlText(s.View));
  EXPECT_TRUE(read.Ok) << read.Error;
  // The reader still accepts the empty index list.
  EXPECT_EQ(read.Spheres, 1);
}

TEST(VrmlText, ProgressMovesThroughEachLoopOfTheLineAndPolygonSections) {
  Scene s(1);
  TVisLine& line = *s.Lines[0];
  line.Vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};  // last index 2: 0, 50, 100
  line.Colors = line.Vertices;
  line.Lists = {{0, 1}};  // one entry: 100
  line.Visible = 1;
  TVisPol& pol = *s.Polygons[0];
  pol.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}};  // 0, 25, 50, 75, 100
  pol.Colors = pol.Vertices;
  pol.Lists = {{0, 1, 2}, {1, 2, 3}};  // 0, 100
  pol.Visible = 1;
  std::vector<int> seen;
  const std::string withProgress = VrmlText(s.View, [&](int p) { seen.push_back(p); });
  // Read against the comments above: the line vertices give 50 and 100 with no 0 before them, and
  // the line colours give 0, 50, 100. The single line row gives nothing after the 100 just
  // reported. Then the polygon vertices and colours each give 0 to 100 in quarters, and the two
  // polygon rows give 0 and 100.
  EXPECT_EQ(seen, (std::vector<int>{50, 100, 0, 50, 100, 0, 25, 50, 75, 100, 0, 25, 50, 75, 100, 0, 100}));
  // Passing a callback leaves the text unchanged.
  EXPECT_EQ(withProgress, VrmlText(s.View));
}

// Each case breaks one rule of the reader, named by why. The rules are: no header, a position of
// two numbers, an unclosed brace, use of an undefined name, an index past the one point, one
// colour for two vertices, a NaN scale, and a Transform where geometry belongs.
TEST(VrmlText, TheReaderRefusesBrokenFiles) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"Viewpoint {position 0 0 6}", "header"},
      {"#VRML V2.0 utf8 \r\nViewpoint {position 0 0}", "groups"},
      {"#VRML V2.0 utf8 \r\nViewpoint {position 0 0 6", "end"},
      {"#VRML V2.0 utf8 \r\nShape{geometry IndexedLineSet{coord USE PTS1}}", "undefined"},
      {"#VRML V2.0 utf8 \r\nDEF P Coordinate {point [ 0 0 0]}\r\nShape{geometry IndexedLineSet{coord USE P "
       "coordIndex[0 1]}}",
       "outside"},
      {"#VRML V2.0 utf8 \r\nDEF P Coordinate {point [ 0 0 0, 1 1 1]}\r\nShape{geometry IndexedFaceSet{coord USE P "
       "color Color{color[1 1 1]} colorPerVertex TRUE coordIndex[0 1 -1]}}",
       "colours"},
      {"#VRML V2.0 utf8 \r\nTransform {scale NAN 1 1}", "groups"},
      {"#VRML V2.0 utf8 \r\nShape{geometry Transform {}}", "field"},
  };
  for (const auto& c : cases) {
    const testing::TVrmlSummary r = testing::TVrmlReader::Read(c.text);
    EXPECT_FALSE(r.Ok) << c.text;
  }
}

// Saving writes the text under the given name, and a gzip copy under that name plus ".wrz".
TEST(VrmlFiles, TheTextAndItsGzipStreamBesideIt) {
  TempDir dir;
  Scene s(4);
  s.View.ShowAxisX = s.View.ShowAxisZ = 1;
  TArray2D at;
  // Five thousand distinct centres, each drawn with size 2.4.
  for (int i = 0; i < 5000; ++i) at.push_back({i * 0.001, -i * 0.002, 0.5});
  SetPoints(*s.Points[0], at, TArray1D(at.size(), 2.4), TArray2D(at.size(), TArray1D{0.2, 0.4, 0.6}));
  // The upper-case extension is kept, and the copy's name appends ".wrz" to the whole name.
  const std::string name = dir.File("scene.WRL");
  const std::filesystem::path cwd = std::filesystem::current_path();
  SaveVRML(s.View, name);
  EXPECT_EQ(std::filesystem::current_path(), cwd);  // no directory changes
  const std::string text = ReadFileBytes(name);
  EXPECT_EQ(text, VrmlText(s.View));
  EXPECT_TRUE(std::filesystem::exists(name + ".wrz"));
  int status = 0;
  // Python inflates the .wrz, compares it byte for byte with the text, and prints the verdict and
  // the inflated length.
  const std::string out = RunPython(dir,
                                    "import gzip, sys\n"
                                    "a = gzip.open(sys.argv[1] + '.wrz').read()\n"
                                    "b = open(sys.argv[1], 'rb').read()\n"
                                    "print('same' if a == b else 'differs', len(a))\n",
                                    name, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "same " + std::to_string(text.size()) + "\n");
  const testing::TVrmlSummary read = testing::TVrmlReader::Read(text);
  EXPECT_TRUE(read.Ok) << read.Error;
  EXPECT_EQ(read.Spheres, 5000);
  // The two line sets are the X and Z axes; no line object has contents.
  EXPECT_EQ(read.LineSets, 2);
  // Saving again replaces both; nothing else is left in the folder.
  SaveVRML(s.View, name);
  std::vector<std::string> files;
  // Entries with the .py extension are not counted.
  for (const auto& e : std::filesystem::directory_iterator(dir.File("")))
    if (e.path().extension() != ".py") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  // Still exactly the two files after the second save.
  EXPECT_EQ(files, (std::vector<std::string>{"scene.WRL", "scene.WRL.wrz"}));
}

TEST(VrmlFiles, FailuresSayWhyAndLeaveNothingHalfWritten) {
  TempDir dir;
  Scene s(1);
  // No such folder: nothing is written.
  EXPECT_THROW(SaveVRML(s.View, dir.File("missing/scene.wrl")), TessavoError);
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
  // The compressed copy cannot be written (a folder has its name): the text
  // stays, whole, and the error names the copy.
  std::filesystem::create_directory(dir.File("scene.wrl.wrz"));
  const std::string old = "old contents";
  dir.Write("scene.wrl", old);
  try {
    SaveVRML(s.View, dir.File("scene.wrl"));
    ADD_FAILURE() << "no error";
  } catch (const TessavoError& e) {
    EXPECT_NE(std::string(e.what()).find("scene.wrl.wrz"), std::string::npos) << e.what();
  }
  // The text file was still replaced: the old contents are gone and it holds the whole new text.
  EXPECT_EQ(ReadFileBytes(dir.File("scene.wrl")), VrmlText(s.View));
  // A read-only target is refused and kept.
  dir.Write("ro.wrl", old);
  // Owner read only, so opening the file for writing fails.
  std::filesystem::permissions(dir.File("ro.wrl"), std::filesystem::perms::owner_read);
  EXPECT_THROW(SaveVRML(s.View, dir.File("ro.wrl")), TessavoError);
  EXPECT_EQ(ReadFileBytes(dir.File("ro.wrl")), old);
  // No compressed copy is made when the text itself is refused.
  EXPECT_FALSE(std::filesystem::exists(dir.File("ro.wrl.wrz")));
}

}  // namespace
}  // namespace tessavo
