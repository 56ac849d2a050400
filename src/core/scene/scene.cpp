/*
 * Holds the drawable objects of a map scene (point markers, polyline and polygon meshes, extra
 * solids) and the process-wide texture list. Point objects turn their rows into fill-triangle and
 * outline-segment vertex batches through their owning view's marker tables, and pick rows through
 * the view's projection. Meshes build a float batch that is cached under a key of view, view stamp
 * and revision. Each object can produce a 64-bit digest of what it draws, built from per-block
 * digests so that the result does not depend on the number of cores. Textures are BMP files
 * decoded to RGB rows, bottom row first, and replaced as a whole list with a generation counter.
 */
#include "core/scene/scene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/numtext.h"
#include "core/numerics/parallel.h"
#include "core/io/textio.h"
#include "core/numerics/vectors.h"
#include "core/scene/vismap.h"

namespace tessavo {

namespace {

// Clamps a colour fraction to 0..1 as a float; the test !(c > 0) also sends NaN to 0, so -0.2 and
// NaN give 0 and 1.7 gives 1.
float Unit(double c) {
  if (!(c > 0)) return 0.0f;  // also NaN
  return c >= 1 ? 1.0f : static_cast<float>(c);
}

// Only the first three entries are used; longer rows are accepted.
bool HasXYZ(const TArray1D& row) { return row.size() >= 3; }

// Missing values and other non-finite coordinates are not drawn.
bool FiniteXYZ(const TArray1D& row) {
  return HasXYZ(row) && std::isfinite(row[0]) && std::isfinite(row[1]) && std::isfinite(row[2]);
}

// A colour list shorter than the points, or a row of fewer than three entries, gives black, so
// such points still draw.
void PutColor(float* dst, const TArray2D& rows, std::size_t i) {
  if (i < rows.size() && rows[i].size() >= 3) {
    dst[0] = Unit(rows[i][0]);
    dst[1] = Unit(rows[i][1]);
    dst[2] = Unit(rows[i][2]);
  } else {
    dst[0] = dst[1] = dst[2] = 0.0f;
  }
}

// A 64-bit digest fed word by word: four lanes taking the words in turn,
// each word multiplied in, turned and multiplied again (the rounds of
// xxHash64), so that the lanes run side by side; the lanes and the word
// count are mixed together at the end. Rows of three (positions, colours)
// go in as four words at once: their length and their values.
class TDigest {
public:
  // The lane is picked by the word's position (count_ mod 4), so the fifth word enters a1_ after
  // the first went to a0_, and the digest depends on word order.
  void Add(std::uint64_t w) {
    switch (count_++ & 3) {
      case 0: a0_ = Round(a0_, w); break;
      case 1: a1_ = Round(a1_, w); break;
      case 2: a2_ = Round(a2_, w); break;
      default: a3_ = Round(a3_, w); break;
    }
  }
  // One word into each lane.
  void Add4(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2, std::uint64_t w3) {
    a0_ = Round(a0_, w0);
    a1_ = Round(a1_, w1);
    a2_ = Round(a2_, w2);
    a3_ = Round(a3_, w3);
    // Adding 4 keeps the low two bits of count_, so later single Adds keep their lane phase, and
    // Value still sees the full word count.
    count_ += 4;
  }
  // Bit pattern, so 0.0 and -0.0, or NaNs with different payloads, give different words; int32
  // goes through uint32, so -1 becomes 0xFFFFFFFF rather than a sign-extended word.
  static std::uint64_t Word(double x) { return std::bit_cast<std::uint64_t>(x); }
  static std::uint64_t Word(std::int32_t x) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)); }
  template <class T>
  void AddRow(const std::vector<T>& row) {
    // A row of three goes in as one Add4 whose first word is its length, so rows of different
    // lengths with equal leading values still differ.
    if (row.size() == 3) {
      Add4(3, Word(row[0]), Word(row[1]), Word(row[2]));
      return;
    }
    Add(static_cast<std::uint64_t>(row.size()));
    AddItems(row, 0, row.size());
  }
  // Items first..last-1 of an array of numbers or of rows.
  template <class T>
  void AddItems(const std::vector<T>& items, std::size_t first, std::size_t last) {
    // Numbers go four at a time and the rest one by one: 10 numbers give two Add4 calls and then
    // two Adds.
    if constexpr (std::is_arithmetic_v<T>) {
      std::size_t i = first;
      for (; i + 4 <= last; i += 4) Add4(Word(items[i]), Word(items[i + 1]), Word(items[i + 2]), Word(items[i + 3]));
      for (; i < last; ++i) Add(Word(items[i]));
    } else {
      // Rows are added one by one, each carrying its length.
      for (std::size_t i = first; i < last; ++i) AddRow(items[i]);
    }
  }
  std::uint64_t Value() const {
    // Starts from the word count, folds each lane in, then mixes by shifts and multiplies; an
    // empty digest still yields a value from the starting lanes.
    std::uint64_t h = count_ * kP5;
    for (std::uint64_t a : {a0_, a1_, a2_, a3_}) h = (h ^ (std::rotl(a * kP2, 31) * kP1)) * kP1 + kP4;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
  }

