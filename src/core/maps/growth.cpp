/*
 * Resizes flat rectangular and hexagonal maps, adds a ring to circle maps, and grows a map by one
 * node where most records lie. To resize, the nodes are read into a surface indexed [column][row].
 * ExtrapolateGrid then extends that surface linearly past its borders, or ResampleGrid resamples
 * it at a new size. The grid is then rebuilt at the new size on a copy, elastic matrices included.
 * FractalGrowthStep partitions the data, finds the busiest node and links a new node to it;
 * ContinueGrowth decides from the preset whether another step follows.
 */
#include "core/maps/growth.h"

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/io/presets.h"
#include "core/maps/elastic.h"
#include "core/grids/grids.h"
#include "core/grids/projecting.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

void CheckSizes(int R, int C, int newR, int newC) {
  // Two rows and two columns are the least the resizers work with: extrapolation reads indices 1
  // and R-2, and resampling divides by newR-1 and newC-1.
  if (R < 2 || C < 2)
    throw TessavoError("The map must have at least 2 rows and 2 columns to be resized.");
  if (newR < 2 || newC < 2)
    throw TessavoError("The resized map would have fewer than 2 rows or 2 columns.");
}

void CheckSurface(const TArray3D& s, int R, int C) {
  // Surfaces are indexed [column][row], so the outer size must be C and each column must hold R
  // vectors.
  if (s.size() != static_cast<std::size_t>(C))
    throw TessavoError("The grid surface does not have as many columns as the grid.");
  for (const auto& column : s)
    if (column.size() != static_cast<std::size_t>(R))
      throw TessavoError("The grid surface does not have as many rows as the grid.");
}

// G0 + d·(G0 − G1), by the vector routines (a missing component stays missing).
void Continue(const TArray1D& g0, const TArray1D& g1, double d, TArray1D& r) {
  TArray1D diff;
  VecSub(g0, g1, diff);
  VecScale(diff, d, diff);
  // Adds d·(G0 − G1) to r, which the caller starts at G0; e.g. d = 2 reaches a point two steps
  // past the border along the line through the last two nodes.
  VecAdd(r, diff, r);
}

// The flat rectangular or hexagonal grid whose nodes are its R x C surface.
void CheckNetGrid(const TRectangularGrid& g) {
  const std::type_info& t = typeid(g);
  if (t != typeid(TRectangularGrid) && t != typeid(THexagonalGrid))
    throw TessavoError("Only rectangular and hexagonal maps can be extrapolated or interpolated.");
  if (g.GridDimension != 2 || g.NumDep > 1)
    throw TessavoError("Only flat two-dimensional maps can be extrapolated or interpolated.");
  if (g.NodeCount() != g.NumRow * g.NumCol)
    throw TessavoError("The map's node count does not match its rows and columns; it cannot be resized.");
  // Called with the current sizes on both sides, so it only demands at least 2 x 2.
  CheckSizes(g.NumRow, g.NumCol, g.NumRow, g.NumCol);
}

TArray3D SurfaceOf(const TRectangularGrid& g) {
  const int R = g.NumRow, C = g.NumCol;
  TArray3D s(static_cast<std::size_t>(C), TArray2D(static_cast<std::size_t>(R)));
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) s[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = g.Nodes[static_cast<std::size_t>(C * i + j)];
  return s;
}

// Makes the grid again at R x C and puts the surface on its nodes. The grid
// is rebuilt on a copy, so a failure leaves it as it was.
void Rebuild(TRectangularGrid& g, const TArray3D& s, int R, int C) {
  // The copy is made by the grid's dynamic type, so a hexagonal grid keeps its own fields through
  // MakeGrid.
  std::unique_ptr<TRectangularGrid> fresh = typeid(g) == typeid(THexagonalGrid)
                                                ? std::unique_ptr<TRectangularGrid>(new THexagonalGrid(static_cast<const THexagonalGrid&>(g)))
                                                : std::make_unique<TRectangularGrid>(g);
  fresh->NumRow = R;
  fresh->NumCol = C;
  fresh->MakeGrid();
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j)
      fresh->Nodes[static_cast<std::size_t>(C * i + j)] = s[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
  fresh->BuildElasticMatrices();
  // Assigned back through the dynamic type, since assigning through the base reference would copy
  // only the TRectangularGrid part.
  if (typeid(g) == typeid(THexagonalGrid))
    static_cast<THexagonalGrid&>(g) = std::move(static_cast<THexagonalGrid&>(*fresh));
  else
    g = std::move(*fresh);
}

}  // namespace

