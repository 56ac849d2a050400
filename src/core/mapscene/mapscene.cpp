#include "core/mapscene/mapscene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <unordered_set>
#include <utility>

#include "core/analysis/histograms.h"
#include "core/model/projpursuit.h"
#include "core/io/table.h"
#include "core/maps/elastic.h"
#include "core/grids/grids.h"
#include "core/grids/projecting.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/parallel.h"
#include "core/numerics/pca.h"
#include "core/scene/colorscales.h"
#include "core/scene/mesh.h"
#include "core/scene/pointlists.h"

namespace tessavo {

namespace {

// A linear function of the data set's fields: bias first, one coefficient per field.
bool FitsFields(const TArray1D& function, const TData& d) {
  return !function.empty() && function.size() == static_cast<std::size_t>(d.Dimension) + 1;
}

TSceneMessages* gSceneMessages = nullptr;

void Tell(const std::string& text) {
  if (gSceneMessages) gSceneMessages->ShowMessage(text);
}

std::size_t Ix(long long i) { return static_cast<std::size_t>(i); }

bool InRange(long long i, std::size_t n) { return i >= 0 && static_cast<std::size_t>(i) < n; }

// Colour of the nodes' markers and of the constant surface, and of the edges.
constexpr TColor kNodeColor = 0xFF0000;
constexpr TColor kEdgeColor = 0x0000FF;

// The coordinate system one update draws in.
struct TSceneView {
  int Type = kViewData;
  const TArray2D* Directions = nullptr;  // views 1 and 4: one direction per row
  TArray1D Centre;                       // views 1 and 4: subtracted before projecting
};

// Mean of the present values of every field (0 for a field without any).
TArray1D RecordMean(const TArray2D& values, std::size_t fields) {
  TArray1D sum(fields, 0.0);
  std::vector<std::size_t> count(fields, 0);
  for (const TArray1D& row : values)
    for (std::size_t j = 0; j < fields && j < row.size(); ++j)
      if (std::isfinite(row[j])) {
        sum[j] += row[j];
        ++count[j];
      }
  for (std::size_t j = 0; j < fields; ++j) sum[j] = count[j] ? sum[j] / static_cast<double>(count[j]) : 0.0;
  return sum;
}

const EProjectionPursuit* PursuitResult(const TMap& m) {
  if (!m.Data || !InRange(m.PPIndex, m.Data->PursuitResults.size())) return nullptr;
  const EProjectionPursuit* r = m.Data->PursuitResults[Ix(m.PPIndex)].get();
  return r && !r->Directions.empty() ? r : nullptr;
}

// The map's view type, or data coordinates when what it needs is not there
// (said once through the scene messages when Report is set).
TSceneView SceneView(const TMap& m, bool report) {
  TSceneView v;
  v.Type = m.ViewType;
  const char* fallback = nullptr;
  switch (m.ViewType) {
    case kViewComponents:
      if (m.Components.empty()) {
        fallback = kNoComponentsMessage;
        break;
      }
      v.Directions = &m.Components;
      v.Centre = m.Mean;
      break;
    case kViewPursuit:
      if (const EProjectionPursuit* r = PursuitResult(m)) {
        v.Directions = &r->Directions;
        // The result's data-space centre (FastICA: the mean behind its
        // whitening) is used as it is; one of another length is replaced by
        // the records' own mean.
        const std::size_t dim = static_cast<std::size_t>(std::max(m.Data->Dimension, 0));
        TArray1D centre = r->ViewCentre();
        v.Centre = centre.size() == dim ? std::move(centre) : RecordMean(m.Data->Values, dim);
      } else {
        fallback = kNoPursuitMessage;
      }
      break;
    case kViewInternal:
      if (!m.Grid || m.Grid->Nodes.empty()) fallback = kNoGridMessage;
      break;
    default:
      break;
  }
  if (fallback) {
    v.Type = kViewData;
    v.Directions = nullptr;
    v.Centre.clear();
    if (report) Tell(fallback);
  }
  return v;
}

// The field of the colouring by a data field (ColoringMode 1001 + f), or -1
// when the mode colours by no field or the nodes do not have that field.
int ColoringField(const TMap& m) {
  if (m.ColoringMode <= 1000) return -1;
  const long long f = static_cast<long long>(m.ColoringMode) - 1001;
  if (m.Grid) {
    if (m.Grid->Nodes.empty()) return -1;
    for (const TArray1D& node : m.Grid->Nodes)
      if (!InRange(f, node.size())) return -1;
  } else if (!m.Data || !InRange(f, static_cast<std::size_t>(std::max(m.Data->Dimension, 0)))) {
    return -1;
  }
  return static_cast<int>(f);
}

// Rows (r[a1], r[a2], r[a3]); absent and missing entries read as 0, so data
// with fewer than three coordinates lie flat.
void AxisRows(const TArray2D& rows, const std::array<std::int32_t, 3>& axes, TArray2D& out) {
  out.resize(rows.size());
  ParallelFor(rows.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      out[i].resize(3);
      for (int k = 0; k < 3; ++k) {
        const long long a = axes[Ix(k)];
        const double x = InRange(a, rows[i].size()) ? rows[i][Ix(a)] : 0.0;
        out[i][Ix(k)] = std::isfinite(x) ? x : 0.0;
      }
    }
  }, 4096);
}

