/*
 * Tests the map file writer and reader. MapFileText turns a data set and one of its maps into text
 * of "# NAME" sections with CRLF line ends, and ReadMapText fills a given map from such text. The
 * fixture builds a four-record, two-field data set with one map, and GiveGrid from the shared
 * fixture gives that map a grid. Most tests write exact text, read it back into a second map of
 * the same data set, and compare fields. Damaged files must throw TessavoError and leave the
 * target map as it was. SaveMap and LoadMap are run in a temporary current directory.
 */
#include "core/files/mapfile.h"

#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/io/rwfile.h"
#include "core/io/textio.h"
#include "core/numerics/pca.h"
#include "core/numerics/random.h"
#include "../tempdir.h"
#include "mapfixture.h"

namespace tessavo {
namespace {

// A data set "iris" of four records and two fields on table "iris.tvt",
// with one map.
struct MapFile : ::testing::Test {
  // The data set keeps only a raw pointer to this table. Declaring it before Data means Data is
  // destroyed first, so that pointer never outlives the table.
  std::unique_ptr<TEDataSet> Table = FloatTable("iris.tvt", 4, 2);
  TData Data;
  TMap* Map = nullptr;

  MapFile() {
    Data.Name = "iris";
    Data.Table = Table.get();
    // Called with the same 4 x 2 shape as the table, so the dimension written in the file matches
    // the table's fields.
    FillData(Data, 4, 2);
    Map = &Data.AddMap("m");
  }
  // A fresh map of the same data set, read from the text.
  TMap& Reread(const std::string& text) {
    // Adds a new map instead of reusing Map, so the written map stays whole for comparison. Each
    // call adds another map named "r", and one test calls it inside a loop.
    TMap& m = Data.AddMap("r");
    ReadMapText(text, m);
    return m;
  }
};

// The whole file for a 2 x 2 rectangular grid with tone pairs {1,2},{3,4}. Head values are written
// with five decimals and grid values with ten, each followed by a blank. The ribs section header
// is still written even though its count is 0. The literal uses bare newlines, which is why the
// test wraps it in Crlf.
const char* const kRectangular2x2 = R"(# DATAFILENAME
iris

# TABLENAME
iris.tvt

# DIMENSION
2

# INITIALIZATION
MAINCOMP    0.50000   30.00000 FALSE

# ELASTICITY
   1.00000    0.25000

# DISCRETE
FALSE

# SMOOTHNESS
1

# TONES
2
1 2
3 4

# GRIDTYPE
RECTANGULAR
    2    2

# NODES
    4

# EDGES
    4

# RIBS
    0

# TRIANGLES
    2


# GRIDNODES
   0.0000000000   -1.0000000000 
   0.5000000000   -0.5000000000 
   1.0000000000    0.0000000000 
   1.5000000000    0.5000000000 

# GRIDEDGES
    0     1 
    0     2 
    1     3 
    2     3 

# GRIDRIBS

# GRIDNODES2D
  -1.0000000000   -1.0000000000 
  -1.0000000000    1.0000000000 
   1.0000000000   -1.0000000000 
   1.0000000000    1.0000000000 

# GRIDTRIANGLES
    0     1     2 
    3     1     2 

# GRIDEP
   1.0000000000    1.0000000000    1.0000000000    1.0000000000 
# GRIDRP

# MAINCOMPS
   1.0000000000    0.0000000000 
   0.0000000000    1.0000000000 

)";

TEST_F(MapFile, RectangularMapTextIsExact) {
  GiveGrid(*Map, gtRectangular, 2, 2);
  // Tone pairs are set so the TONES section has rows; a new map writes a count of 0 and nothing
  // else.
  Map->TonePairs = {{1, 2}, {3, 4}};
  EXPECT_EQ(MapFileText(Data, *Map), Crlf(kRectangular2x2));
}

// One grid shape. rows and cols go to GiveGrid in that order, but the file writes columns first,
// so the 3 x 1 chain appears as "    1    3".
struct GridCase {
  TGridType type;
  int rows, cols, deps;
  // Only this slice is compared, because every case shares the head fixed by the fixture.
  const char* grid;  // the text from "# GRIDTYPE" up to "# MAINCOMPS"
};

// A chain, the four special grids (stored as rectangular ones with their
// lists, the circle under its own word) and a three-dimensional grid, which
// adds its depth, tetrahedra and third internal coordinate.
const GridCase kGridCases[] = {
    {gtRectangular, 3, 1, 1, R"(# GRIDTYPE
RECTANGULAR
    1    3

# NODES
    3

# EDGES
    2

# RIBS
    1

# TRIANGLES
    0


# GRIDNODES
   0.0000000000   -1.0000000000 
   0.5000000000   -0.5000000000 
   1.0000000000    0.0000000000 

# GRIDEDGES
    0     1 
    1     2 

# GRIDRIBS
    1     0     2 

# GRIDNODES2D
  -1.0000000000    0.0000000000 
   0.0000000000    0.0000000000 
   1.0000000000    0.0000000000 

# GRIDTRIANGLES

# GRIDEP
   1.0000000000    1.0000000000 
# GRIDRP
   1.0000000000 
)"},
    {gtSpherical, 2, 2, 1, R"(# GRIDTYPE
RECTANGULAR
    2    2

# NODES
    6

# EDGES
   10

# RIBS
   10

# TRIANGLES
    8


# GRIDNODES
   0.0000000000   -1.0000000000 
   0.5000000000   -0.5000000000 
   1.0000000000    0.0000000000 
   1.5000000000    0.5000000000 
   2.0000000000    1.0000000000 
   2.5000000000    1.5000000000 

# GRIDEDGES
    0     1 
    0     2 
    1     3 
    2     3 
    4     0 
    5     1 
    4     2 
    5     3 
    0     2 
    1     3 

# GRIDRIBS
    0     4     1 
    1     5     0 
    2     4     3 
    3     5     2 
    0     2     2 
    2     0     0 
    1     3     3 
    3     1     1 
    4     0     2 
    5     1     3 

# GRIDNODES2D
   0.7499999845    0.0000000000 
   0.7500000309    0.0000000000 
  -0.7499999845    0.0000000402 
  -0.7500000309    0.0000000402 
   0.0000000000    0.0000000000 
   0.0000000000    0.0000000000 

# GRIDTRIANGLES
    0     1     2 
    3     1     2 
    0     4     2 
    1     5     3 
    0     1     3 
    0     2     3 
    2     4     0 
    3     5     1 

# GRIDEP
   1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000 
# GRIDRP
   1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000 
)"},
    {gtHexagonal, 2, 2, 1, R"(# GRIDTYPE
RECTANGULAR
    2    2

# NODES
    4

# EDGES
    5

# RIBS
    0

# TRIANGLES
    2


# GRIDNODES
   0.0000000000   -1.0000000000 
   0.5000000000   -0.5000000000 
   1.0000000000    0.0000000000 
   1.5000000000    0.5000000000 

# GRIDEDGES
    0     1 
    0     2 
    1     3 
    2     3 
    0     3 

# GRIDRIBS

# GRIDNODES2D
   0.0000000000   -1.0000000000 
  -1.0000000000    1.0000000000 
   2.0000000000   -1.0000000000 
   1.0000000000    1.0000000000 

# GRIDTRIANGLES
    2     0     3 
    1     0     3 

# GRIDEP
   1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000 
# GRIDRP

)"},
    {gtTorus, 2, 2, 1, R"(# GRIDTYPE
RECTANGULAR
    2    2

# NODES
    4

# EDGES
    8

# RIBS
    8

# TRIANGLES
    2


# GRIDNODES
   0.0000000000   -1.0000000000 
   0.5000000000   -0.5000000000 
   1.0000000000    0.0000000000 
   1.5000000000    0.5000000000 

# GRIDEDGES
    0     1 
    0     2 
    1     3 
    2     3 
    0     2 
    1     3 
    0     1 
    2     3 

# GRIDRIBS
    0     2     2 
    2     0     0 
    1     3     3 
    3     1     1 
    0     1     1 
    1     0     0 
    2     3     3 
    3     2     2 

# GRIDNODES2D
  -1.0000000000   -1.0000000000 
  -1.0000000000    1.0000000000 
   1.0000000000   -1.0000000000 
   1.0000000000    1.0000000000 

# GRIDTRIANGLES
    0     1     2 
    3     1     2 

# GRIDEP
   1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000 
# GRIDRP
   1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000 
)"},
    {gtCircle, 2, 2, 1, R"(# GRIDTYPE
CIRCLE
    2    2

# NODES
    5

# EDGES
    8

# RIBS
    7

# TRIANGLES
    6


# GRIDNODES
   0.0000000000   -1.0000000000 
   0.5000000000   -0.5000000000 
   1.0000000000    0.0000000000 
   1.5000000000    0.5000000000 
   2.0000000000    1.0000000000 

# GRIDEDGES
    1     2 
    1     3 
    2     4 
    3     4 
    1     2 
    3     4 
    1     0 
    2     0 

# GRIDRIBS
    1     2     2 
    2     1     1 
    3     4     4 
    4     3     3 
    0     1     2 
    1     0     3 
    2     0     4 

# GRIDNODES2D
   0.0000000000    0.0000000000 
   2.0000000000    0.0000000000 
  -2.0000000000    0.0000001072 
   4.0000000000    0.0000000000 
  -4.0000000000    0.0000002144 

# GRIDTRIANGLES
    1     2     3 
    4     2     3 
    1     3     4 
    1     2     4 
    1     2     0 
    2     1     0 

# GRIDEP
   1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000 
# GRIDRP
   1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000 
)"},
    {gtRectangular, 2, 2, 2, R"(# GRIDTYPE
RECTANGULAR
    2    2

# GRIDDEPTH
2

# NODES
    8

# EDGES
   12

# RIBS
    0

# TRIANGLES
    4


# TETRAHEDRA
    6

# GRIDNODES
   0.0000000000   -1.0000000000 
   0.5000000000   -0.5000000000 
   1.0000000000    0.0000000000 
   1.5000000000    0.5000000000 
   2.0000000000    1.0000000000 
   2.5000000000    1.5000000000 
   3.0000000000    2.0000000000 
   3.5000000000    2.5000000000 

# GRIDEDGES
    0     1 
    0     2 
    1     3 
    2     3 
    4     5 
    4     6 
    5     7 
    6     7 
    0     4 
    1     5 
    2     6 
    3     7 

# GRIDRIBS

# GRIDNODES2D
  -1.0000000000   -1.0000000000 
  -1.0000000000    1.0000000000 
   1.0000000000   -1.0000000000 
   1.0000000000    1.0000000000 
  -1.0000000000   -1.0000000000 
  -1.0000000000    1.0000000000 
   1.0000000000   -1.0000000000 
   1.0000000000    1.0000000000 

# GRIDNODES3D
  -1.0000000000   -1.0000000000   -1.0000000000 
  -1.0000000000    1.0000000000   -1.0000000000 
   1.0000000000   -1.0000000000   -1.0000000000 
   1.0000000000    1.0000000000   -1.0000000000 
  -1.0000000000   -1.0000000000    1.0000000000 
  -1.0000000000    1.0000000000    1.0000000000 
   1.0000000000   -1.0000000000    1.0000000000 
   1.0000000000    1.0000000000    1.0000000000 

# GRIDTRIANGLES
    0     1     2 
    3     1     2 
    4     5     6 
    7     5     6 

# GRIDTETRAHEDRA
    0     1     2     4 
    1     4     5     2 
    5     6     4     2 
    1     3     5     2 
    6     3     5     2 
    6     3     5     7 

# GRIDEP
   1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000    1.0000000000 
# GRIDRP

)"},
};

// Gives each grid case the fixture's data set and map.
class MapFileGrids : public MapFile, public ::testing::WithParamInterface<GridCase> {};

TEST_P(MapFileGrids, TextIsExactAndReadsBackTheSame) {
  const GridCase& g = GetParam();
  GiveGrid(*Map, g.type, g.rows, g.cols, g.deps);
  const std::string text = MapFileText(Data, *Map);
  // Both markers must be found before substr is safe. npos would make the length meaningless.
  const std::size_t from = text.find("# GRIDTYPE"), to = text.find("# MAINCOMPS");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(text.substr(from, to - from), Crlf(g.grid));

  TMap& r = Reread(text);
  // The special grids are written under RECTANGULAR, as their literals show, so they come back as
  // rectangular. Only the circle keeps its own type.
  EXPECT_EQ(r.GridType, g.type == gtCircle ? gtCircle : gtRectangular);
  const TRectangularGrid& a = *Map->Grid;
  const TRectangularGrid& b = *r.Grid;
  EXPECT_EQ(b.Nodes, a.Nodes);
  EXPECT_EQ(b.Edges, a.Edges);
  EXPECT_EQ(b.Ribs, a.Ribs);
  EXPECT_EQ(b.Triangles, a.Triangles);
  EXPECT_EQ(b.Tetrahedra, a.Tetrahedra);
  EXPECT_EQ(b.EP, a.EP);
  EXPECT_EQ(b.RP, a.RP);
  EXPECT_EQ(b.NumCol, a.NumCol);
  EXPECT_EQ(b.NumRow, a.NumRow);
  EXPECT_EQ(b.NumDep, a.NumDep);
  EXPECT_EQ(b.GridDimension, a.GridDimension);
  // The internal coordinates are compared with a tolerance of 5e-11. That is half a unit in the
  // tenth written decimal, the most rounding can move a value.
  const TArray2D& ia = a.InternalCoordinates();
  const TArray2D& ib = b.InternalCoordinates();
  ASSERT_EQ(ib.size(), ia.size());
  // Reads three coordinates from every row, flat grids included.
  for (std::size_t i = 0; i < ia.size(); ++i)
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(ib[i][c], ia[i][c], 5e-11) << i << " " << c;
  // The file has no section for these matrices. Equality therefore shows the reader rebuilds them
  // from the edges, ribs and the EP and RP coefficients it reads.
  EXPECT_EQ(b.StretchingMatrix.ToDense(), a.StretchingMatrix.ToDense());
  EXPECT_EQ(b.BendingMatrix.ToDense(), a.BendingMatrix.ToDense());
  EXPECT_EQ(r.NodeCount, a.NodeCount());
  // Saved again, the map gives the same bytes.
  EXPECT_EQ(MapFileText(Data, r), text);
}

// Test names are built from the type's number and the rows, columns and depth. The two rectangular
// cases differ in size (3x1x1 and 2x2x2), so every name is unique.
INSTANTIATE_TEST_SUITE_P(Types, MapFileGrids, ::testing::ValuesIn(kGridCases),
                         [](const ::testing::TestParamInfo<GridCase>& info) {
                           const GridCase& g = info.param;
                           return "type" + std::to_string(static_cast<int>(g.type)) + "_" + std::to_string(g.rows) +
                                  "x" + std::to_string(g.cols) + "x" + std::to_string(g.deps);
                         });

TEST_F(MapFile, TenByTenMapReadsBack) {
  // Refills the data set with three fields, so the nodes below have three coordinates.
  FillData(Data, 4, 3);
  GiveGrid(*Map, gtRectangular, 10, 10);
  for (TArray1D& node : Map->Grid->Nodes)
    for (double& x : node) x = x / 7 + 1e-11;  // beyond ten decimals
  TMap& r = Reread(MapFileText(Data, *Map));
  ASSERT_TRUE(r.Grid);
  EXPECT_EQ(r.Grid->NodeCount(), 100);
  // A 10 x 10 grid has 10 rows of 9 horizontal edges plus 10 columns of 9 vertical ones: 90 + 90 =
  // 180.
  EXPECT_EQ(r.Grid->Edges.size(), 180u);
  EXPECT_EQ(r.Grid->Ribs, Map->Grid->Ribs);
  EXPECT_EQ(r.Grid->Triangles, Map->Grid->Triangles);
  EXPECT_EQ(r.Grid->NumCol, 10);
  EXPECT_EQ(r.Grid->NumRow, 10);
  EXPECT_EQ(r.NumCol, 0);  // the file has no MAPSIZE
  EXPECT_EQ(r.NumRow, 0);
  for (std::size_t i = 0; i < 100; ++i)
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(r.Grid->Nodes[i][c], Map->Grid->Nodes[i][c], 5.1e-11);
  EXPECT_EQ(r.Initialization, mMainComp);
  // These values come from the fixed head. "MAINCOMP 0.50000 30.00000" gives Size 0.5 and Epsilon
  // 30, and ELASTICITY "1.00000 0.25000" gives Lambda 1 and Mu 0.25.
  EXPECT_EQ(r.Size, 0.5);
  EXPECT_EQ(r.Epsilon, 30);
  EXPECT_EQ(r.Lambda, 1);
  EXPECT_EQ(r.Mu, 0.25);
  EXPECT_EQ(r.Smoothness, 1);
  EXPECT_EQ(r.DataFileName, "iris");
  EXPECT_EQ(r.Components, Map->Components);
  EXPECT_EQ(r.Grid->Dimension, 3);
  // One taxon size per node of the 10 x 10 grid.
  EXPECT_EQ(r.TaxonSizes.size(), 100u);
}

TEST_F(MapFile, InitializationLineAndWords) {
  GiveGrid(*Map, gtRectangular, 2, 2);
  // With the fixture's defaults the line reads MAINCOMP, then size, epsilon and the noise flag.
  EXPECT_NE(MapFileText(Data, *Map).find("# INITIALIZATION\r\nMAINCOMP    0.50000   30.00000 FALSE\r\n"),
            std::string::npos);
  const struct {
    TMapInit init;
    bool noise, discrete;
    const char* line;
  } cases[] = {
      {mRandom, true, true, "RANDOM    0.50000   30.00000 TRUE"},
      {mCoord, false, false, "COORD    0.50000   30.00000 FALSE"},
  };
  for (const auto& c : cases) {
    Map->Initialization = c.init;
    Map->Noise = c.noise;
    Map->Discrete = c.discrete;
    const std::string text = MapFileText(Data, *Map);
    EXPECT_NE(text.find(std::string("# INITIALIZATION\r\n") + c.line + "\r\n"), std::string::npos) << c.line;
    EXPECT_NE(text.find(std::string("# DISCRETE\r\n") + (c.discrete ? "TRUE" : "FALSE") + "\r\n"), std::string::npos);
    TMap& r = Reread(text);
    EXPECT_EQ(r.Initialization, c.init);
    EXPECT_EQ(r.Noise != 0, c.noise);
    EXPECT_EQ(r.Discrete != 0, c.discrete);
  }
}

TEST_F(MapFile, HeadSectionsAsOtherHandsWriteThem) {
  // MAPSIZE gives the map's columns, then rows (both 0 without it); an
  // unknown INITIALIZATION word leaves the map's own; Noise and DISCRETE are
  // set unless they read exactly FALSE.
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    TMapInit init;
    int noise, discrete, cols, rows;
  };
  const Case cases[] = {
      {"as written", "", "", mMainComp, 0, 0, 0, 0},
      {"map size", "# DIMENSION\n", "# MAPSIZE\n4 3\n\n# DIMENSION\n", mMainComp, 0, 0, 4, 3},
      {"unknown word", "MAINCOMP  ", "PCA  ", mCoord, 0, 0, 0, 0},
      {"word in lower case", "MAINCOMP  ", "maincomp  ", mCoord, 0, 0, 0, 0},
      {"noise in lower case", "30.00000 FALSE", "30.00000 false", mMainComp, 1, 0, 0, 0},
      {"noise as a number", "30.00000 FALSE", "30.00000 0", mMainComp, 1, 0, 0, 0},
      {"noise TRUE", "30.00000 FALSE", "30.00000 TRUE", mMainComp, 1, 0, 0, 0},
      {"discrete with a blank", "# DISCRETE\nFALSE\n", "# DISCRETE\nFALSE \n", mMainComp, 0, 1, 0, 0},
      {"discrete in lower case", "# DISCRETE\nFALSE\n", "# DISCRETE\nfalse\n", mMainComp, 0, 1, 0, 0},
      {"discrete empty", "# DISCRETE\nFALSE\n", "# DISCRETE\n\n", mMainComp, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // The raw literal is read without Crlf, so the reader must also accept bare newline line ends.
    std::string text = kRectangular2x2;
    if (*c.from) {
      const std::size_t at = text.find(c.from);
      ASSERT_NE(at, std::string::npos) << c.what;
      text.replace(at, std::strlen(c.from), c.to);
    }
    TMap& m = Data.AddMap(c.what);
    // Every preset differs from what the file would give, so each expectation shows whether the
    // reader wrote the field. NumCol and NumRow at 7 show that a missing MAPSIZE resets them to 0.
    m.Initialization = mCoord;
    m.Noise = 1;
    m.Discrete = 1;
    m.NumCol = m.NumRow = 7;
    ReadMapText(text, m);
    EXPECT_EQ(m.Initialization, c.init) << c.what;
    EXPECT_EQ(m.Noise != 0, c.noise != 0) << c.what;
    EXPECT_EQ(m.Discrete != 0, c.discrete != 0) << c.what;
    EXPECT_EQ(m.NumCol, c.cols) << c.what;
    EXPECT_EQ(m.NumRow, c.rows) << c.what;
    // The grid's own size comes from GRIDTYPE, whatever the head says.
    EXPECT_EQ(m.Grid->NumCol, 2) << c.what;
  }
}

TEST_F(MapFile, TonesReadBackAndANewMapWritesNone) {
  GiveGrid(*Map, gtRectangular, 2, 2);
  // A map whose tone pairs were never set writes a count of 0, then a blank line, straight before
  // GRIDTYPE.
  EXPECT_NE(MapFileText(Data, *Map).find("# TONES\r\n0\r\n\r\n# GRIDTYPE"), std::string::npos);
  // Negative values and a zero are included to show they survive the round trip unchanged.
  Map->TonePairs = {{5, -6}, {7, 8}, {0, 1}};
  TMap& r = Reread(MapFileText(Data, *Map));
  EXPECT_EQ(r.TonePairs, Map->TonePairs);
  EXPECT_NE(MapFileText(Data, r).find("# TONES\r\n3\r\n5 -6\r\n7 8\r\n0 1\r\n\r\n"), std::string::npos);
}

TEST_F(MapFile, MapWithoutGridEndsAfterItsGridType) {
  const std::string text = MapFileText(Data, *Map);
  // With no grid, the writer stops after the GRIDTYPE header and its blank line, and writes no
  // counts or lists.
  EXPECT_TRUE(text.ends_with("\r\n# GRIDTYPE\r\n\r\n")) << text;
  EXPECT_EQ(text.find("# NODES"), std::string::npos);
  // Such a file names no grid type and does not read.
  TMap& r = Data.AddMap("r");
  EXPECT_THROW(ReadMapText(text, r), TessavoError);
}

TEST_F(MapFile, LargeSizesStayApart) {
  GiveGrid(*Map, gtRectangular, 10000, 1);
  const std::string text = MapFileText(Data, *Map);
  // Smaller sizes are padded to five characters, as "    2    2" shows. A five-digit size must
  // still be set apart, or "1" and "10000" would run together as "110000".
  EXPECT_NE(text.find("# GRIDTYPE\r\nRECTANGULAR\r\n    1 10000\r\n"), std::string::npos);
  TMap& r = Reread(text);
  EXPECT_EQ(r.Grid->NumRow, 10000);
  // A one-column chain counts as a one-dimensional grid.
  EXPECT_EQ(r.Grid->GridDimension, 1);
}

TEST_F(MapFile, WithoutComponentsTheyAreComputed) {
  Data.Values = {{0, 1}, {1, 0}, {2, 3}, {5, 1}};
  GiveGrid(*Map, gtRectangular, 2, 2);
  std::string text = MapFileText(Data, *Map);
  // Cuts the text from the MAINCOMPS header to its end, so the reader has no components to take.
  text.erase(text.find("# MAINCOMPS"));
  SetRandSeed(17);  // the components start from random lines
  TMap& r = Reread(text);
  TArray2D comps;
  TArray1D mean;
  // Resetting the same seed before the reference computation makes its random start lines equal to
  // the reader's, so exact equality can be expected.
  SetRandSeed(17);
  PrincipalComponents(Data.Values, comps, mean, 3, Data.Weights);
  EXPECT_EQ(r.Components, comps);
  EXPECT_EQ(r.Mean, mean);
  // Both the mean and its copy are set from the same computation.
  EXPECT_EQ(r.MeanCopy, mean);
}

// Damaged files: each fails with a message that names the fault, and the map
// that was to take it stays as it was.
struct Damage {
  const char* name;
  // The pattern is taken from the written text, so it uses CRLF line ends.
  const char* from;  // replaced text of the saved 2 x 2 map
  const char* to;
  const char* message;  // part of the error
};

const Damage kDamages[] = {
    {"edge_beyond_nodes", "    2     3 \r\n\r\n# GRIDRIBS", "    2     4 \r\n\r\n# GRIDRIBS", "refers to node 4"},
    {"triangle_below_zero", "    3     1     2 ", "   -1     1     2 ", "refers to node -1"},
    {"other_dimension", "# DIMENSION\r\n2", "# DIMENSION\r\n3", "made for 3 fields"},
    {"unknown_grid_type", "RECTANGULAR", "SQUARE", "neither RECTANGULAR nor CIRCLE"},
    {"sizes_beyond_nodes", "    2    2\r\n", "    2    3\r\n", "does not fit its 4 nodes"},
    {"no_nodes", "# NODES\r\n    4", "# NODES\r\n    0", "no nodes"},
    // 2^21 x 2^21 x 2^22 nodes: the product wraps to 0 in 64 bits.
    {"sizes_product_past_64_bits", "    2    2\r\n", "2097152 2097152\r\n\r\n# GRIDDEPTH\r\n4194304\r\n",
     "a grid of 2097152 x 2097152 x 4194304 does not fit its 4 nodes"},
    {"short_node_rows", "   1.5000000000    0.5000000000 \r\n", "", "GRIDNODES ends after 6 of 8 values"},
    // The edges stop at their section's end rather than taking the ribs.
    {"edges_short", "    2     3 \r\n\r\n# GRIDRIBS", "\r\n# GRIDRIBS", "GRIDEDGES ends after 6 of 8"},
    {"coefficients_short", "   1.0000000000 \r\n# GRIDRP", "\r\n# GRIDRP", "GRIDEP ends after 3 of 4"},
    {"negative_tone_count", "# TONES\r\n0", "# TONES\r\n-2", "negative matrix size"},
    {"size_not_a_number", "MAINCOMP    0.50000", "MAINCOMP    0.5x000", "is not a number"},
    {"count_not_a_number", "# EDGES\r\n    4", "# EDGES\r\n    4a", "EDGES"},
};

class MapFileDamage : public MapFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(MapFileDamage, FailsAndChangesNothing) {
  const Damage& d = GetParam();
  GiveGrid(*Map, gtRectangular, 2, 2);
  std::string text = MapFileText(Data, *Map);
  const std::size_t at = text.find(d.from);
  ASSERT_NE(at, std::string::npos) << d.from;
  text.replace(at, std::string(d.from).size(), d.to);