private:
  static constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL, kP2 = 0xC2B2AE3D27D4EB4FULL,
                                 kP3 = 0x165667B19E3779F9ULL, kP4 = 0x85EBCA77C2B2AE63ULL,
                                 kP5 = 0x27D4EB2F165667C5ULL;
  static std::uint64_t Round(std::uint64_t a, std::uint64_t w) { return std::rotl(a + w * kP2, 31) * kP1; }
  // 0 - kP1 wraps modulo 2^64 because the type is unsigned.
  std::uint64_t a0_ = kP1 + kP2, a1_ = kP2, a2_ = 0, a3_ = 0 - kP1;
  std::uint64_t count_ = 0;
};

// The digest of an array's elements (numbers, or rows with their lengths),
// its length included, taken in fixed blocks on all cores and combined in
// order.
template <class T>
std::uint64_t ArrayDigest(const std::vector<T>& items) {
  // Fixed blocks make the result independent of the thread split: 10000 items give blocks of 4096,
  // 4096 and 1808, each digested alone and then combined in block order after the item count; an
  // empty array digests only its length 0.
  constexpr std::size_t kBlock = 4096;
  const std::size_t blocks = (items.size() + kBlock - 1) / kBlock;
  std::vector<std::uint64_t> part(blocks, 0);
  ParallelFor(blocks, [&](std::size_t b, std::size_t e) {
    for (std::size_t k = b; k < e; ++k) {
      TDigest d;
      d.AddItems(items, k * kBlock, std::min(items.size(), (k + 1) * kBlock));
      part[k] = d.Value();
    }
  }, 1);
  TDigest d;
  d.Add(static_cast<std::uint64_t>(items.size()));
  for (std::uint64_t p : part) d.Add(p);
  return d.Value();
}

}  // namespace

// ---- TVisObject ----

TVisObject::~TVisObject() {
  // Leaves the owning list, so the list never holds a pointer to a destroyed object.
  if (Owner) Owner->Remove(this);
}

// The base object has nothing to pick and leaves Indices unchanged.
void TVisObject::Pick(int, int, int, int, TArray1I&) const {}

TVisMap* TVisObject::View() const { return Owner ? Owner->View : nullptr; }

// ---- TVisPoint ----

const TVisPoint* FirstPointObject(const TVisObjects& objects) {
  // The first point object in list order, or null when there is none.
  for (const TVisObject* obj : objects)
    if (const auto* points = dynamic_cast<const TVisPoint*>(obj)) return points;
  return nullptr;
}

// Kind 1 keeps point digests apart from mesh digests (2 and 3); the view's marker tables are
// included because the drawn shapes come from them.
std::optional<std::uint64_t> TVisPoint::DrawnDigest() const {
  TDigest d;
  d.Add(std::uint64_t{1});  // the kind: point markers
  const TVisMap* view = View();
  d.Add(static_cast<std::uint64_t>(view != nullptr));
  if (view) {
    for (const TArray3D* table : {&view->Markers, &view->EdgeMarkers}) {
      d.Add(static_cast<std::uint64_t>(table->size()));
      for (const TArray2D& shape : *table) d.Add(ArrayDigest(shape));
    }
  }
  d.Add(ArrayDigest(Points));
  d.Add(ArrayDigest(Shapes));
  d.Add(ArrayDigest(DrawSizes));
  d.Add(ArrayDigest(FillColors));
  d.Add(ArrayDigest(EdgeColors));
  // The flags are two long rows: each digested over the cores.
  d.Add(static_cast<std::uint64_t>(Flags.size()));
  // The count comes first, so moving entries between the two flag rows changes the digest.
  for (const TArray1I& row : Flags) d.Add(ArrayDigest(row));
  return d.Value();
}