// Coordinates on the view's directions; coordinates that cannot be computed
// read as 0.
void DirectionRows(const TArray2D& rows, const TSceneView& v, const std::array<std::int32_t, 3>& axes,
                   TArray2D& out) {
  TArray2D coords;
  ComponentPoints(rows, axes[0], axes[1], axes[2], *v.Directions, v.Centre, coords);
  out = std::move(coords);
}

// A 64-bit digest of every value of the rows (bit patterns, row lengths
// included), computed in fixed blocks on all cores.
std::uint64_t Digest(const TArray2D& rows) {
  constexpr std::size_t kBlock = 4096;
  const std::size_t blocks = (rows.size() + kBlock - 1) / kBlock;
  std::vector<std::uint64_t> part(blocks, 0);
  ParallelFor(blocks, [&](std::size_t b, std::size_t e) {
    for (std::size_t k = b; k < e; ++k) {
      std::uint64_t h = 1469598103934665603ULL;
      const std::size_t last = std::min(rows.size(), (k + 1) * kBlock);
      for (std::size_t i = k * kBlock; i < last; ++i) {
        h = (h ^ rows[i].size()) * 1099511628211ULL;
        for (double x : rows[i]) h = (h ^ std::bit_cast<std::uint64_t>(x)) * 1099511628211ULL;
      }
      part[k] = h;
    }
  }, 1);
  std::uint64_t h = 1469598103934665603ULL ^ rows.size();
  for (std::uint64_t p : part) h = (h ^ p) * 1099511628211ULL + (h >> 31);
  return h;
}

// ---- layer 0: the records ----

// The record positions in the view. Shown[i] is 0 for a record that cannot
// be placed (its row is then (0, 0, 0)). False when the view places nothing.
bool RecordPositions(TMap& m, const TSceneView& v, TArray2D& pos, TArray1B& shown) {
  const TArray2D& values = m.Data->Values;
  const auto& a = m.Axes;
  switch (v.Type) {
    case kViewData:
      FieldPoints(values, a[0], a[1], a[2], pos, &shown);
      return true;
    case kViewComponents:
    case kViewPursuit:
      ComponentPoints(values, a[0], a[1], a[2], *v.Directions, v.Centre, pos, &shown);
      return true;
    case kViewInternal: {
      if (m.LayerCount() < 2) return false;
      m.RefreshProjections();
      if (m.Projections.size() != values.size()) return false;
      RaisePoints(m.Projections, values, ColoringField(m), m.Relief, pos);
      shown.assign(pos.size(), 1);
      for (std::size_t i = 0; i < pos.size(); ++i) {
        bool ok = pos[i].size() >= 3;
        for (std::size_t k = 0; ok && k < 3; ++k) ok = std::isfinite(pos[i][k]);
        if (!ok) {
          pos[i].assign(3, 0.0);
          shown[i] = 0;
        }
      }
      return true;
    }
    default:
      return false;
  }
}

void ClearPoints(TVisPoint& p) {
  p.Points.clear();
  p.Shapes.clear();
  p.Sizes.clear();
  p.DrawSizes.clear();
  p.FillColors.clear();
  p.EdgeColors.clear();
  p.Flags.clear();
  p.Changed();
}