  TMap& r = Data.AddMap("untouched");
  // These presets differ from what the damaged file holds. The test thus requires the reader to
  // check the whole file before it changes any field of the map.
  r.Lambda = 7;
  r.TonePairs = {{1, 1}};
  try {
    ReadMapText(text, r);
    // Reached only if no exception was thrown, which would mean the damage went unnoticed.
    FAIL() << "read a damaged file";
  } catch (const TessavoError& e) {
    EXPECT_NE(std::string(e.what()).find(d.message), std::string::npos) << e.what();
  }
  // After a failed read the map has no grid, and its name, Lambda, tone pairs and components are
  // as they were.
  EXPECT_FALSE(r.Grid);
  EXPECT_EQ(r.Lambda, 7);
  EXPECT_EQ(r.TonePairs, (TArray2I{{1, 1}}));
  EXPECT_EQ(r.Name, "untouched");
  EXPECT_TRUE(r.Components.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, MapFileDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(MapFile, SaveAndLoadUseTheBareNameInTheCurrentDirectory) {
  TempDir dir;
  CurrentDir here(dir.File(""));
  // The directory part is dropped and the extension is replaced with .tvm, so the file lands in
  // the current directory as first.tvm.
  Data.SaveMap("nowhere/first.map");  // no grid: the file still says so
  EXPECT_TRUE(std::filesystem::exists(dir.File("first.tvm")));
  GiveGrid(*Map, gtTorus, 3, 3);
  Data.SaveMap("/some/folder/second.tvm");
  ASSERT_TRUE(std::filesystem::exists(dir.File("second.tvm")));
  // The saved bytes match MapFileText of Map, the data set's only map at this point.
  EXPECT_EQ(ReadFileBytes(dir.File("second.tvm")), MapFileText(Data, *Map));

  Data.AddMap("fresh");
  std::string error;
  // The directory and the .xyz extension are dropped in the same way, so second.tvm is read.
  // Afterwards the last map of the data set carries the file's bare name.
  ASSERT_TRUE(Data.LoadMap("elsewhere/second.xyz", &error)) << error;
  EXPECT_EQ(Data.Maps.back()->Name, "second");
  EXPECT_EQ(Data.Maps.back()->Grid->Edges, Map->Grid->Edges);

  // A failed load reports the full file name it tried and leaves the last map as it was.
  EXPECT_FALSE(Data.LoadMap("missing", &error));
  EXPECT_NE(error.find("missing.tvm"), std::string::npos) << error;
  EXPECT_EQ(Data.Maps.back()->Name, "second");

  TData empty;
  empty.SaveMap("nothing");  // no map: nothing is written
  EXPECT_FALSE(std::filesystem::exists(dir.File("nothing.tvm")));
  // A data set with no map loads nothing and reports failure. The error pointer is optional.
  EXPECT_FALSE(empty.LoadMap("second"));
}

TEST_F(MapFile, AMapBeingFittedIsNotReplaced) {
  GiveGrid(*Map, gtRectangular, 2, 2);
  const std::string text = MapFileText(Data, *Map);
  TMap& r = Data.AddMap("r");
  // With Stop set to 0 the read must throw, and the map is left without a grid.
  r.Stop = 0;
  EXPECT_THROW(ReadMapText(text, r), TessavoError);
  EXPECT_FALSE(r.Grid);
}

TEST_F(MapFile, NodesThatDoNotFitTheDataSetAreNotWritten) {
  GiveGrid(*Map, gtRectangular, 2, 2);
  // A node with one value fewer than the data set has fields makes the writer throw.
  Map->Grid->Nodes[1].pop_back();
  EXPECT_THROW(MapFileText(Data, *Map), TessavoError);
  Map->Grid->Nodes[1].push_back(0);
  // After the node is restored, an edge pointing at node 9 of a 4-node grid makes the writer throw
  // as well.
  Map->Grid->Edges[0][1] = 9;
  EXPECT_THROW(MapFileText(Data, *Map), TessavoError);
}

TEST_F(MapFile, NamesThatWouldBreakTheirLines) {
  Data.Name = "two\r\nlines";
  Table->Name = "#1.tvt";
  GiveGrid(*Map, gtRectangular, 2, 2);
  const std::string text = MapFileText(Data, *Map);
  // Each of CR and LF in the name becomes a blank, so the name stays on one line and reads back
  // with its two blanks.
  EXPECT_NE(text.find("# DATAFILENAME\r\ntwo  lines\r\n"), std::string::npos);
  // A leading blank is added so the name's "#" is not taken as the start of a section header.
  EXPECT_NE(text.find("# TABLENAME\r\n #1.tvt\r\n"), std::string::npos);
  EXPECT_EQ(Reread(text).DataFileName, "two  lines");
}

}  // namespace
}  // namespace tessavo
