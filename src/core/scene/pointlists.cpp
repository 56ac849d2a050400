#include "core/scene/pointlists.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

#include "core/numerics/parallel.h"
#include "core/numerics/pca.h"
#include "core/grids/projecting.h"

namespace tessavo {

namespace {

// Entry k of a row, or a missing value when the row has no such entry.
double EntryOrMissing(const TArray1D& row, long long k) {
  if (k < 0 || k >= static_cast<long long>(row.size())) return MissingValue();
  return row[static_cast<std::size_t>(k)];
}

// Entry k of a row; absent or missing entries read as 0.
double EntryOrZero(const TArray1D& row, long long k) {
  const double x = EntryOrMissing(row, k);
  return IsMissing(x) ? 0.0 : x;
}

bool IsPresent(double x) { return std::isfinite(x); }

// Hides row i of a record list: a zero row and a 0 in Shown.
void HideRow(TArray2D& points, TArray1B* shown, std::size_t i) {
  points[i] = {0.0, 0.0, 0.0};
  if (shown) (*shown)[i] = 0;
}

// For every row its representative: the index of the first row whose first
// `width` entries (all entries when width is 0) are bit-for-bit the same.
// The duplicated vertices of a surface mesh are thus evaluated once.
struct RowKey {
  const double* p;
  std::size_t n;
};
struct RowKeyHash {
  std::size_t operator()(const RowKey& k) const {
    std::uint64_t h = 1469598103934665603ULL ^ k.n;
    for (std::size_t i = 0; i < k.n; ++i) {
      h ^= std::bit_cast<std::uint64_t>(k.p[i]);
      h *= 1099511628211ULL;
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
  }
};
struct RowKeyEq {
  bool operator()(const RowKey& a, const RowKey& b) const {
    return a.n == b.n && std::memcmp(a.p, b.p, a.n * sizeof(double)) == 0;
  }
};

std::vector<std::size_t> Representatives(const TArray2D& rows, std::size_t width) {
  std::vector<std::size_t> rep(rows.size());
  std::unordered_map<RowKey, std::size_t, RowKeyHash, RowKeyEq> first;
  first.reserve(rows.size());
  for (std::size_t v = 0; v < rows.size(); ++v) {
    const std::size_t n = width == 0 ? rows[v].size() : std::min(width, rows[v].size());
    rep[v] = first.try_emplace(RowKey{rows[v].data(), n}, v).first->second;
  }
  return rep;
}

// Evaluates density(v) once per distinct vertex, on all cores, and writes the
// grey rows.
template <class Density>
void DensityColors(const TArray2D& vertices, std::size_t width, TArray2D& colors, std::size_t costPerVertex,
                   Density&& density) {
  const std::vector<std::size_t> rep = Representatives(vertices, width);
  std::vector<std::size_t> unique;
  for (std::size_t v = 0; v < rep.size(); ++v)
    if (rep[v] == v) unique.push_back(v);
  TArray1D d(vertices.size(), 0.0);
  const std::size_t minPerThread = std::max<std::size_t>(1, 200000 / std::max<std::size_t>(1, costPerVertex));
  ParallelFor(unique.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t k = b; k < e; ++k) d[unique[k]] = density(vertices[unique[k]]);
  }, minPerThread);
  colors.assign(vertices.size(), TArray1D(3, 0.0));
  for (std::size_t v = 0; v < vertices.size(); ++v) colors[v][0] = d[rep[v]];
  NormalizeDensityColumn(colors);
}

}  // namespace

void FieldPoints(const TArray2D& Data, int FX, int FY, int FZ, TArray2D& Points, TArray1B* Shown) {
  const std::size_t n = Data.size();
  Points.assign(n, TArray1D(3, 0.0));
  if (Shown) Shown->assign(n, 1);
  // An axis that no record has is flat rather than a reason to hide everyone.
  auto axisExists = [&](int f) {
    for (const TArray1D& row : Data)
      if (f >= 0 && static_cast<std::size_t>(f) < row.size()) return true;
    return false;
  };
  const bool hasX = axisExists(FX), hasY = axisExists(FY);
  ParallelFor(n, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const double x = hasX ? EntryOrMissing(Data[i], FX) : 0.0;
      const double y = hasY ? EntryOrMissing(Data[i], FY) : 0.0;
      if (IsMissing(x) || IsMissing(y)) {
        HideRow(Points, Shown, i);
        continue;
      }
      Points[i] = {x, y, EntryOrZero(Data[i], FZ)};
    }
  }, 16384);
}

void ComponentPoints(const TArray2D& Data, int I1, int I2, int I3, const TArray2D& Components,
                     const TArray1D& Mean, TArray2D& Points, TArray1B* Shown) {
  const std::size_t n = Data.size();
  Points.assign(n, TArray1D(3, 0.0));
  if (Shown) Shown->assign(n, 1);
  if (Components.empty()) return;  // no axis at all: every record at the origin
  // An axis that the components do not have is flat rather than a reason to
  // hide every record: it is computed on row 0 and then set to 0.
  int axes[3] = {I1, I2, I3};
  bool axisExists[3];
  for (int k = 0; k < 3; ++k) {
    axisExists[k] = axes[k] >= 0 && static_cast<std::size_t>(axes[k]) < Components.size();
    if (!axisExists[k]) axes[k] = 0;
  }
  TArray2D coords;
  ComponentCoordinates(Data, coords, Mean, Components, axes[0], axes[1], axes[2], true);
  for (std::size_t i = 0; i < n; ++i) {
    bool placed = i < coords.size();
    for (int k = 0; k < 3 && placed; ++k) {
      const double c = axisExists[k] ? EntryOrMissing(coords[i], k) : 0.0;
      if (IsPresent(c))
        Points[i][k] = c;
      else
        placed = false;
    }
    if (!placed) HideRow(Points, Shown, i);
  }
}