void ClearMesh(TVisMesh& l) {
  l.Vertices.clear();
  l.Lists.clear();
  l.Colors.clear();
  l.Changed();
}

void BuildRecords(TMap& m, const TSceneView& v) {
  if (m.LayerCount() < 1) return;
  TLayer& layer = *m.Layers[0];
  TVisPoint& pts = *layer.Points;
  TVisLine& lines = *layer.Lines;
  if (!m.Data) {
    ClearPoints(pts);
    ClearMesh(lines);
    return;
  }
  // The positions go straight into the arrays that keep them, whose rows are
  // reused from the last update.
  TArray2D& pos = m.TimeSeries ? lines.Vertices : pts.Points;
  TArray1B shown;
  if (!RecordPositions(m, v, pos, shown)) return;
  const TData& d = *m.Data;
  const std::size_t n = pos.size();

  // The table's point marks of the records' rows; a record whose row has no
  // mark gets the mark of a freshly loaded row.
  const TArray1I fallbackMark = TPointMark::Default();
  const TArray2I* marks = d.Table ? &d.Table->Marks : nullptr;
  TArray1I fill(n), border(n), shapes(n);
  TArray1I fillOn(n), borderOn(n);
  TArray1D sizes(n);
  ParallelFor(n, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      const TArray1I* mark = &fallbackMark;
      if (marks && r < d.RecordRows.size() && InRange(d.RecordRows[r], marks->size()) &&
          (*marks)[Ix(d.RecordRows[r])].size() >= static_cast<std::size_t>(TPointMark::kSize))
        mark = &(*marks)[Ix(d.RecordRows[r])];
      const TArray1I& k = *mark;
      fill[r] = k[TPointMark::FillColor];
      border[r] = k[TPointMark::BorderColor];
      shapes[r] = k[TPointMark::Shape];
      sizes[r] = k[TPointMark::Size];
      fillOn[r] = shown[r] ? k[TPointMark::FillOn] : 0;
      borderOn[r] = shown[r] ? k[TPointMark::BorderOn] : 0;
    }
  }, 8192);
  const std::size_t selected = std::min({d.SelRecords.size(), d.SelSizes.size()});
  for (std::size_t k = 0; k < selected; ++k)
    if (InRange(d.SelRecords[k], n)) sizes[Ix(d.SelRecords[k])] = d.SelSizes[k];

  TArray2D fillRows = m.TimeSeries ? std::move(lines.Colors) : std::move(pts.FillColors);
  ColorsToRGB(fill, fillRows);
  SetRowColors(fillRows, d.SelRecords, d.SelColors);

  if (m.TimeSeries) {
    // One polyline through the records in record order; a record that cannot
    // be placed is passed over.
    TArray2I chain;
    std::size_t prev = n;
    for (std::size_t r = 0; r < n; ++r) {
      if (!shown[r]) continue;
      if (prev != n) chain.push_back({static_cast<std::int32_t>(prev), static_cast<std::int32_t>(r)});
      prev = r;
    }
    lines.Lists = std::move(chain);
    lines.Colors = std::move(fillRows);
    lines.Styles.clear();
    lines.Changed();
    ClearPoints(pts);
  } else {
    ColorsToRGB(border, pts.EdgeColors);
    pts.Flags = {std::move(fillOn), std::move(borderOn)};
    pts.Sizes = std::move(sizes);
    FillDoubles(static_cast<int>(n), pts.DrawSizes, 1.0);
    pts.Shapes = std::move(shapes);
    // The merge links of the last hierarchical clustering, between records
    // that are placed.
    TArray2I links;
    for (const TArray1I& link : d.MergeLinks)
      if (link.size() >= 2 && InRange(link[0], n) && InRange(link[1], n) && shown[Ix(link[0])] &&
          shown[Ix(link[1])])
        links.push_back({link[0], link[1]});
    if (links.empty()) {
      ClearMesh(lines);
    } else {
      lines.Vertices = pos;
      lines.Lists = std::move(links);
      lines.Colors = fillRows;
      lines.Changed();
    }
    lines.Styles.clear();
    pts.FillColors = std::move(fillRows);
    pts.Changed();
  }
  m.VisMap->ScaleMarkers();
}

// ---- layer 1: the net ----