// False, with X = Y = 0, when there is no view, the index is out of range, the row is short, or
// the projection fails or is not finite.
bool TVisPoint::GetWindowPos(int I, int& X, int& Y) const {
  X = Y = 0;
  const TVisMap* view = View();
  if (!view || I < 0 || static_cast<std::size_t>(I) >= Points.size() || !HasXYZ(Points[I])) return false;
  double wx = 0, wy = 0;
  const TArray1D& p = Points[static_cast<std::size_t>(I)];
  if (!view->Project(p[0], p[1], p[2], wx, wy)) return false;
  if (!std::isfinite(wx) || !std::isfinite(wy)) return false;
  X = static_cast<int>(RoundToInt(wx));
  // The projection counts y up from the bottom and the window counts down: at height 600, wy = 100
  // gives Y = 500.
  Y = view->Height() - static_cast<int>(RoundToInt(wy));
  return true;
}

// A click takes rows within Sizes[i] pixels of their projected centre (rows past Sizes are
// skipped); a band takes rows strictly inside, reading (X0, Y0) as the upper-left and (X, Y) as
// the lower-right window corner.
void TVisPoint::Pick(int X, int Y, int X0, int Y0, TArray1I& Indices) const {
  const TVisMap* view = View();
  if (!view) return;
  const std::size_t n = Points.size();
  const double h = view->Height();
  const bool click = X == X0 && Y == Y0;
  std::vector<std::uint8_t> taken(n, 0);
  ParallelFor(n, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const TArray1D& p = Points[i];
      if (!HasXYZ(p)) continue;
      double wx = 0, wy = 0;
      if (!view->Project(p[0], p[1], p[2], wx, wy)) continue;
      if (click) {
        if (i >= Sizes.size()) continue;
        const double dx = X - wx;
        const double dy = (h - Y) - wy;
        taken[i] = std::sqrt(dx * dx + dy * dy) <= Sizes[i];
      } else {
        taken[i] = X0 < wx && wx < X && h - Y < wy && wy < h - Y0;
      }
    }
  }, 4096);
  // Collected serially from the flags, so indices come in ascending order whatever the thread
  // split; they are appended to Indices, not replacing it.
  for (std::size_t i = 0; i < n; ++i)
    if (taken[i]) Indices.push_back(static_cast<std::int32_t>(i));
}