void ExtrapolateGrid(int Left, int Right, int Up, int Down, TArray3D& Surface, int& R, int& C) {
  // Left and Right add columns, Up and Down add rows; a negative margin drops them instead,
  // because the shift by Left and Up then starts inside the old surface.
  const int newC = C + Left + Right, newR = R + Up + Down;
  CheckSizes(R, C, newR, newC);
  CheckSurface(Surface, R, C);
  const TArray3D& G = Surface;
  TArray3D out(static_cast<std::size_t>(newC), TArray2D(static_cast<std::size_t>(newR)));
  for (int xn = 0; xn < newC; ++xn)
    for (int yn = 0; yn < newR; ++yn) {
      const int x = xn - Left, y = yn - Up;
      // Each new point starts from the nearest old node, clamped to the old ranges; a corner point
      // lies outside in both directions and gets both continuations added.
      const int cx = x < 0 ? 0 : (x > C - 1 ? C - 1 : x);
      const int cy = y < 0 ? 0 : (y > R - 1 ? R - 1 : y);
      const TArray1D& g0 = G[static_cast<std::size_t>(cx)][static_cast<std::size_t>(cy)];
      TArray1D r = g0;
      // The row displacement first, then the column one.
      if (y < 0) Continue(g0, G[static_cast<std::size_t>(cx)][1], -y, r);
      if (y > R - 1) Continue(g0, G[static_cast<std::size_t>(cx)][static_cast<std::size_t>(R - 2)], y - R + 1, r);
      // Example: Left = 1 makes new column 0 equal to G[0] + (G[0] − G[1]) in every row.
      if (x < 0) Continue(g0, G[1][static_cast<std::size_t>(cy)], -x, r);
      if (x > C - 1) Continue(g0, G[static_cast<std::size_t>(C - 2)][static_cast<std::size_t>(cy)], x - C + 1, r);
      out[static_cast<std::size_t>(xn)][static_cast<std::size_t>(yn)] = std::move(r);
    }
  Surface = std::move(out);
  R = newR;
  C = newC;
}