void BuildNet(TMap& m, const TSceneView& v) {
  if (m.LayerCount() < 2) return;
  TLayer& layer = *m.Layers[1];
  TVisPoint& pts = *layer.Points;
  TVisLine& lines = *layer.Lines;
  if (v.Type != kViewData && v.Type != kViewComponents && v.Type != kViewInternal && v.Type != kViewPursuit)
    return;
  if (!m.Grid || m.Grid->Nodes.empty()) {
    ClearPoints(pts);
    ClearMesh(lines);
    return;
  }
  const TNetGrid& g = *m.Grid;
  const int field = ColoringField(m);
  const std::size_t nodes = g.Nodes.size();
  TArray2D pos;
  TArray1I corner;  // node of every point
  TArray2I pairs;
  int shape = kNodeShape;
  const auto* sphere = dynamic_cast<const TSphericalGrid*>(&g);
  if (v.Type == kViewInternal && sphere) {
    TwoDiscPicture(*sphere, field, m.Relief, pos, corner, pairs);
    shape = kTwoDiscShape;
  } else {
    switch (v.Type) {
      case kViewData:
        ReliefPoints(g.Nodes, m.Axes[0], m.Axes[1], m.Axes[2], -1, g.Nodes, 0.0, pos);
        break;
      case kViewInternal:
        ReliefPoints(g.InternalCoordinates(), 0, 1, 2, field, g.Nodes, m.Relief, pos);
        break;
      default:
        DirectionRows(g.Nodes, v, m.Axes, pos);
        break;
    }
    // Point i is node i (a grid whose internal coordinates outnumber its
    // nodes colours and sizes the extra points as node 0).
    corner.resize(pos.size());
    for (std::size_t i = 0; i < pos.size(); ++i) corner[i] = i < nodes ? static_cast<std::int32_t>(i) : 0;
    for (const TArray1I& e : g.Edges)
      if (e.size() >= 2 && InRange(e[0], pos.size()) && InRange(e[1], pos.size())) pairs.push_back({e[0], e[1]});
  }
  const int count = static_cast<int>(pos.size());

  pts.Shapes.assign(pos.size(), shape);
  pts.Flags = {TArray1I(pos.size(), 0), TArray1I(pos.size(), 1)};
  ColorRows(count, 0, kNodeColor, pts.FillColors);
  ColorRows(count, 0, kNodeColor, pts.EdgeColors);
  FillDoubles(count, pts.Sizes, 1.0);
  FillDoubles(count, pts.DrawSizes, 1.0);
  if (m.TaxonSizeMarks && m.Data) {
    TArray1D hits(nodes, 0.0);
    NodeHitCounts(g, m.Data->Values, hits);
    for (std::size_t i = 0; i < pos.size(); ++i) pts.Sizes[i] = hits[Ix(corner[i])];
  }
  if (field >= 0) {
    TArray2D grey;
    FieldGreyColoring(field, grey, g.Nodes);
    for (std::size_t i = 0; i < pos.size(); ++i) pts.FillColors[i] = grey[Ix(corner[i])];
  }
  RainbowColumn(pts.FillColors);
  pts.Points = pos;
  pts.Changed();

  lines.Vertices = std::move(pos);
  lines.Lists = std::move(pairs);
  ColorRows(count, 0, kEdgeColor, lines.Colors);
  FillIntegers(count, kNetLineStyle, lines.Styles);
  lines.Changed();
  m.VisMap->ScaleMarkers();
}

// ---- layer 2: the coloured surface ----

// For every triangle of a mesh made by MapSurfaceMesh with Levels from
// Triangles0 grid triangles, the grid triangle it was cut from: a refinement
// of K triangles keeps triangle t and appends K + 3t .. K + 3t + 2.
std::vector<std::size_t> SourceTriangles(std::size_t triangles0, std::size_t total) {
  std::vector<std::size_t> src(triangles0);
  for (std::size_t t = 0; t < triangles0; ++t) src[t] = t;
  while (src.size() < total) {
    const std::size_t k = src.size();
    src.resize(4 * k);
    for (std::size_t t = 0; t < k; ++t)
      for (std::size_t j = 0; j < 3; ++j) src[k + 3 * t + j] = src[t];
  }
  return src;
}