// Builds the vertices of rows begin..end-1 (end clipped to Points); Flags[0][i] == 1 draws the
// fill, Flags[1][i] == 1 the outline; with no view, fewer than two flag rows or an empty range
// both batches are cleared.
void TVisPoint::MarkerBatches(std::size_t begin, std::size_t end, TVertexBatch& fill, TVertexBatch& edge) const {
  const TVisMap* view = View();
  end = std::min(end, Points.size());
  if (!view || Flags.size() < 2 || begin >= end) {
    fill.Clear();
    edge.Clear();
    return;
  }

  const TArray3D& fillTable = view->Markers;
  const TArray3D& edgeTable = view->EdgeMarkers;
  const std::size_t n = end - begin;
  // -1 when the row has no shape, size, finite position or finite size, or its shape is missing
  // from either table.
  auto shapeOf = [&](std::size_t i) -> int {
    if (i >= Shapes.size() || i >= DrawSizes.size() || !FiniteXYZ(Points[i]) || !std::isfinite(DrawSizes[i]))
      return -1;
    const int s = Shapes[i];
    if (s < 0 || static_cast<std::size_t>(s) >= fillTable.size() || static_cast<std::size_t>(s) >= edgeTable.size())
      return -1;
    return s;
  };
  // A convex outline of m corners makes m - 2 fan triangles of three vertices: a square gives 6
  // vertices.
  auto fillCount = [&](std::size_t i, int s) -> std::size_t {
    if (s < 0 || i >= Flags[0].size() || Flags[0][i] != 1) return 0;
    const std::size_t m = fillTable[s].size();
    return m >= 3 ? 3 * (m - 2) : 0;
  };
  // A closed loop of m corners makes m line pairs: a square gives 8 vertices.
  auto edgeCount = [&](std::size_t i, int s) -> std::size_t {
    if (s < 0 || i >= Flags[1].size() || Flags[1][i] != 1) return 0;
    const std::size_t m = edgeTable[s].size();
    return m >= 2 ? 2 * m : 0;
  };

  // Vertex offsets of every point (k counts from begin), then the vertices
  // in parallel.
  std::vector<std::size_t> fillAt(n + 1, 0), edgeAt(n + 1, 0);
  // Serial prefix sums: fill counts 6, 0, 6 give fillAt 0, 6, 6, 12, so each row writes its own
  // slice starting at 3 * fillAt[k] floats and the parallel writes never overlap.
  for (std::size_t k = 0; k < n; ++k) {
    const int s = shapeOf(begin + k);
    fillAt[k + 1] = fillAt[k] + fillCount(begin + k, s);
    edgeAt[k + 1] = edgeAt[k] + edgeCount(begin + k, s);
  }
  // Reused lists are only resized: every element is written below.
  fill.Coords.resize(3 * fillAt[n]);
  fill.Colors.resize(3 * fillAt[n]);
  edge.Coords.resize(3 * edgeAt[n]);
  edge.Colors.resize(3 * edgeAt[n]);

  // Writes the corners `order` of a turned marker, scaled and moved to the
  // point, with one colour.
  auto emit = [](float* xyz, float* rgb, const TArray2D& shape, const std::vector<std::size_t>& order,
                 double scale, const TArray1D& p, const float color[3]) {
    // Shape coordinates missing from a corner row read as 0; p has three finite entries, because
    // shapeOf checked them before any count was given.
    for (std::size_t v : order) {
      for (std::size_t c = 0; c < 3; ++c) {
        const double mc = c < shape[v].size() ? shape[v][c] : 0.0;
        xyz[c] = static_cast<float>(mc * scale + p[c]);
      }
      std::memcpy(rgb, color, 3 * sizeof(float));
      xyz += 3;
      rgb += 3;
    }
  };
  // Corner orders per shape: the convex outline as a fan of triangles around
  // its first corner, and the closed loop as line pairs.
  std::vector<std::vector<std::size_t>> fanOrder(fillTable.size()), loopOrder(edgeTable.size());
  // A four-corner shape gives the order 0,1,2, 0,2,3.
  for (std::size_t s = 0; s < fillTable.size(); ++s)
    for (std::size_t k = 1; k + 1 < fillTable[s].size(); ++k) fanOrder[s].insert(fanOrder[s].end(), {0, k, k + 1});
  for (std::size_t s = 0; s < edgeTable.size(); ++s)
    for (std::size_t k = 0; k < edgeTable[s].size(); ++k)
      loopOrder[s].insert(loopOrder[s].end(), {k, (k + 1) % edgeTable[s].size()});

  ParallelFor(n, [&](std::size_t b, std::size_t e) {
    float color[3];
    for (std::size_t k = b; k < e; ++k) {
      const std::size_t i = begin + k;
      if (fillAt[k + 1] > fillAt[k]) {
        PutColor(color, FillColors, i);
        // Shapes[i] is valid here because a nonzero count implies shapeOf returned a shape.
        emit(fill.Coords.data() + 3 * fillAt[k], fill.Colors.data() + 3 * fillAt[k], fillTable[Shapes[i]],
             fanOrder[Shapes[i]], DrawSizes[i], Points[i], color);
      }
      if (edgeAt[k + 1] > edgeAt[k]) {
        PutColor(color, EdgeColors, i);
        emit(edge.Coords.data() + 3 * edgeAt[k], edge.Colors.data() + 3 * edgeAt[k], edgeTable[Shapes[i]],
             loopOrder[Shapes[i]], DrawSizes[i], Points[i], color);
      }
    }
  }, 2048);
}

// ---- TVisMesh, TVisLine, TVisPol ----