void ResampleGrid(int Left, int Right, int Up, int Down, TArray3D& Surface, int& R, int& C) {
  const int newC = C + Left + Right, newR = R + Up + Down;
  CheckSizes(R, C, newR, newC);
  CheckSurface(Surface, R, C);
  TArray3D out(static_cast<std::size_t>(newC), TArray2D(static_cast<std::size_t>(newR)));
  for (int x = 0; x < newC; ++x)
    for (int y = 0; y < newR; ++y) {
      // Old and new ends coincide: new column x sits at old fractional column (C−1)·x/(newC−1);
      // with C = 3 and newC = 5, x = 1 lands at 0.5. Only the total new size matters, not how it
      // splits into margins.
      const double I = static_cast<double>(C - 1) * x / (newC - 1);
      const double J = static_cast<double>(R - 1) * y / (newR - 1);
      // The vector comes from InterpolateGridVector at that fractional column and row of the old
      // surface.
      InterpolateGridVector(C, R, Surface, I, J, out[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
    }
  Surface = std::move(out);
  R = newR;
  C = newC;
}

namespace {
using TSurfaceOperation = void (*)(int, int, int, int, TArray3D&, int&, int&);

void ResizeNetGrid(TSurfaceOperation operation, int Left, int Right, int Up, int Down, TRectangularGrid& Grid) {
  CheckNetGrid(Grid);
  TArray3D s = SurfaceOf(Grid);
  int R = Grid.NumRow, C = Grid.NumCol;
  // The operation updates R and C, and Rebuild makes the grid at those sizes.
  operation(Left, Right, Up, Down, s, R, C);
  Rebuild(Grid, s, R, C);
}
}  // namespace

void ExtrapolateNetGrid(int Left, int Right, int Up, int Down, TRectangularGrid& Grid) {
  ResizeNetGrid(ExtrapolateGrid, Left, Right, Up, Down, Grid);
}

void InterpolateNetGrid(int Left, int Right, int Up, int Down, TRectangularGrid& Grid) {
  ResizeNetGrid(ResampleGrid, Left, Right, Up, Down, Grid);
}

void ExtrapolateCircleGrid(TRectangularGrid& Grid) {
  if (typeid(Grid) != typeid(TCircleGrid)) throw TessavoError("Only circle maps gain a ring.");
  const int R = Grid.NumRow, C = Grid.NumCol;
  if (R < 2 || C < 2) throw TessavoError("A circle map needs at least 2 rings of 2 nodes to gain a ring.");
  if (Grid.NodeCount() != R * C + 1 || Grid.Nodes2D.size() != static_cast<std::size_t>(R * C + 1))
    throw TessavoError("The map's node count does not match its rings; it cannot gain a ring.");
  // Gives the node of ring i and position j; index 0 is in no ring, so a new ring's first node
  // q(R, 0) = R·C + 1 is exactly the first index appended.
  auto q = [C](int i, int j) { return C * i + j + 1; };
  TCircleGrid g = static_cast<const TCircleGrid&>(Grid);
  auto at = [](TArray2D& rows, int k) -> TArray1D& { return rows[static_cast<std::size_t>(k)]; };
  for (int j = 0; j < C; ++j) {
    TArray1D v, w;
    // Each new node continues its radial line: 2·outer minus the ring before, in data space and in
    // internal coordinates alike.
    VecScale(at(g.Nodes, q(R - 1, j)), 2.0, v);
    VecSub(v, at(g.Nodes, q(R - 2, j)), v);
    g.Nodes.push_back(std::move(v));
    VecScale(at(g.Nodes2D, q(R - 1, j)), 2.0, w);
    VecSub(w, at(g.Nodes2D, q(R - 2, j)), w);
    g.Nodes2D.push_back(std::move(w));
  }
  // Radial edges to the new ring, then edges along it, closed by the edge from its first node to
  // its last; every new edge gets EP 1.
  for (int j = 0; j < C; ++j) g.Edges.push_back({q(R - 1, j), q(R, j)});
  for (int j = 0; j + 1 < C; ++j) g.Edges.push_back({q(R, j), q(R, j + 1)});
  g.Edges.push_back({q(R, 0), q(R, C - 1)});
  g.EP.resize(g.Edges.size(), 1.0);
  // Two triangles for each quad between the outer ring and the new one; the pair after the loop
  // closes the ring across positions C−1 and 0.
  for (int j = 0; j + 1 < C; ++j) {
    g.Triangles.push_back({q(R, j + 1), q(R, j), q(R - 1, j)});
    g.Triangles.push_back({q(R, j + 1), q(R - 1, j), q(R - 1, j + 1)});
  }
  g.Triangles.push_back({q(R, C - 1), q(R - 1, C - 1), q(R, 0)});
  g.Triangles.push_back({q(R, 0), q(R - 1, C - 1), q(R - 1, 0)});
  // The ribs a fresh grid has across its outer ring and along it, so the new
  // ring bends like the others.
  for (int j = 0; j < C; ++j) g.Ribs.push_back({q(R - 1, j), q(R - 2, j), q(R, j)});
  // Along the new ring each rib is centred on its first node; the two ribs after the loop wrap
  // round the ring's ends.
  for (int j = 1; j + 1 < C; ++j) g.Ribs.push_back({q(R, j), q(R, j - 1), q(R, j + 1)});
  g.Ribs.push_back({q(R, 0), q(R, 1), q(R, C - 1)});
  g.Ribs.push_back({q(R, C - 1), q(R, C - 2), q(R, 0)});
  g.RP.resize(g.Ribs.size(), 1.0);
  // The grid is replaced only after BuildElasticMatrices has returned on the copy, so a failure
  // leaves it unchanged.
  g.NumRow = R + 1;
  g.BuildElasticMatrices();
  static_cast<TCircleGrid&>(Grid) = std::move(g);
}

void FractalGrowthStep(TMap& Map) {
  if (Map.Grid == nullptr || Map.Grid->NodeCount() == 0) throw TessavoError("The map has no grid to grow.");
  if (Map.Data == nullptr) throw TessavoError("The map has no data set.");
  // The counts come from a fresh partition, so the busiest node matches the current nodes.
  PartitionData(Map);
  TNetGrid& g = *Map.Grid;
  TArray1I sizes = Map.TaxonSizes;
  // Close nodes share their counts edge by edge; the nodes joined by close
  // edges form one merged taxon (kept as a union-find forest).
  std::vector<std::size_t> root(sizes.size());
  for (std::size_t k = 0; k < root.size(); ++k) root[k] = k;
  auto find = [&root](std::size_t k) {
    while (root[k] != k) k = root[k] = root[root[k]];
    return k;
  };
  for (const auto& e : g.Edges) {
    const auto a = static_cast<std::size_t>(e[0]), b = static_cast<std::size_t>(e[1]);
    // Nodes closer than 1e-4 (squared 1e-8) count as one place: e.g. counts 5 and 2 both become 3.
    // Edges are taken in list order, so a node on several such edges carries its updated count
    // into the next average.
    if (SqrDistance(g.Nodes[a], g.Nodes[b]) < 1e-8) {
      sizes[a] = sizes[b] = (sizes[a] + sizes[b]) / 2;
      root[find(a)] = find(b);
    }
  }
  // The first record of a node's merged taxon: its own first record, or,
  // when its own taxon is empty, the first record held by a node merged with
  // it. -1 when none of them holds a record.
  auto firstRecord = [&](std::size_t k) {
    if (!Map.Taxons[k].empty()) return Map.Taxons[k][0];
    int first = -1;
    for (std::size_t o = 0; o < Map.Taxons.size(); ++o)
      if (!Map.Taxons[o].empty() && find(o) == find(k) && (first < 0 || Map.Taxons[o][0] < first))
        first = Map.Taxons[o][0];
    return first;
  };
  // The busiest node: the first of the largest counts; should its merged
  // taxon be empty (halved counts can tie at zero), the first node of that
  // count whose merged taxon holds a record.
  std::size_t n = 0;
  // Strictly greater keeps the first of equal counts.
  for (std::size_t k = 1; k < sizes.size(); ++k)
    if (sizes[k] > sizes[n]) n = k;
  int recordIndex = firstRecord(n);
  // Only later nodes with the same count are tried, and the first whose merged taxon holds a
  // record wins.
  for (std::size_t k = n + 1; recordIndex < 0 && k < sizes.size(); ++k)
    if (sizes[k] == sizes[n] && (recordIndex = firstRecord(k)) >= 0) n = k;
  if (recordIndex < 0) throw TessavoError("No record lies at any node of the map: it cannot grow.");
  std::size_t e0 = g.Edges.size();
  // The new edge copies the EP of the first edge that touches n.
  for (std::size_t e = 0; e < g.Edges.size(); ++e)
    if (static_cast<std::size_t>(g.Edges[e][0]) == n || static_cast<std::size_t>(g.Edges[e][1]) == n) {
      e0 = e;
      break;
    }
  if (e0 == g.Edges.size()) throw TessavoError("The busiest node of the map has no edge: the map cannot grow there.");

  const TArray1D& record = Map.Data->Values[static_cast<std::size_t>(recordIndex)];
  TArray1D node = g.Nodes[n];
  // The new node copies the busiest node with each present component of the chosen record put in
  // its place; missing components keep the node's value.
  for (std::size_t c = 0; c < node.size() && c < record.size(); ++c)
    if (!IsMissing(record[c])) node[c] = record[c];
  // The new node's index is the old node count.
  const int added = g.NodeCount();
  // Built on a copy of the lists, so a failure leaves the grid as it was.
  TArray2D nodes = g.Nodes, internal = g.Nodes2D, internal3 = g.Nodes3D;
  TArray2I edges = g.Edges;
  TArray1D ep = g.EP;
  nodes.push_back(std::move(node));
  TArray2D& coords = g.GridDimension == 3 ? internal3 : internal;
  // The new node takes node n's internal position, in Nodes3D for 3-D grids and in Nodes2D
  // otherwise; the other list is left as it was.
  coords.push_back(coords[n]);
  edges.push_back({static_cast<int>(n), added});
  ep.push_back(g.EP[e0]);
  // After the swaps the locals hold the old lists, which the catch swaps back if
  // BuildElasticMatrices throws.
  std::swap(g.Nodes, nodes);
  std::swap(g.Nodes2D, internal);
  std::swap(g.Nodes3D, internal3);
  std::swap(g.Edges, edges);
  std::swap(g.EP, ep);
  try {
    g.BuildElasticMatrices();
  } catch (...) {
    std::swap(g.Nodes, nodes);
    std::swap(g.Nodes2D, internal);
    std::swap(g.Nodes3D, internal3);
    std::swap(g.Edges, edges);
    std::swap(g.EP, ep);
    throw;
  }
  // The stored projections were made for the old nodes.
  Map.ProjectionsValid = 0;
}

bool ContinueGrowth(const TMap& Map, const TMapCreationAlg& Preset) {
  // In quality mode growth goes on while the root of the MSE is above the preset threshold; in any
  // other mode it goes on until GrowthCount reaches the step limit.
  if (Preset.AdaptStopCondition == asmQuality) return std::sqrt(Map.MSE) > Preset.AdaptStopQuality;
  return Map.GrowthCount < Preset.AdaptStopNumIterations;
}

}  // namespace tessavo