void BuildColoring(TMap& m, const TSceneView& v) {
  if (m.LayerCount() < 3 || m.ColoringMode == 0) return;
  TVisPol& pol = *m.Layers[2]->Polygons;
  pol.SetSmooth(true);
  if (v.Type != kViewData && v.Type != kViewComponents && v.Type != kViewInternal && v.Type != kViewPursuit)
    return;
  if (!m.Grid || m.Grid->Nodes.empty() || m.Grid->Triangles.empty()) {
    ClearMesh(pol);
    return;
  }
  try {
    const TNetGrid& g = *m.Grid;
    const int field = ColoringField(m);
    TArray2D dataV;
    TArray2I tris;
    MapSurfaceMesh(g, false, m.Smoothness, dataV, tris, -1, m.Relief);
    TArray2D flatV;
    TArray2I flatT;
    bool haveFlat = false;
    auto flat = [&] {
      if (haveFlat) return;
      MapSurfaceMesh(g, true, m.Smoothness, flatV, flatT, v.Type == kViewInternal ? field : -1, m.Relief);
      haveFlat = true;
    };

    TArray2D colors;
    ColorRows(static_cast<int>(dataV.size()), 0, kNodeColor, colors);
    const TData* d = m.Data;
    switch (m.ColoringMode) {
      case 111:
        if (d) {
          m.RefreshProjections();
          flat();
          colors = m.ProjectionDensity(flatV);
        }
        break;
      case 121:
        if (d) KernelDensityND(d->Values, colors, dataV, m.CorrRadius);
        break;
      // A function made for other fields (the data set rebuilt since) is
      // not drawn.
      case 211:
        if (d && FitsFields(d->DiscriminantFunction, *d))
          LinearFunctionColoring(d->DiscriminantFunction, colors, dataV, 0, 1);
        break;
      case 212:
        if (d && FitsFields(d->RegressionFunction, *d))
          LinearFunctionColoring(d->RegressionFunction, colors, dataV, 0, 0);
        break;
      default:
        if (field >= 0) FieldGreyColoring(field, colors, dataV);
        break;
    }

    TArray2D shown;
    switch (v.Type) {
      case kViewData:
        AxisRows(dataV, m.Axes, shown);
        break;
      case kViewInternal: {
        flat();
        shown = std::move(flatV);
        // A spherical grid's two discs: every piece of a grid triangle moves
        // with it.
        if (const auto* sphere = dynamic_cast<const TSphericalGrid*>(&g)) {
          const std::vector<std::size_t> src = SourceTriangles(g.Triangles.size(), tris.size());
          std::vector<std::uint8_t> moved(shown.size(), 0);
          for (std::size_t t = 0; t < tris.size() && t < src.size(); ++t) {
            if (src[t] >= sphere->TriangleShift.size()) continue;
            const TArray1D& shift = sphere->TriangleShift[src[t]];
            for (std::int32_t vi : tris[t]) {
              if (!InRange(vi, shown.size()) || moved[Ix(vi)]) continue;
              moved[Ix(vi)] = 1;
              for (std::size_t k = 0; k < 3 && k < shift.size() && k < shown[Ix(vi)].size(); ++k)
                shown[Ix(vi)][k] += shift[k];
            }
          }
        }
        break;
      }
      default: {
        TArray2D coords;
        ComponentCoordinates(dataV, coords, v.Centre, *v.Directions, m.Axes[0], m.Axes[1], m.Axes[2], true);
        for (TArray1D& row : coords)
          for (double& x : row)
            if (!std::isfinite(x)) x = 0.0;
        shown = std::move(coords);
        break;
      }
    }
    if (m.Discrete) ColorBands(tris, shown, colors, m.Tones);
    if (m.GrayScheme == 0) RainbowColumn(colors);
    pol.Vertices = std::move(shown);
    pol.Lists = std::move(tris);
    pol.Colors = std::move(colors);
    pol.Changed();
  } catch (const std::exception& e) {
    ClearMesh(pol);
    Tell(e.what());
  }
}

// ---- layer 0: the additional solids ----

