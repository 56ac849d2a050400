/*
 * Turns values into colours and cuts triangles along colour-band boundaries. The scale functions
 * round through Component, and the row routines fill (R, G, B) rows of fractions. Band cutting
 * runs in three steps that share BandIndex. First, SplitEdge walks one edge and appends its ends
 * and boundary crossings, each tagged with a band index, to a BandPoints buffer. Then BandGroups
 * orders those points by band with a stable counting sort, and each group becomes one polygon.
 * SplitEdgeByBands and AssembleBandPolygons expose the first and last steps with rows as the
 * interchange form, while ColorBands runs all three per triangle on flat buffers spread over
 * threads.
 */
#include "core/scene/colorscales.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>

#include "core/numtext.h"
#include "core/numerics/parallel.h"

namespace tessavo {

namespace {

// A colour component: the nearest whole number, halves to even, kept inside
// the range of int (NaN gives 0).
int Component(double x) {
  // Clamping in long long before the narrowing cast turns an out-of-range result into the int
  // minimum or maximum instead of truncating it.
  const long long r = RoundToInt(x);
  return static_cast<int>(std::clamp<long long>(r, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Only the row length is checked: neither lo <= hi nor ascending band order is enforced, and
// BandIndex and SplitEdge use whatever order they are given.
void CheckBands(const TArray2D& Bands) {
  for (const TArray1D& b : Bands)
    if (b.size() < 3) throw TessavoError("A colour band needs a lower bound, an upper bound and a value.");
}

// Index of the band that holds X (see BandValue); -1 for an empty table.
int BandIndex(const TArray2D& Bands, double X) {
  const int n = static_cast<int>(Bands.size());
  if (n == 0) return -1;
  int index = -1;
  bool aboveAll = true;
  // Every band is scanned, so when bands overlap the last one holding X wins. With bands (0,1] and
  // (1,2]: X = 1 gives 0, and X = 5 lies above both and gives 1. X = 0 or X = -3 lies in neither
  // band and is not above both, so each gives 0. A NaN X passes neither test and also gives 0.
  for (int b = 0; b < n; ++b) {
    const TArray1D& band = Bands[static_cast<std::size_t>(b)];
    if (band[0] < X && X <= band[1]) index = b;
    // aboveAll stays true only if X exceeds every hi; the negated test keeps a NaN X from counting
    // as above.
    if (!(X > band[1])) aboveAll = false;
  }
  if (index >= 0) return index;
  return aboveAll ? n - 1 : 0;
}

// b comes from BandIndex or from a point's stored band, and CheckBands has guaranteed the third
// entry exists.
double ValueOfBand(const TArray2D& Bands, int b) { return Bands[static_cast<std::size_t>(b)][2]; }

// Points on the boundary of one triangle, stored flat: dim coordinates per
// point, and per point its band index.
struct BandPoints {
  // dim is set by Clear and applies to every point, so all points in one buffer have the same
  // length.
  std::size_t dim = 0;
  TArray1D coords;
  std::vector<int> bands;

  std::size_t size() const { return bands.size(); }
  // Point i starts at i * dim in coords; the pointer is invalidated by the next Add if coords
  // reallocates.
  const double* At(std::size_t i) const { return coords.data() + i * dim; }
  // clear keeps the vectors' capacity, which lets ColorBands reuse one buffer for every triangle
  // in a thread's range.
  void Clear(std::size_t d) {
    dim = d;
    coords.clear();
    bands.clear();
  }
  void Add(const double* p, int band) {
    coords.insert(coords.end(), p, p + dim);
    bands.push_back(band);
  }
  // Linear interpolation P + t (Q - P) per coordinate, so t = 0 gives P and t = 1 lands on Q.
  void AddBetween(const double* p, const double* q, double t, int band) {
    for (std::size_t i = 0; i < dim; ++i) coords.push_back(p[i] + t * (q[i] - p[i]));
    bands.push_back(band);
  }
};

// Appends the points of segment PQ (see SplitEdgeByBands) to out. The table
// must not be empty.
void SplitEdge(const double* P, const double* Q, const TArray2D& Bands, double fP, double fQ, BandPoints& out) {
  const int n = static_cast<int>(Bands.size());
  out.Add(P, BandIndex(Bands, fP));
  auto cross = [&](double level, int band) {
    // Only called when fQ differs from fP, so the division is never by zero; t is where the linear
    // value reaches level.
    const double t = (level - fP) / (fQ - fP);
    // The closed range means a level equal to fP or fQ adds another copy of P or Q, tagged with
    // that band.
    if (t >= 0.0 && t <= 1.0) out.AddBetween(P, Q, t, band);
  };
  // Rising values visit bands in table order, lo before hi, which for ascending bands is
  // increasing t. Example: fP = 0, fQ = 2, bands (0,1] and (1,2]. The output is P (band 0), P
  // again at lo 0 (band 0), the midpoint at hi 1 (band 0), the midpoint again at lo 1 (band 1), Q
  // at hi 2 (band 1), then Q (band 1).
  if (fQ > fP) {
    for (int b = 0; b < n; ++b) {
      cross(Bands[static_cast<std::size_t>(b)][0], b);
      cross(Bands[static_cast<std::size_t>(b)][1], b);
    }
  } else if (fQ < fP) {
    for (int b = n - 1; b >= 0; --b) {
      cross(Bands[static_cast<std::size_t>(b)][1], b);
      cross(Bands[static_cast<std::size_t>(b)][0], b);
    }
  }
  out.Add(Q, BandIndex(Bands, fQ));
}

// Orders points by band: one group per band met, groups in order of first
// occurrence, the points of a group in their own order. Scratch sizes grow
// with the input; nothing is capped.
struct BandGroups {
  std::vector<int> groupBand;   // band index of each group
  std::vector<std::size_t> start;  // group g holds order[start[g] .. start[g+1])
  std::vector<std::size_t> order;  // point indices
  std::vector<int> slot;        // band -> group, -1 when not met yet
  std::vector<int> groupOf;     // point -> group

  // A stable counting sort. Example: bands [2, 0, 2, 1] give groups for 2, 0 and 1 in that order,
  // groupOf [0, 1, 0, 2], start [0, 2, 3, 4] and order [0, 2, 1, 3]. Every band must lie in 0 ..
  // bandCount - 1.
  void Build(const std::vector<int>& bands, int bandCount) {
    // slot only grows, and its entries are all -1 between calls, so one BandGroups can serve any
    // number of Builds.
    if (slot.size() < static_cast<std::size_t>(bandCount)) slot.resize(static_cast<std::size_t>(bandCount), -1);
    groupBand.clear();
    groupOf.resize(bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
      int& s = slot[static_cast<std::size_t>(bands[i])];
      if (s < 0) {
        s = static_cast<int>(groupBand.size());
        groupBand.push_back(bands[i]);
      }
      groupOf[i] = s;
    }
    // Resetting only the bands met restores slot to all -1 in time proportional to the groups, not
    // the band count; the next Build relies on this.
    for (int b : groupBand) slot[static_cast<std::size_t>(b)] = -1;
    start.assign(groupBand.size() + 1, 0);
    // Counts are stored one place ahead so that the running sum below turns start into each
    // group's first position.
    for (int g : groupOf) ++start[static_cast<std::size_t>(g) + 1];
    for (std::size_t g = 0; g < groupBand.size(); ++g) start[g + 1] += start[g];
    order.resize(bands.size());
    std::vector<std::size_t>& fill = scratchFill;
    // fill holds the next free position of each group; keeping it as a member lets repeated Builds
    // reuse its storage.
    fill.assign(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < bands.size(); ++i) order[fill[static_cast<std::size_t>(groupOf[i])]++] = i;
  }
  std::size_t Count() const { return groupBand.size(); }

 private:
  std::vector<std::size_t> scratchFill;
};

// The number of coordinates that all the given rows have.
std::size_t CommonLength(std::initializer_list<const TArray1D*> rows) {
  // Starting from the largest size_t makes the minimum right for any non-empty list.
  std::size_t d = std::numeric_limits<std::size_t>::max();
  for (const TArray1D* r : rows) d = std::min(d, r->size());
  return d;
}

// Reads the points of edge lists made by SplitEdgeByBands back into flat form.
void ReadEdgeLists(std::initializer_list<const TArray2D*> lists, BandPoints& out, int& bandCount) {
  std::size_t dim = std::numeric_limits<std::size_t>::max();
  for (const TArray2D* l : lists)
    for (const TArray1D& r : *l) {
      if (r.size() < 2) throw TessavoError("A band point needs a value and a band number.");
      // dim is the shortest row less its two trailing entries, so every row can supply dim
      // coordinates.
      dim = std::min(dim, r.size() - 2);
    }
  // With no rows at all, dim falls back to 0 instead of the sentinel.
  if (dim == std::numeric_limits<std::size_t>::max()) dim = 0;
  out.Clear(dim);
  bandCount = 0;
  for (const TArray2D* l : lists)
    for (const TArray1D& r : *l) {
      const double b = r.back();
      // The band number is stored as a double. It must be a whole number in [0, 1e9), a test NaN
      // also fails, before it is cast to int.
      if (!(b >= 0.0 && b < 1e9) || b != std::floor(b)) throw TessavoError("A band point has no valid band number.");
      const int band = static_cast<int>(b);
      // bandCount ends one past the largest band seen, the size BandGroups::Build needs for its
      // slot table.
      bandCount = std::max(bandCount, band + 1);
      out.Add(r.data(), band);
    }
}

}  // namespace

void RainbowColor(int& R, int& G, int& B, double T) {
  // Each quarter ramps one component by 1020 = 4 x 255 per unit, so it spans 0..255. Example: T =
  // 0.3 gives B = round(255 - 51) = 204, colour (0, 255, 204). T = 0.125 gives G = 127.5, which
  // rounds to the even 128.
  if (T <= 0.25) {
    R = 0;
    G = Component(1020.0 * T);
    B = 255;
  } else if (T <= 0.5) {
    R = 0;
    G = 255;
    B = Component(255.0 - 1020.0 * (T - 0.25));
  } else if (T <= 0.75) {
    R = Component(1020.0 * (T - 0.5));
    G = 255;
    B = 0;
  } else {
    R = 255;
    G = Component(255.0 - 1020.0 * (T - 0.75));
    B = 0;
  }
}

void GreenRedColor(int& R, int& G, int& B, double T) {
  // Both ramps start at 10 and rise by 490 per unit away from 0.5. So T = 0 gives G = 255, T = 1
  // gives R = 255, and T = 0.5 leaves (10, 10, 10).
  R = G = B = 10;
  if (T > 0.5) R = Component(10.0 + 490.0 * (T - 0.5));
  if (T < 0.5) G = Component(10.0 + 490.0 * (0.5 - T));
}

void BlackWhiteColor(int& R, int& G, int& B, double T) { R = G = B = Component(255.0 - 255.0 * T); }

void BivariateColor(int& R, int& G, int& B, double U, double V) {
  // Example: U = V = 0 gives (255, 128, 0), with G = 127.5 rounded to even; U = V = 1 gives (0,
  // 128, 200).
  R = Component(255.0 * (1.0 - U / 2.0 - V / 2.0));
  G = Component(255.0 * (0.5 - U / 2.0 + V / 2.0));
  B = Component(200.0 * U);
}

void RainbowColumn(TArray2D& Rows) {
  for (TArray1D& row : Rows) {
    if (row.empty()) continue;
    // The value is first snapped to a whole step k of 255, and T = 1 - k/255 reverses the scale.
    // Example: 0 gives T = 1, red, row (1, 0, 0); 1 gives T = 0, blue, row (0, 0, 1).
    const int k = Component(255.0 * row[0]);
    int r = 0, g = 0, b = 0;
    RainbowColor(r, g, b, 1.0 - k / 255.0);
    row.assign({r / 255.0, g / 255.0, b / 255.0});
  }
}

void ColorRows(int N, TColor /*unused*/, TColor Color, TArray2D& Rows) {
  const TArray1D row{ColorR(Color) / 255.0, ColorG(Color) / 255.0, ColorB(Color) / 255.0};
  // A negative N counts as 0, so Rows becomes empty.
  Rows.assign(static_cast<std::size_t>(std::max(N, 0)), row);
}

namespace {
// Row := (R/256, G/256, B/256) of C, in the row's own storage.
void SetRowOf256(TArray1D& row, std::int32_t c) {
  const TColor color = static_cast<TColor>(c);
  // Dividing by 256 keeps a full component below 1: 255 becomes 0.99609375.
  row.assign({ColorR(color) / 256.0, ColorG(color) / 256.0, ColorB(color) / 256.0});
}
}  // namespace

void ColorsToRGB(const TArray1I& Colors, TArray2D& Rows) {
  // Rows is sized before any thread starts, so each thread only writes rows that already exist and
  // nothing reallocates during the loop. Up to 16384 colours run on the calling thread alone.
  Rows.resize(Colors.size());
  ParallelFor(Colors.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) SetRowOf256(Rows[i], Colors[i]);
  }, 16384);
}

void SetRowColors(TArray2D& Rows, const TArray1I& Indices, const TArray1I& Colors) {
  const std::size_t n = std::min(Indices.size(), Colors.size());
  // Pairs beyond the shorter array are ignored. A repeated index is set by each of its pairs in
  // turn, so its last pair wins.
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t i = Indices[k];
    if (i < 0 || static_cast<std::size_t>(i) >= Rows.size()) continue;
    SetRowOf256(Rows[static_cast<std::size_t>(i)], Colors[k]);
  }
}

double BandValue(const TArray2D& Bands, double X) {
  CheckBands(Bands);
  const int b = BandIndex(Bands, X);
  // BandIndex gives -1 only for an empty table, which maps to 0 here.
  return b < 0 ? 0.0 : ValueOfBand(Bands, b);
}

void SplitEdgeByBands(const TArray1D& P, const TArray1D& Q, const TArray2D& Bands, double fP, double fQ,
                      TArray2D& Points) {
  CheckBands(Bands);
  Points.clear();
  // An empty table leaves Points cleared, since SplitEdge needs a band to tag P and Q with.
  if (Bands.empty()) return;
  BandPoints pts;
  // Only the coordinates that P and Q both have are used, so the extra entries of a longer row are
  // dropped.
  pts.Clear(CommonLength({&P, &Q}));
  SplitEdge(P.data(), Q.data(), Bands, fP, fQ, pts);
  Points.resize(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    TArray1D& row = Points[i];
    row.assign(pts.At(i), pts.At(i) + pts.dim);
    row.push_back(ValueOfBand(Bands, pts.bands[i]));
    // The band index goes last, stored as a double; ReadEdgeLists reads it back from there.
    row.push_back(pts.bands[i]);
  }
}

void AssembleBandPolygons(const TArray2D& AB, const TArray2D& BC, const TArray2D& CA, TArray3D& Polygons,
                          TArray1D& Values) {
  BandPoints pts;
  int bandCount = 0;
  // ReadEdgeLists has checked that every row has at least two entries, which keeps the
  // second-to-last read below in range.
  ReadEdgeLists({&AB, &BC, &CA}, pts, bandCount);
  // The band value of each point, in the same order as pts.
  TArray1D pointValues;
  for (const TArray2D* l : {&AB, &BC, &CA})
    for (const TArray1D& r : *l) pointValues.push_back(r[r.size() - 2]);
  BandGroups groups;
  groups.Build(pts.bands, bandCount);
  // One polygon per group, with groups in order of first occurrence along AB, BC, CA.
  Polygons.assign(groups.Count(), {});
  Values.assign(groups.Count(), 0.0);
  for (std::size_t g = 0; g < groups.Count(); ++g) {
    for (std::size_t k = groups.start[g]; k < groups.start[g + 1]; ++k) {
      const std::size_t i = groups.order[k];
      TArray1D row(pts.At(i), pts.At(i) + pts.dim);
      row.push_back(pointValues[i]);
      Polygons[g].push_back(std::move(row));
    }
    // Without a band table, the polygon's value is whatever the first point of its group carried
    // in its row.
    Values[g] = pointValues[groups.order[groups.start[g]]];
  }
}

void SplitTriangleByBands(const TArray1D& A, const TArray1D& B, const TArray1D& C, TArray3D& Polygons,
                          TArray1D& Values, const TArray2D& Bands, double fA, double fB, double fC) {
  TArray2D ab, bc, ca;
  // Walking A to B, B to C, then C to A makes the three lists together go once round the triangle.
  SplitEdgeByBands(A, B, Bands, fA, fB, ab);
  SplitEdgeByBands(B, C, Bands, fB, fC, bc);
  SplitEdgeByBands(C, A, Bands, fC, fA, ca);
  AssembleBandPolygons(ab, bc, ca, Polygons, Values);
}

namespace {

// The band polygons of a run of triangles, with vertex numbers local to the run.
struct BandBlock {
  TArray1D coords;                // coordinates of every new vertex, flat
  std::vector<std::size_t> dims;  // coordinates per vertex of each polygon
  std::vector<std::size_t> sizes; // points per polygon
  TArray1D values;                // band value per polygon
  // The total points over all polygons; ColorBands prefix-sums it across blocks to place each
  // block's rows.
  std::size_t vertexCount = 0;
};

}  // namespace

void ColorBands(TArray2I& Triangles, TArray2D& Vertices, TArray2D& VertexValues, const TArray2D& Bands) {
  CheckBands(Bands);
  // An empty table returns before anything is built, leaving all three arrays as given.
  if (Bands.empty()) return;
  const int bandCount = static_cast<int>(Bands.size());
  const std::size_t nTri = Triangles.size();
  // Triangles go in fixed blocks of 512, so each block's output and its place in the result depend
  // only on the triangle order, not on which thread ran it.
  constexpr std::size_t kBlock = 512;
  const std::size_t nBlocks = (nTri + kBlock - 1) / kBlock;
  std::vector<BandBlock> blocks(nBlocks);

  // First pass: each block cuts its triangles into its own BandBlock and writes nothing shared.
  // Any error thrown here reaches the caller through ParallelFor before the mesh has changed. A
  // minimum of 1 block per thread lets even two blocks run on two threads.
  ParallelFor(
      nBlocks,
      [&](std::size_t first, std::size_t last) {
        // Scratch buffers are made once per thread range and reused for every triangle in it.
        BandPoints pts;
        BandGroups groups;
        for (std::size_t k = first; k < last; ++k) {
          BandBlock& out = blocks[k];
          const std::size_t end = std::min(nTri, (k + 1) * kBlock);
          for (std::size_t t = k * kBlock; t < end; ++t) {
            const TArray1I& tri = Triangles[t];
            // Fewer than three entries throw; only the first three are used.
            if (tri.size() < 3) throw TessavoError("A surface triangle needs three corners.");
            const TArray1D* corner[3];
            double f[3];
            for (int c = 0; c < 3; ++c) {
              const std::int32_t v = tri[static_cast<std::size_t>(c)];
              // A corner must exist in both Vertices and VertexValues and have a non-empty value
              // row; its value is that row's first entry.
              if (v < 0 || static_cast<std::size_t>(v) >= Vertices.size() ||
                  static_cast<std::size_t>(v) >= VertexValues.size() ||
                  VertexValues[static_cast<std::size_t>(v)].empty())
                throw TessavoError("A surface triangle names a vertex that does not exist.");
              corner[c] = &Vertices[static_cast<std::size_t>(v)];
              f[c] = VertexValues[static_cast<std::size_t>(v)][0];
            }
            // All three corners use one dimension, the smallest of their lengths.
            pts.Clear(CommonLength({corner[0], corner[1], corner[2]}));
            // Edges 0-1, 1-2 and 2-0 in turn append the points round the triangle, each corner
            // twice, as SplitTriangleByBands does.
            for (int c = 0; c < 3; ++c) {
              const int d = (c + 1) % 3;
              SplitEdge(corner[c]->data(), corner[d]->data(), Bands, f[c], f[d], pts);
            }
            // Every band index comes from this table, so all lie below bandCount.
            groups.Build(pts.bands, bandCount);
            for (std::size_t g = 0; g < groups.Count(); ++g) {
              for (std::size_t j = groups.start[g]; j < groups.start[g + 1]; ++j) {
                const double* p = pts.At(groups.order[j]);
                out.coords.insert(out.coords.end(), p, p + pts.dim);
              }
              const std::size_t m = groups.start[g + 1] - groups.start[g];
              // dims repeats the triangle's dimension for each polygon, because triangles in one
              // block can have corners of different lengths.
              out.dims.push_back(pts.dim);
              out.sizes.push_back(m);
              // Unlike AssembleBandPolygons, this takes the value from the table, through the
              // group's band.
              out.values.push_back(ValueOfBand(Bands, groups.groupBand[g]));
              out.vertexCount += m;
            }
          }
        }
      },
      1);

  // A serial prefix sum over blocks in index order gives each block its first vertex and polygon
  // number. Example: if block 0 has 10 points in 4 polygons, block 1 starts at vertex 10 and
  // polygon 4.
  std::size_t vertexTotal = 0, polygonTotal = 0;
  std::vector<std::size_t> vertexBase(nBlocks), polygonBase(nBlocks);
  for (std::size_t k = 0; k < nBlocks; ++k) {
    vertexBase[k] = vertexTotal;
    polygonBase[k] = polygonTotal;
    vertexTotal += blocks[k].vertexCount;
    polygonTotal += blocks[k].sizes.size();
  }
  // Vertex numbers are stored as int32, so the total is checked before the output arrays are
  // allocated.
  if (vertexTotal > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw TessavoError("The colour bands give too many surface points.");

  TArray2D newVertices(vertexTotal);
  TArray2D newValues(vertexTotal);
  TArray2I newLists(polygonTotal);
  // Each block writes only its own slices, starting at its bases, so blocks fill disjoint rows in
  // parallel.
  ParallelFor(
      nBlocks,
      [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
          const BandBlock& blk = blocks[k];
          std::size_t v = vertexBase[k];
          const double* c = blk.coords.data();
          for (std::size_t p = 0; p < blk.sizes.size(); ++p) {
            const std::size_t m = blk.sizes[p];
            const double value = blk.values[p];
            TArray1I& list = newLists[polygonBase[k] + p];
            list.resize(m);
            for (std::size_t j = 0; j < m; ++j) {
              // Points are read back in the order they were appended, and c advances by each
              // polygon's own dimension.
              newVertices[v + j].assign(c, c + blk.dims[p]);
              c += blk.dims[p];
              // Every point gets a three-entry value row holding its polygon's band value.
              newValues[v + j].assign(3, value);
              // Filling from the end stores the points last first: points v, v+1, v+2 give the
              // list (v+2, v+1, v).
              list[m - 1 - j] = static_cast<std::int32_t>(v + j);
            }
            v += m;
          }
        }
      },
      1);

  // The inputs are replaced only after both passes have finished, and no polygon refers to the old
  // vertex rows.
  Triangles = std::move(newLists);
  Vertices = std::move(newVertices);
  VertexValues = std::move(newValues);
}

}  // namespace tessavo