const TVisMesh::Prepared& TVisMesh::Batch() const {
  // The key is the view pointer, the view's stamp and the revision; when all three match, the
  // batch built earlier is returned. A rebuild overwrites that same object, so a reference held
  // from an earlier call then sees the new data.
  const TVisMap* view = View();
  const std::uint64_t key[3] = {reinterpret_cast<std::uintptr_t>(view), view ? view->Stamp() : 0, Revision()};
  if (std::equal(key, key + 3, preparedKey_)) return prepared_;
  std::copy(key, key + 3, preparedKey_);

  const std::size_t nv = Vertices.size();
  // One float triple per vertex; unusable vertices keep zero coordinates, so every index still
  // points at its own vertex.
  prepared_.Coords.assign(3 * nv, 0.0f);
  prepared_.Colors.assign(3 * nv, 0.0f);
  prepared_.Indices.clear();
  std::vector<std::uint8_t> usable(nv, 0);
  for (std::size_t v = 0; v < nv; ++v) {
    usable[v] = FiniteXYZ(Vertices[v]);
    for (std::size_t c = 0; c < 3 && usable[v]; ++c) prepared_.Coords[3 * v + c] = static_cast<float>(Vertices[v][c]);
    PutColor(&prepared_.Colors[3 * v], Colors, v);
  }
  // A short or non-finite vertex takes its segments and polygons with it.
  auto valid = [&](std::int32_t k) { return k >= 0 && static_cast<std::size_t>(k) < nv && usable[k]; };
  for (const TArray1I& row : Lists) {
    if (IsPolygon()) {
      // A polygon with fewer than three corners, or with any bad corner, is dropped whole.
      if (row.size() < 3 || !std::all_of(row.begin(), row.end(), valid)) continue;
      // Each triangle of the fan ends with the first corner: flat shading
      // takes a triangle's colour from its last corner, and a polygon's from
      // its first, so the whole polygon keeps the first corner's colour.
      for (std::size_t k = 1; k + 1 < row.size(); ++k) {
        prepared_.Indices.push_back(static_cast<std::uint32_t>(row[k]));
        prepared_.Indices.push_back(static_cast<std::uint32_t>(row[k + 1]));
        // A pentagon gives (1,2,0), (2,3,0), (3,4,0).
        prepared_.Indices.push_back(static_cast<std::uint32_t>(row[0]));
      }
    } else {
      // Each pair of neighbours becomes a segment; a bad vertex drops only its two segments, so
      // the line shows a gap there.
      for (std::size_t k = 0; k + 1 < row.size(); ++k) {
        if (!valid(row[k]) || !valid(row[k + 1])) continue;
        prepared_.Indices.push_back(static_cast<std::uint32_t>(row[k]));
        prepared_.Indices.push_back(static_cast<std::uint32_t>(row[k + 1]));
      }
    }
  }
  return prepared_;
}

std::optional<std::uint64_t> TVisMesh::DrawnDigest() const {
  TDigest d;
  d.Add(std::uint64_t{IsPolygon() ? 3u : 2u});  // the kind: polygons or polylines
  d.Add(ArrayDigest(Vertices));
  d.Add(ArrayDigest(Lists));
  d.Add(ArrayDigest(Colors));
  return d.Value();
}

void TVisLine::SetSmooth(bool value) {
  Smooth = value ? 1 : 0;
  // The view holds one flag for all lines, so the last line to call this sets it for every line in
  // that view.
  if (TVisMap* view = View()) view->LineSmooth = value;
}

void TVisPol::SetSmooth(bool value) {
  Smooth = value ? 1 : 0;
  // The view holds one shading flag for every polygon object, set by the last caller.
  if (TVisMap* view = View()) view->SmoothShading = value;
}

// ---- additional solids ----

TAddObjectSphere::TAddObjectSphere(std::string name, const TArray1D& centre, double radius, TColor color) {
  Kind = 0;
  // Geometry rows are the centre and the one-entry radius; TextureIndex -1 means untextured.
  Geometry = {centre, {radius}};
  Color = color;
  Visible = 1;
  Name = std::move(name);
  Radius = radius;
  TextureIndex = -1;
}

TAddObjectCylinder::TAddObjectCylinder(std::string name, const TArray1D& a, const TArray1D& b, double r1,
                                       double r2, TColor color) {
  Kind = 1;
  TArray1D bRow = b;
  // b is padded with zeros or cut to a's length, so both end rows have the same width.
  bRow.resize(a.size(), 0.0);
  Geometry = {a, std::move(bRow), {r1}, {r2}};
  Color = color;
  Visible = 1;
  Name = std::move(name);
  Radius1 = r1;
  Radius2 = r2;
  TextureIndex = -1;
}

int IndexOfObjectName(const TAddObjectList& objects, std::string_view name) {
  // Searched from the end, so the last object with that name wins; null entries are skipped; -1
  // when none matches.
  for (std::size_t i = objects.size(); i-- > 0;)
    if (objects[i] && objects[i]->Name == name) return static_cast<int>(i);
  return -1;
}

std::array<double, 3> SolidColor(const TAddObject& obj) {
  const double divisor = obj.Kind == 1 ? 255.0 : 256.0;
  return {ColorR(obj.Color) / divisor, ColorG(obj.Color) / divisor, ColorB(obj.Color) / divisor};
}