void BuildObjects(TMap& m, const TSceneView& v) {
  if (m.LayerCount() < 1) return;
  TVisGeom& geom = *m.Layers[0]->Solids;
  geom.Items.clear();
  geom.Visible = 1;
  geom.Changed();
  if (!m.Data) return;
  // Solids have a place in data coordinates and on directions only.
  if (v.Type != kViewData && v.Type != kViewComponents && v.Type != kViewPursuit) return;
  const TData& d = *m.Data;
  const std::size_t dim = static_cast<std::size_t>(std::max(d.Dimension, 0));
  auto place = [&](const TArray1D& tableUnits, TArray1D& out) {
    TArray1D x(dim, MissingValue());
    for (std::size_t j = 0; j < dim && j < tableUnits.size(); ++j)
      x[j] = d.TransformValue(static_cast<int>(j), tableUnits[j]);
    if (v.Type == kViewData) {
      TArray2D rows;
      AxisRows({x}, m.Axes, rows);
      out = rows[0];
    } else {
      PointComponentCoordinates(x, v.Centre, *v.Directions, m.Axes[0], m.Axes[1], m.Axes[2], out);
      for (double& c : out)
        if (!std::isfinite(c)) c = 0.0;
    }
  };
  for (const auto& obj : d.Objects) {
    if (!obj || !obj->Visible) continue;
    try {
      if (auto* s = dynamic_cast<TAddObjectSphere*>(obj.get()); s && obj->Kind == 0 && !obj->Geometry.empty()) {
        place(obj->Geometry[0], s->Center);
      } else if (auto* c = dynamic_cast<TAddObjectCylinder*>(obj.get());
                 c && obj->Kind == 1 && obj->Geometry.size() >= 2) {
        place(obj->Geometry[0], c->PointA);
        place(obj->Geometry[1], c->PointB);
      } else {
        continue;
      }
    } catch (const std::exception&) {
      continue;  // a solid whose data set cannot convert it stays out of the picture
    }
    geom.Items.push_back(obj.get());
  }
}

}  // namespace

void SetSceneMessages(TSceneMessages* messages) { gSceneMessages = messages; }
TSceneMessages* GetSceneMessages() { return gSceneMessages; }

void TwoDiscPicture(const TSphericalGrid& Grid, int Field, double Scale, TArray2D& Points, TArray1I& Corners,
                    TArray2I& Pairs) {
  const std::size_t nodes = Grid.Nodes.size();
  std::unordered_set<std::uint64_t> edges;
  edges.reserve(2 * Grid.Edges.size());
  auto key = [](std::int32_t a, std::int32_t b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
  };
  for (const TArray1I& e : Grid.Edges)
    if (e.size() >= 2) {
      edges.insert(key(e[0], e[1]));
      edges.insert(key(e[1], e[0]));
    }
  Points.clear();
  Corners.clear();
  Pairs.clear();
  Points.reserve(3 * Grid.Triangles.size());
  for (std::size_t t = 0; t < Grid.Triangles.size(); ++t) {
    const TArray1I& tri = Grid.Triangles[t];
    if (tri.size() < 3) continue;
    const std::int32_t first = static_cast<std::int32_t>(Points.size());
    for (std::size_t c = 0; c < 3; ++c) {
      const std::int32_t n = tri[c];
      TArray1D p(3, 0.0);
      if (InRange(n, Grid.Nodes2D.size()))
        for (std::size_t k = 0; k < 2 && k < Grid.Nodes2D[Ix(n)].size(); ++k) p[k] = Grid.Nodes2D[Ix(n)][k];
      if (t < Grid.TriangleShift.size())
        for (std::size_t k = 0; k < 2 && k < Grid.TriangleShift[t].size(); ++k) p[k] += Grid.TriangleShift[t][k];
      if (Field >= 0 && InRange(n, nodes) && InRange(Field, Grid.Nodes[Ix(n)].size())) {
        const double value = Grid.Nodes[Ix(n)][Ix(Field)];
        if (std::isfinite(value)) p[2] = Scale * value;
      }
      Points.push_back(std::move(p));
      Corners.push_back(InRange(n, nodes) ? n : 0);
    }
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t c2 = (c + 1) % 3;
      if (edges.count(key(tri[c], tri[c2])))
        Pairs.push_back({first + static_cast<std::int32_t>(c), first + static_cast<std::int32_t>(c2)});
    }
  }
}