void ProjectedPoints(const TNetGrid& Grid, const TArray2D& Data, int Mode, TArray2D& Points,
                     const TKnownNearest* known) {
  ProjectRecords(Grid, Data, Mode, Points, nullptr, known);
}

void RaisePoints(const TArray2D& Points, const TArray2D& Data, int Field, double Scale, TArray2D& Result) {
  // Written aside when Result is Points; otherwise into Result's own rows.
  TArray2D aside;
  TArray2D& r = &Result == &Points ? aside : Result;
  r.resize(Points.size());
  ParallelFor(Points.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const TArray1D& p = Points[i];
      double z = EntryOrZero(p, 2);
      if (Field > -1 && i < Data.size()) {
        const double v = EntryOrMissing(Data[i], Field);
        if (!IsMissing(v)) z += v * Scale;
      }
      r[i].assign({EntryOrZero(p, 0), EntryOrZero(p, 1), z});
    }
  }, 16384);
  if (&r == &aside) Result = std::move(aside);
}

void ReliefPoints(const TArray2D& Points, int IX, int IY, int IZ, int ValueField, const TArray2D& Values,
                  double Scale, TArray2D& Result) {
  TArray2D r(Points.size());
  for (std::size_t i = 0; i < Points.size(); ++i) {
    const TArray1D& p = Points[i];
    double z = p.size() < 3 ? 0.0 : EntryOrZero(p, IZ);
    if (ValueField > -1 && i < Values.size()) z += EntryOrZero(Values[i], ValueField) * Scale;
    r[i] = {EntryOrZero(p, IX), EntryOrZero(p, IY), z};
  }
  Result = std::move(r);
}

void ChainEdges(int N, TArray2I& Edges) {
  Edges.clear();
  for (int k = 0; k + 1 < N; ++k) Edges.push_back({k, k + 1});
}

void FillIntegers(int N, int Value, TArray1I& A) { A.assign(N > 0 ? N : 0, Value); }

void FillDoubles(int N, TArray1D& A, double Value) { A.assign(N > 0 ? N : 0, Value); }

void KernelDensity2D(const TArray2D& Points, TArray2D& Colors, const TArray2D& Vertices, double H) {
  const double h = H;
  const double hh = h * h;
  const double scale = Points.empty() || hh == 0.0
                           ? 0.0
                           : (1.0 / std::numbers::pi) / (static_cast<double>(Points.size()) * hh);
  DensityColors(Vertices, 2, Colors, Points.size(), [&](const TArray1D& v) {
    if (scale == 0.0) return 0.0;
    const double vx = EntryOrMissing(v, 0), vy = EntryOrMissing(v, 1);
    double d = 0.0;
    for (const TArray1D& p : Points) {
      const double px = EntryOrMissing(p, 0), py = EntryOrMissing(p, 1);
      double q = 0.0;
      if (!IsMissing(vx) && !IsMissing(px)) q += (vx - px) * (vx - px);
      if (!IsMissing(vy) && !IsMissing(py)) q += (vy - py) * (vy - py);
      d += std::exp(-q / hh) * scale;
    }
    return d;
  });
}

void KernelDensityND(const TArray2D& Data, TArray2D& Colors, const TArray2D& Vertices, double H) {
  const std::size_t m = Data.empty() ? 0 : Data[0].size();
  // One field would give a zero radius; it keeps H.
  const double h = m > 1 ? static_cast<double>(m - 1) * H : H;
  const double scale = Data.empty() || h == 0.0
                           ? 0.0
                           : (1.0 / std::numbers::pi) / (static_cast<double>(Data.size()) * (h * h));
  DensityColors(Vertices, 0, Colors, Data.size() * std::max<std::size_t>(m, 1), [&](const TArray1D& v) {
    if (scale == 0.0) return 0.0;
    double d = 0.0;
    for (const TArray1D& x : Data) {
      double s = 0.0;
      const std::size_t n = std::min(x.size(), v.size());
      for (std::size_t j = 0; j < n; ++j) {
        if (IsMissing(x[j]) || IsMissing(v[j])) continue;
        const double t = (x[j] - v[j]) / h;
        s += t * t;
      }
      d += std::exp(-s) * scale;
    }
    return d;
  });
}

void NormalizeDensityColumn(TArray2D& Rows) {
  if (Rows.empty()) return;
  for (TArray1D& r : Rows)
    if (r.size() < 3) r.resize(3, 0.0);
  double lo = Rows[0][0], hi = Rows[0][0];
  for (const TArray1D& r : Rows) {
    if (r[0] < lo) lo = r[0];
    if (r[0] > hi) hi = r[0];
  }
  const double range = hi - lo;
  for (TArray1D& r : Rows) {
    const double g = range > 0.0 ? 1.0 - (r[0] - lo) / range : 1.0;
    r[0] = r[1] = r[2] = g;
  }
}

}  // namespace tessavo
