/*
 * Turns a map's settings and grid into sectioned text, and reads such text back into a map.
 * MapFileText writes the sections in a fixed order and fails rather than write a grid that would
 * not read back. ReadMapText finds each section by key and gathers everything in a MapFileContent.
 * Only after every check passes does it move those values into the map, which must belong to a
 * data set and must not be being fitted. TData::SaveMap and TData::LoadMap apply this to the data
 * set's current map under a ".tvm" name; LoadMap reports failure through a returned flag and an
 * optional message.
 */
#include "core/files/mapfile.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/numtext.h"
#include "core/io/rwfile.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/grids/grids.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/pca.h"

namespace tessavo {

namespace {

// These words are written into INITIALIZATION and GRIDTYPE and matched when reading; an
// unrecognised initialization word keeps the map's current setting.
constexpr const char* kRandomWord = "RANDOM";
constexpr const char* kCoordWord = "COORD";
constexpr const char* kMainCompWord = "MAINCOMP";
constexpr const char* kRectangularWord = "RECTANGULAR";
constexpr const char* kCircleWord = "CIRCLE";
constexpr const char* kTrue = "TRUE";
constexpr const char* kFalse = "FALSE";

// Principal components computed for a map file without MAINCOMPS.
constexpr int kFileComponents = 3;

// Int5's text begins with a blank only when the number is shorter than its width, which the
// GRIDTYPE size line relies on.
std::string Fix5(double x) { return TRWFile::NumberText(x, 5, 10); }
std::string Int5(long long v) { return FormatInt(v, 5); }
const char* BoolWord(bool b) { return b ? kTrue : kFalse; }

const char* InitWord(TMapInit init) {
  switch (init) {
    case mCoord:
      return kCoordWord;
    case mMainComp:
      return kMainCompWord;
    default:
      return kRandomWord;
  }
}

// The GRIDTYPE line may end in blanks or tabs, which would otherwise keep it from matching
// RECTANGULAR or CIRCLE.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Every error raised while writing or reading map text goes out as a TessavoError with this
// prefix.
[[noreturn]] void Fail(const std::string& what) { throw TessavoError("Map file: " + what); }

// Fails naming the offending token, so a bad size or noise divisor in INITIALIZATION is reported
// as such.
double TokenNumber(TRWFile& f, const char* what) {
  const std::string tok = f.ReadToken();
  const std::optional<double> v = ParseDouble(tok);
  if (!v) Fail(std::string(what) + " \"" + tok + "\" is not a number.");
  return *v;
}

// Everything a map file sets, read aside so that a bad file changes nothing.
struct MapFileContent {
  // Taken from the DATAFILENAME line as it stands; nothing checks it against the data set.
  std::string dataFileName;
  // These stay 0 when the file has no MAPSIZE section, and they are separate from the grid's own
  // sizes.
  std::int32_t numCol = 0, numRow = 0;  // MAPSIZE
  TMapInit init = mRandom;
  double size = 0, epsilon = 0, lambda = 0, mu = 0;
  bool noise = false, discrete = false;
  std::int32_t smoothness = 0;
  TArray2I tonePairs;
  TGridType gridType = gtRectangular;
  // The grid is built and checked here and moved into the map only at the end.
  std::unique_ptr<TRectangularGrid> grid;
  // False when MAINCOMPS is missing or empty; the components are then computed from the data, and
  // the mean is kept as well.
  bool hasComponents = false;
  TArray2D components;
};

}  // namespace

// Whatever extension the name has is replaced, so "run.txt" gives "run.tvm".
std::string MapFileName(const std::string& fileName) { return FileNameWithoutExt(fileName) + ".tvm"; }

// A map without a grid ends its text with an empty GRIDTYPE line, which has no grid to read back.
std::string MapFileText(const TData& data, const TMap& map) {
  TRWFile w;
  w.OpenWrite({});
  w.WriteHeader("DATAFILENAME");
  w.WriteLine(TRWFile::LineText(data.Name));
  w.WriteLine();
  w.WriteHeader("TABLENAME");
  w.WriteLine(data.Table ? TRWFile::LineText(data.Table->Name) : std::string());
  w.WriteLine();
  w.WriteHeader("DIMENSION");
  w.WriteLine(FormatInt(data.Dimension));
  w.WriteLine();
  w.WriteHeader("INITIALIZATION");
  w.WriteLine(std::string(InitWord(map.Initialization)) + " " + Fix5(map.Size) + " " + Fix5(map.Epsilon) + " " +
              BoolWord(map.Noise != 0));
  w.WriteLine();
  w.WriteHeader("ELASTICITY");
  w.WriteLine(Fix5(map.Lambda) + " " + Fix5(map.Mu));
  w.WriteLine();
  w.WriteHeader("DISCRETE");
  w.WriteLine(BoolWord(map.Discrete != 0));
  w.WriteLine();
  w.WriteHeader("SMOOTHNESS");
  w.WriteLine(FormatInt(map.Smoothness));
  w.WriteLine();
  w.WriteHeader("TONES");
  w.WriteLine(FormatInt(static_cast<long long>(map.TonePairs.size())));
  for (const TArray1I& pair : map.TonePairs) {
    // Tone pairs are read back as a matrix of two columns, so each pair must hold exactly two
    // numbers.
    if (pair.size() != 2) Fail("a tone pair of map " + map.Name + " does not hold two numbers.");
    w.WriteLine(FormatInt(pair[0]) + " " + FormatInt(pair[1]));
  }
  w.WriteLine();
  w.WriteHeader("GRIDTYPE");
  const TRectangularGrid* grid = map.Grid.get();
  if (!grid) {
    w.WriteLine();
    return w.TakeText();
  }

  // Nothing is written that would not read back as this grid.
  grid->CheckLists();
  const std::size_t n = grid->Nodes.size();
  for (const TArray1D& node : grid->Nodes)
    if (node.size() != static_cast<std::size_t>(data.Dimension))
      Fail("the nodes of map " + map.Name + " have " + std::to_string(node.size()) + " coordinates, the data set " +
           std::to_string(data.Dimension) + " fields.");
  // Only a solid grid writes GRIDDEPTH, TETRAHEDRA, GRIDNODES3D and GRIDTETRAHEDRA; the reader
  // takes the solid path only when GRIDDEPTH is above 1.
  const bool solid = grid->GridDimension == 3;
  const TArray2D& internal = grid->InternalCoordinates();
  if (internal.size() != n) Fail("map " + map.Name + " has no internal coordinates for its nodes.");

  // The grid kind comes from the grid's dynamic type: a circle grid is written as CIRCLE, and any
  // other grid as RECTANGULAR.
  w.WriteLine(dynamic_cast<const TCircleGrid*>(grid) != nullptr ? kCircleWord : kRectangularWord);
  // Two sizes of five digits or more would run together.
  const std::string rows = Int5(grid->NumRow);
  w.WriteLine(Int5(grid->NumCol) + (rows.front() != ' ' ? " " : "") + rows);
  w.WriteLine();
  if (solid) {
    w.WriteHeader("GRIDDEPTH");
    w.WriteLine(FormatInt(grid->NumDep));
    w.WriteLine();
  }
  // Each count section holds a header, the count, then emptyLines blank lines; TRIANGLES is
  // followed by two.
  const auto count = [&](const char* key, std::size_t k, int emptyLines) {
    w.WriteHeader(key);
    w.WriteLine(Int5(static_cast<long long>(k)));
    for (int i = 0; i < emptyLines; ++i) w.WriteLine();
  };
  count("NODES", n, 1);
  count("EDGES", grid->Edges.size(), 1);
  count("RIBS", grid->Ribs.size(), 1);
  count("TRIANGLES", grid->Triangles.size(), 2);
  if (solid) count("TETRAHEDRA", grid->Tetrahedra.size(), 1);

  // GRIDEP and GRIDRP go out as single rows with no blank line after them, and the reader takes
  // them back as a matrix of one row.
  const auto floats = [&](const char* key, const TArray2D& m, bool emptyLine) {
    w.WriteHeader(key);
    w.WriteFloatMatrix(m, 10, 15);
    if (emptyLine) w.WriteLine();
  };
  const auto indices = [&](const char* key, const TArray2I& m) {
    w.WriteHeader(key);
    w.WriteIntMatrix(m, 5);
    w.WriteLine();
  };
  floats("GRIDNODES", grid->Nodes, true);
  indices("GRIDEDGES", grid->Edges);
  indices("GRIDRIBS", grid->Ribs);
  // GRIDNODES2D holds the first two internal coordinates even for a solid grid; a reader of a
  // solid grid uses GRIDNODES3D instead.
  TArray2D flat(n, TArray1D(2));
  for (std::size_t i = 0; i < n; ++i) flat[i] = {internal[i][0], internal[i][1]};
  floats("GRIDNODES2D", flat, true);
  if (solid) floats("GRIDNODES3D", internal, true);
  indices("GRIDTRIANGLES", grid->Triangles);
  if (solid) indices("GRIDTETRAHEDRA", grid->Tetrahedra);
  floats("GRIDEP", TArray2D{grid->EP}, false);
  floats("GRIDRP", TArray2D{grid->RP}, false);
  // MAINCOMPS is always written; an empty matrix leaves an empty section, and the reader then
  // computes the components itself.
  floats("MAINCOMPS", map.Components, true);
  return w.TakeText();
}

void ReadMapText(std::string text, TMap& map) {
  if (!map.Data) Fail("the map belongs to no data set.");
  // A Stop flag of 0 or a set Fitting flag both count as a fit in progress.
  if (map.Stop.load() == 0 || map.Fitting.load())
    Fail("map " + map.Name + " is being fitted; stop it before reading a map file into it.");
  const TData& data = *map.Data;
  TRWFile f;
  f.OpenReadText(std::move(text));
  MapFileContent c;

  f.FindSection("DATAFILENAME");
  c.dataFileName = f.ReadLine();
  // MAPSIZE is optional; without it the map's NumCol and NumRow become 0.
  if (f.FindSection("MAPSIZE")) {
    c.numCol = f.ReadInteger();
    c.numRow = f.ReadInteger();
  }
  f.FindSection("DIMENSION");
  const int d = f.ReadInteger();
  // The dimension must be at least 1 and equal the data set's field count, since it sizes the node
  // rows and the components.
  if (d < 1 || d != data.Dimension)
    Fail("the map is made for " + std::to_string(d) + " fields, the data set " + data.Name + " has " +
         std::to_string(data.Dimension) + ".");

  f.FindSection("INITIALIZATION");
  const std::string word = f.ReadToken();
  c.init = word == kRandomWord ? mRandom : word == kCoordWord ? mCoord : word == kMainCompWord ? mMainComp
                                                                                               : map.Initialization;
  c.size = TokenNumber(f, "the map size");
  c.epsilon = TokenNumber(f, "the noise divisor");
  // Any token other than FALSE counts as true here; DISCRETE is read the same way.
  c.noise = f.ReadToken() != kFalse;
  f.FindSection("ELASTICITY");
  c.lambda = f.ReadNumber();
  c.mu = f.ReadNumber();
  f.FindSection("DISCRETE");
  c.discrete = f.ReadLine() != kFalse;
  f.FindSection("SMOOTHNESS");
  c.smoothness = f.ReadInteger();
  f.FindSection("TONES");
  const int tones = f.ReadInteger();
  f.ReadIntMatrix(2, tones, c.tonePairs);

  // These counts come first because they size every matrix read below.
  f.FindSection("NODES");
  const int nodes = f.ReadInteger();
  f.FindSection("EDGES");
  const int edges = f.ReadInteger();
  f.FindSection("RIBS");
  const int ribs = f.ReadInteger();
  f.FindSection("TRIANGLES");
  const int triangles = f.ReadInteger();

  f.FindSection("GRIDTYPE");
  const std::string type(TrimRight(f.ReadLine()));
  if (type == kRectangularWord) {
    c.gridType = gtRectangular;
    c.grid = std::make_unique<TRectangularGrid>();
  } else if (type == kCircleWord) {
    c.gridType = gtCircle;
    c.grid = std::make_unique<TCircleGrid>();
  } else {
    Fail("the grid type \"" + type + "\" is neither " + kRectangularWord + " nor " + kCircleWord + ".");
  }
  TRectangularGrid& grid = *c.grid;
  grid.NumCol = f.ReadInteger();
  grid.NumRow = f.ReadInteger();
  grid.NumDep = 1;
  // A grid of a single column is a line of dimension 1; GRIDDEPTH above 1 raises it to 3.
  grid.GridDimension = grid.NumCol == 1 ? 1 : 2;
  grid.Dimension = d;
  int tetrahedra = 0;
  if (f.FindSection("GRIDDEPTH")) {
    const int depth = f.ReadInteger();
    // Depth is accepted only for rectangular grids; a depth of 1 keeps the grid flat and reads no
    // tetrahedra.
    if (depth < 1 || c.gridType != gtRectangular) Fail("the grid depth " + std::to_string(depth) + " is not valid.");
    if (depth > 1) {
      grid.NumDep = depth;
      grid.GridDimension = 3;
      f.FindSection("TETRAHEDRA");
      tetrahedra = f.ReadInteger();
    }
  }
  // The grid must not need more nodes than the file holds: 4 x 5 x 1 with 20 nodes passes, and
  // with 19 it fails.
  if (nodes < 1) Fail("the grid has no nodes.");
  // Sizes of a file may multiply past 64 bits: the product saturates rather
  // than wrapping to a count that fits.
  if (grid.NumCol < 1 || grid.NumRow < 1 ||
      GridSizeProduct(grid.NumCol, grid.NumRow, grid.NumDep) > static_cast<std::int64_t>(nodes))
    Fail("a grid of " + std::to_string(grid.NumCol) + " x " + std::to_string(grid.NumRow) + " x " +
         std::to_string(grid.NumDep) + " does not fit its " + std::to_string(nodes) + " nodes.");

  f.FindSection("GRIDNODES");
  f.ReadFloatMatrix(d, nodes, grid.Nodes);
  f.FindSection("GRIDEDGES");
  f.ReadIntMatrix(2, edges, grid.Edges);
  f.FindSection("GRIDRIBS");
  f.ReadIntMatrix(3, ribs, grid.Ribs);
  TArray2D internal;
  // Flat grids store their 2D coordinates with a zero third coordinate, so both kinds end up with
  // three coordinates per node.
  if (grid.GridDimension == 3) {
    f.FindSection("GRIDNODES3D");
    f.ReadFloatMatrix(3, nodes, grid.Nodes3D);
  } else {
    f.FindSection("GRIDNODES2D");
    f.ReadFloatMatrix(2, nodes, internal);
    grid.Nodes2D.resize(internal.size());
    for (std::size_t i = 0; i < internal.size(); ++i) grid.Nodes2D[i] = {internal[i][0], internal[i][1], 0.0};
  }
  f.FindSection("GRIDTRIANGLES");
  f.ReadIntMatrix(3, triangles, grid.Triangles);
  if (grid.GridDimension == 3) {
    f.FindSection("GRIDTETRAHEDRA");
    f.ReadIntMatrix(4, tetrahedra, grid.Tetrahedra);
  }
  TArray2D coefficients;
  f.FindSection("GRIDEP");
  // The file holds edges values on one row, so front() is the whole coefficient list; the same
  // holds for ribs in GRIDRP.
  f.ReadFloatMatrix(edges, 1, coefficients);
  grid.EP = std::move(coefficients.front());
  f.FindSection("GRIDRP");
  f.ReadFloatMatrix(ribs, 1, coefficients);
  grid.RP = std::move(coefficients.front());
  // Checks every index and count before anything is built from them.
  grid.BuildElasticMatrices();

  TArray1D mean;
  // A present but empty MAINCOMPS counts as missing, and kFileComponents components are then
  // computed from the data set's values and weights.
  if (f.FindSection("MAINCOMPS") && !f.AtSectionEnd()) {
    f.ReadFloatMatrix(d, d, c.components);
    c.hasComponents = true;
  } else {
    PrincipalComponents(data.Values, c.components, mean, kFileComponents, data.Weights);
  }

  // Everything is read and checked: the map takes it over.
  map.DataFileName = std::move(c.dataFileName);
  map.NumCol = c.numCol;
  map.NumRow = c.numRow;
  map.Initialization = c.init;
  map.Size = c.size;
  map.Epsilon = c.epsilon;
  map.Noise = c.noise ? 1 : 0;
  map.Lambda = c.lambda;
  map.Mu = c.mu;
  map.Discrete = c.discrete ? 1 : 0;
  map.Smoothness = c.smoothness;
  map.TonePairs = std::move(c.tonePairs);
  map.GridType = c.gridType;
  map.Grid = std::move(c.grid);
  map.FitCurves.clear();  // they were of the grid replaced
  map.ProjectionsValid = 0;
  map.AllocateWorkArrays();
  map.PrepareBasis();
  map.Components = std::move(c.components);
  // Components read from the file leave Mean and MeanCopy as they were; only computed components
  // bring a new mean.
  if (!c.hasComponents) {
    map.Mean = mean;
    map.MeanCopy = std::move(mean);
  }
}

// The whole file is read into memory before parsing begins.
void ReadMapFile(const std::string& path, TMap& map) { ReadMapText(ReadTextFile(path), map); }

// Without a valid current map nothing is written and no error is given.
void TData::SaveMap(const std::string& fileName) const {
  if (CurrentMap < 0 || CurrentMap >= MapCount()) return;
  WriteFileAtomic(MapFileName(fileName), MapFileText(*this, *Maps[static_cast<std::size_t>(CurrentMap)]));
}

// The map takes the file's name without extension only after a successful read; any failure
// returns false and puts the message in error when one is given.
bool TData::LoadMap(const std::string& fileName, std::string* error) {
  try {
    if (CurrentMap < 0 || CurrentMap >= MapCount()) Fail("the data set " + Name + " has no current map.");
    TMap& map = *Maps[static_cast<std::size_t>(CurrentMap)];
    ReadMapFile(MapFileName(fileName), map);
    map.Name = FileNameWithoutExt(fileName);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace tessavo