// From the segment a to b: its length, the turn from +z to the axis in degrees, and the turn axis
// (-uy, ux), which is z × u. For a = (0,0,0), b = (1,0,0): length 1, angle 90, axis (0, 1). Not
// valid when a has fewer than three entries or the length is zero or not finite.
TCylinderPlacement PlaceCylinder(const TArray1D& a, const TArray1D& b) {
  TCylinderPlacement out;
  if (a.size() < 3) return out;
  const double len = std::sqrt(SqrDistance(a, b));
  if (!(len > 0) || !std::isfinite(len)) return out;
  TArray1D d;
  VecSub(b, a, d);
  d.resize(3, 0.0);
  double u[3];
  // A missing component of the difference counts as 0.
  for (int c = 0; c < 3; ++c) u[c] = IsMissing(d[c]) ? 0.0 : d[c] / len;
  out.Valid = true;
  out.Length = len;
  // The clamp keeps rounding just past ±1 from making acos return NaN.
  out.Angle = std::acos(std::clamp(u[2], -1.0, 1.0)) / 3.1415926 * 180;
  out.AxisX = -u[1];
  out.AxisY = u[0];
  if (out.AxisX == 0 && out.AxisY == 0) {
    // Along +z no turn is needed; along -z turn half round about x.
    out.AxisX = 1;
    out.AxisY = 0;
  }
  return out;
}

// ---- TVisObjects ----

void TVisObjects::Clear() {
  // Detaches only the objects owned by this list, without deleting them, so their destructors will
  // not call back into it.
  for (TVisObject* obj : items_)
    if (obj && obj->Owner == this) obj->Owner = nullptr;
  items_.clear();
}

void TVisObjects::Remove(const TVisObject* obj) {
  // Erases every occurrence of the pointer.
  std::erase(items_, obj);
}

void TVisObjects::PickObject(int X, int Y, int X0, int Y0, int ObjectIndex, TArray1I& Indices) const {
  Indices.clear();
  // An index out of range or a null entry leaves Indices empty.
  if (ObjectIndex < 0 || ObjectIndex >= Count() || !items_[ObjectIndex]) return;
  items_[ObjectIndex]->Pick(X, Y, X0, Y0, Indices);
}

// ---- textures ----

namespace {
std::vector<TTexture>& TextureList() {
  // Built on first use.
  static std::vector<TTexture> list;
  return list;
}
std::uint64_t textureGeneration = 0;
}  // namespace

// Bad entries become empty textures instead of being removed, so each index keeps its position;
// the generation rises on every call, so callers can tell that the list was replaced.
void LoadTextures(std::vector<TTexture> textures) {
  for (TTexture& t : textures) {
    const bool ok = t.Width > 0 && t.Height > 0 &&
                    t.Pixels.size() == static_cast<std::size_t>(t.Width) * static_cast<std::size_t>(t.Height) * 3;
    if (!ok) t = TTexture{};
  }
  TextureList() = std::move(textures);
  ++textureGeneration;
}

const TTexture* GetTextureBits(int Index) {
  const auto& list = TextureList();
  if (Index < 0 || static_cast<std::size_t>(Index) >= list.size()) return nullptr;
  const TTexture& t = list[static_cast<std::size_t>(Index)];
  // An empty texture reads as absent.
  return t.Pixels.empty() ? nullptr : &t;
}

int TextureCount() { return static_cast<int>(TextureList().size()); }

std::uint64_t TextureGeneration() { return textureGeneration; }

namespace {
// Little-endian: the bytes 0x36 0x00 0x00 0x00 give 54.
std::uint32_t LE(const std::uint8_t* b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | b[at + static_cast<std::size_t>(k)];
  return v;
}
}  // namespace