void TMap::RefreshProjections() {
  if (!Grid || Grid->Nodes.empty() || !Data) return;
  TProjectionSource source;
  source.Grid = Grid.get();
  source.NodesHash = Digest(Grid->Nodes) ^ (Digest(Grid->InternalCoordinates()) * 31) ^ (Digest(Data->Values) * 131);
  source.Records = Data->Values.size();
  source.Projector = Projector;
  if (ProjectionsValid.load() && source == projectionSource_ && Projections.size() == source.Records) return;
  // A fit's worker that waits while the map is redrawn lends the assignment
  // of its last pass: the nearest nodes of these very nodes and records.
  const TElasticWork* lent = LentAssignment;
  if (lent != nullptr && lent->Valid && lent->Data == &Data->Values && lent->Records == Data->Values.size() &&
      lent->Nodes == Grid->Nodes) {
    const TKnownNearest known{lent->Nearest, lent->NearestDist};
    ProjectedPoints(*Grid, Data->Values, Projector, Projections, &known);
  } else {
    ProjectedPoints(*Grid, Data->Values, Projector, Projections);
  }
  projectionSource_ = source;
  ++projectionGeneration_;
  ProjectionsValid = 1;
}

const TArray2D& TMap::ProjectionDensity(const TArray2D& flatVertices) {
  TDensitySource source;
  source.Generation = projectionGeneration_;
  source.VerticesHash = Digest(flatVertices);
  source.Vertices = flatVertices.size();
  source.Radius = CorrRadius;
  if (!densityValid_ || !(source == densitySource_)) {
    densityValid_ = false;
    KernelDensity2D(Projections, density_, flatVertices, CorrRadius);
    densitySource_ = source;
    densityValid_ = true;
  }
  return density_;
}

namespace {

// True when the map's scene may not be built now: a worker fits the map and
// is not waiting at a hand-over, so it may be writing the nodes. The parts
// are asked for instead, for the next hand-over.
bool AskedForLater(TMap& m, std::uint8_t parts) {
  if (!m.Fitting.load() || m.HandedOver) return false;
  m.AskedScene = static_cast<std::uint8_t>(m.AskedScene | parts);
  return true;
}

// Builds the parts, in the order of TMap::Update, in one view.
void BuildParts(TMap& m, std::uint8_t parts) {
  const TSceneView v = SceneView(m, true);
  if (parts & kSceneRecords) BuildRecords(m, v);
  if (parts & kSceneNet) BuildNet(m, v);
  if (parts & kSceneColoring) BuildColoring(m, v);
  if (parts & kSceneObjects) BuildObjects(m, v);
}

}  // namespace

void TMap::Update() {
  if (AskedForLater(*this, kSceneWhole)) return;
  AskedScene = 0;
  BuildParts(*this, kSceneWhole);
}

void UpdateFittedScene(TMap& m) {
  std::uint8_t parts = kSceneNet | kSceneColoring;
  // Only the internal coordinates place the records by the nodes.
  if (SceneView(m, false).Type == kViewInternal) parts |= kSceneRecords;
  if (AskedForLater(m, parts)) return;
  parts = static_cast<std::uint8_t>(parts | m.AskedScene);
  m.AskedScene = 0;
  BuildParts(m, parts);
}

void UpdateHandedOverScene(TMap& m, bool whole) {
  const TFitHandOver handOver(m);
  if (whole)
    m.Update();
  else
    UpdateFittedScene(m);
}

bool UpdateAskedScene(TMap& m) {
  const std::uint8_t parts = m.AskedScene;
  if (parts == 0 || AskedForLater(m, 0)) return false;
  m.AskedScene = 0;
  BuildParts(m, parts);
  return true;
}

void TMap::UpdatePoints() {
  if (!AskedForLater(*this, kSceneRecords)) BuildRecords(*this, SceneView(*this, true));
}
void TMap::UpdateNet() {
  if (!AskedForLater(*this, kSceneNet)) BuildNet(*this, SceneView(*this, true));
}
void TMap::UpdateColoring() {
  if (!AskedForLater(*this, kSceneColoring)) BuildColoring(*this, SceneView(*this, true));
}
void TMap::UpdateObjects() {
  if (!AskedForLater(*this, kSceneObjects)) BuildObjects(*this, SceneView(*this, true));
}

}  // namespace tessavo