TTexture DecodeBmp(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  auto fail = [](const char* why) { return TessavoError(std::string("Not a usable BMP picture: ") + why); };
  // 54 bytes are the 14-byte file header plus the 40-byte info header.
  if (size < 54 || bytes[0] != 'B' || bytes[1] != 'M') throw fail("no BMP header");
  const std::uint32_t dataAt = LE(bytes, 10, 4);
  const std::uint32_t headerSize = LE(bytes, 14, 4);
  if (headerSize < 40 || 14ULL + headerSize > size) throw fail("unsupported header");
  const auto width = static_cast<std::int32_t>(LE(bytes, 18, 4));
  const auto rawHeight = static_cast<std::int32_t>(LE(bytes, 22, 4));
  const std::uint32_t bpp = LE(bytes, 28, 2);
  const std::uint32_t compression = LE(bytes, 30, 4);
  std::uint32_t colorsUsed = LE(bytes, 46, 4);
  if (compression != 0) throw fail("compressed pictures are not read");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) throw fail("unsupported pixel size");
  constexpr std::int32_t kMaxSide = 16384;
  if (width <= 0 || width > kMaxSide || rawHeight == 0 || rawHeight < -kMaxSide || rawHeight > kMaxSide)
    throw fail("bad picture size");
  // A negative height marks rows stored top row first.
  const bool topDown = rawHeight < 0;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(topDown ? -rawHeight : rawHeight);
  // Rows are padded to 4 bytes: width 3 at 24 bpp is 72 bits, so (72 + 31) / 32 * 4 = 12 bytes.
  const std::size_t stride = (w * bpp + 31) / 32 * 4;
  // The size is compared with size - dataAt only after dataAt <= size is checked, so the
  // subtraction cannot wrap.
  if (dataAt > size || stride * h > size - dataAt) throw fail("picture data cut short");

  std::vector<std::array<std::uint8_t, 3>> palette;
  if (bpp <= 8) {
    const std::uint32_t maxColors = 1U << bpp;
    if (colorsUsed == 0 || colorsUsed > maxColors) colorsUsed = maxColors;
    const std::size_t palAt = 14 + headerSize;
    const std::size_t avail = palAt <= dataAt ? (dataAt - palAt) / 4 : 0;
    // The file stores palette entries as B, G, R plus one spare byte; entries not in the file stay
    // black, and the full 1 << bpp size keeps every index in range.
    palette.resize(maxColors, {0, 0, 0});
    for (std::size_t k = 0; k < colorsUsed && k < avail; ++k)
      palette[k] = {bytes[palAt + 4 * k + 2], bytes[palAt + 4 * k + 1], bytes[palAt + 4 * k]};
  }

  TTexture t;
  t.Width = width;
  t.Height = static_cast<int>(h);
  t.Pixels.resize(w * h * 3);
  for (std::size_t r = 0; r < h; ++r) {
    const std::size_t fileRow = topDown ? h - 1 - r : r;  // output is bottom row first
    const std::uint8_t* src = bytes + dataAt + fileRow * stride;
    std::uint8_t* dst = t.Pixels.data() + r * w * 3;
    for (std::size_t x = 0; x < w; ++x, dst += 3) {
      if (bpp >= 24) {
        // A 32-bit pixel's fourth byte is skipped.
        const std::uint8_t* px = src + x * (bpp / 8);
        dst[0] = px[2];
        dst[1] = px[1];
        dst[2] = px[0];
      } else {
        const std::size_t bit = x * bpp;
        // Packed pixels fill from the high bits: at 4 bpp, x = 3 is bit 12, in byte 1, with shift
        // 8 - 4 - 4 = 0, the low nibble.
        const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
        const unsigned index = (src[bit / 8] >> shift) & ((1U << bpp) - 1);
        const auto& c = palette[index];
        dst[0] = c[0];
        dst[1] = c[1];
        dst[2] = c[2];
      }
    }
  }
  return t;
}

// Loads every regular file named text*.bmp (any case) in the folder, or in the working directory
// when folder is empty, sorted without regard to case and then by exact name as a tie-break. A
// file that fails to decode keeps an empty slot and its name goes into the returned list, so
// texture indices match the sorted positions. A directory error ends the listing without raising.
TArray1S LoadTextureFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    const std::string low = lower(name);
    // Eight characters is the shortest name with both "text" and ".bmp".
    if (low.size() >= 8 && low.starts_with("text") && low.ends_with(".bmp")) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const std::string la = lower(a), lb = lower(b);
    return la != lb ? la < lb : a < b;
  });
  std::vector<TTexture> textures;
  TArray1S failed;
  for (const std::string& name : names) {
    try {
      textures.push_back(DecodeBmp(ReadFileBytes((fs::path(folder.empty() ? "." : folder) / name).string())));
    } catch (const std::exception&) {
      textures.emplace_back();
      failed.push_back(name);
    }
  }
  LoadTextures(std::move(textures));
  return failed;
}

}  // namespace tessavo
