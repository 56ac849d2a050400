#include "core/numerics/solvers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "core/numerics/fieldmajor.h"
#include "core/numerics/parallel.h"
#include "core/numerics/vectorclones.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

// The end of one sweep of the dense solver: answers true when the run is
// over. A non-finite value puts the starting values back;
// otherwise the run is over when no unknown moved by more than tol.
bool SweepEnds(std::size_t size, const TArray1D& start, TArray1D& previous, double tol, TArray1D& x,
               GaussSeidelResult& result) {
  ++result.sweeps;
  bool finite = true;
  bool settled = true;
  for (std::size_t i = 0; i < size; ++i) {
    if (!std::isfinite(x[i])) finite = false;
    if (!(std::abs(x[i] - previous[i]) <= tol)) settled = false;
  }
  if (!finite) {  // diverged: give the caller back what it had
    std::copy(start.begin(), start.end(), x.begin());
    return true;
  }
  if (settled) {
    result.converged = true;
    return true;
  }
  std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(size), previous.begin());
  return false;
}

}  // namespace

GaussSeidelResult GaussSeidel(int n, const TArray2D& a, const TArray1D& b, double tol, TArray1D& x,
                              int maxSweeps) {
  GaussSeidelResult result;
  if (n <= 0) {
    result.converged = true;
    return result;
  }
  const std::size_t size = static_cast<std::size_t>(n);
  if (x.size() < size) x.resize(size, 0.0);
  const TArray1D start(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(size));
  TArray1D previous = start;
  static const TArray1D kNoRow;
  while (result.sweeps < maxSweeps) {
    for (std::size_t i = 0; i < size; ++i) {
      const TArray1D& row = i < a.size() ? a[i] : kNoRow;
      const double diag = i < row.size() ? row[i] : 0.0;
      if (diag == 0.0) continue;  // nothing determines this unknown: leave it
      double xi = (i < b.size() ? b[i] : 0.0) / diag;
      const std::size_t m = std::min(size, row.size());
      // A zero coefficient changes nothing; skipping it saves the division on
      // the sparse elastic systems.
      for (std::size_t j = 0; j < std::min(i, m); ++j)
        if (row[j] != 0.0) xi -= (row[j] / diag) * x[j];
      for (std::size_t j = i + 1; j < m; ++j)
        if (row[j] != 0.0) xi -= (row[j] / diag) * x[j];
      x[i] = xi;
    }
    if (SweepEnds(size, start, previous, tol, x, result)) return result;
  }
  return result;
}

namespace {

// The entries of a row are taken four at a time: rows are padded to a
// multiple of four with entries of ratio 0 on the unknown Size(), which the
// sweeps keep at +0. Such an entry subtracts 0 · +0 = +0, which leaves every
// value as it was (-0 included), and most rows then take the same number of
// steps, which the processor predicts.
constexpr std::size_t kEntriesPerStep = 4;

}  // namespace

TGaussSeidelSystem PrepareGaussSeidel(const TSparseMatrix& a) {
  TGaussSeidelSystem s;
  const int n = a.Size();
  const auto un = static_cast<std::size_t>(n);
  s.Diag.resize(un);
  for (int r = 0; r < n; ++r) s.Diag[static_cast<std::size_t>(r)] = a.Diagonal(r);
  const auto solved = [&](std::int32_t c) { return s.Diag[static_cast<std::size_t>(c)] != 0.0; };
  const auto kept = [&](int r, std::size_t k) {
    return a.RowCols(r)[k] != r && a.RowValues(r)[k] != 0.0;
  };
  // Depths: a row waits for every row before it that it reads or that reads
  // it. Unknowns with a zero diagonal never change, so nobody waits for them.
  // Passing the rows in index order, every row before r has pushed its
  // demand on r when r is reached.
  std::vector<std::int32_t> depth(un, 0);
  std::int32_t deepest = -1;
  for (int r = 0; r < n; ++r) {
    if (!solved(r)) continue;
    const auto cols = a.RowCols(r);
    std::int32_t& d = depth[static_cast<std::size_t>(r)];
    for (std::size_t k = 0; k < cols.size() && cols[k] < r; ++k)
      if (kept(r, k) && solved(cols[k])) d = std::max(d, depth[static_cast<std::size_t>(cols[k])] + 1);
    for (std::size_t k = 0; k < cols.size(); ++k)
      if (cols[k] > r && kept(r, k) && solved(cols[k])) {
        std::int32_t& later = depth[static_cast<std::size_t>(cols[k])];
        later = std::max(later, d + 1);
      }
    deepest = std::max(deepest, d);
  }
  // The rows by depth, in index order within one depth (a counting sort).
  std::vector<std::size_t> first(static_cast<std::size_t>(deepest + 2), 0);
  for (int r = 0; r < n; ++r)
    if (solved(r)) ++first[static_cast<std::size_t>(depth[static_cast<std::size_t>(r)]) + 1];
  for (std::size_t d = 1; d < first.size(); ++d) first[d] += first[d - 1];
  s.Order.resize(first.back());
  for (int r = 0; r < n; ++r)
    if (solved(r)) s.Order[first[static_cast<std::size_t>(depth[static_cast<std::size_t>(r)])]++] = r;
  s.OrderStart.reserve(s.Order.size() + 1);
  s.OrderStart.push_back(0);
  s.Cols.reserve(a.NonZeros());
  s.Ratios.reserve(a.NonZeros());
  for (const std::int32_t r : s.Order) {
    const double diag = s.Diag[static_cast<std::size_t>(r)];
    const auto cols = a.RowCols(r);
    const auto vals = a.RowValues(r);
    for (std::size_t k = 0; k < cols.size(); ++k) {
      if (!kept(r, k)) continue;
      s.Cols.push_back(cols[k]);
      s.Ratios.push_back(vals[k] / diag);
    }
    while ((s.Cols.size() - s.OrderStart.back()) % kEntriesPerStep != 0) {
      s.Cols.push_back(n);
      s.Ratios.push_back(0.0);
    }
    s.OrderStart.push_back(s.Cols.size());
  }
  return s;
}

namespace {

// Storage that starts on a cache line: the values of the systems side by
// side are read a vector at a time, and a vector that straddles two lines
// costs two reads.
template <class T>
struct TLineAligned {
  using value_type = T;
  TLineAligned() = default;
  template <class U>
  TLineAligned(const TLineAligned<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64})); }
  void deallocate(T* p, std::size_t /*n*/) { ::operator delete(p, std::align_val_t{64}); }
  template <class U>
  bool operator==(const TLineAligned<U>&) const {
    return true;
  }
};
using TLaneValues = std::vector<double, TLineAligned<double>>;

// The largest finite double: |v| <= kLargest is false for infinities and
// NaN alike.
constexpr double kLargest = std::numeric_limits<double>::max();

// The vector helpers below are inlined into the one function that uses them,
// so the ABI of passing vectors by value never comes into play.
#pragma GCC diagnostic ignored "-Wpsabi"

// Four systems side by side: the compiler's vector type, which becomes one
// AVX2 register, two SSE2 registers or four plain doubles. Every operation
// acts on each double as the plain operation would.
using V4 = double __attribute__((vector_size(32)));
using M4 = std::int64_t __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 4;

inline V4 Load(const double* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(double* p, const V4& v) { std::memcpy(p, &v, sizeof v); }
inline V4 Abs(const V4& value) {
  V4 v = value;
  M4 bits;
  std::memcpy(&bits, &v, sizeof v);
  bits &= std::numeric_limits<std::int64_t>::max();
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// One sweep over 4·V systems side by side: unknown i of system k at
// xs[i * stride + k], its b_i / a_ii at scaled[t * stride + k] for the row at
// position t of the sweep order. moved[k] and broken[k] become nonzero for a
// system with an unknown that moved by more than tol and with a value that is
// not finite; the movement of an unknown is taken against its value before the
// sweep updates it, which is its value at the end of the previous sweep.
template <int V>
[[gnu::always_inline]] inline void SweepSlice(const TGaussSeidelSystem& a, std::size_t first, std::size_t rows,
                                              const double* scaled, double* xs, std::size_t stride, double tol,
                                              M4* moved, M4* broken) {
  const std::int32_t* order = a.Order.data();
  const std::size_t* rowStart = a.OrderStart.data();
  const std::int32_t* cols = a.Cols.data();
  const double* ratios = a.Ratios.data();
  M4 m[V], f[V];
  for (int v = 0; v < V; ++v) m[v] = f[v] = M4{};
  for (std::size_t t = first; t < rows; ++t) {
    V4 acc[V];
    for (int v = 0; v < V; ++v) acc[v] = Load(scaled + t * stride + kLanes * v);
    for (std::size_t j = rowStart[t], e = rowStart[t + 1]; j < e; j += kEntriesPerStep)
      for (std::size_t q = j; q < j + kEntriesPerStep; ++q) {
        const double r = ratios[q];
        const double* xq = xs + static_cast<std::size_t>(cols[q]) * stride;
        for (int v = 0; v < V; ++v) acc[v] -= r * Load(xq + kLanes * v);
      }
    double* xi = xs + static_cast<std::size_t>(order[t]) * stride;
    for (int v = 0; v < V; ++v) {
      m[v] |= ~(Abs(acc[v] - Load(xi + kLanes * v)) <= tol);
      f[v] |= ~(Abs(acc[v]) <= kLargest);
      Store(xi + kLanes * v, acc[v]);
    }
  }
  for (int v = 0; v < V; ++v) {
    moved[v] |= m[v];
    broken[v] |= f[v];
  }
}

// The same for a single system (stride 1).
[[gnu::always_inline]] inline void SweepOne(const TGaussSeidelSystem& a, std::size_t first, std::size_t rows,
                                            const double* scaled, double* xs, double tol, unsigned char& moved,
                                            unsigned char& broken) {
  const std::int32_t* order = a.Order.data();
  const std::size_t* rowStart = a.OrderStart.data();
  const std::int32_t* cols = a.Cols.data();
  const double* ratios = a.Ratios.data();
  bool m = false, f = false;
  for (std::size_t t = first; t < rows; ++t) {
    double acc = scaled[t];
    for (std::size_t j = rowStart[t], e = rowStart[t + 1]; j < e; j += kEntriesPerStep)
      for (std::size_t q = j; q < j + kEntriesPerStep; ++q) acc -= ratios[q] * xs[cols[q]];
    double& xi = xs[order[t]];
    m = m || !(std::abs(acc - xi) <= tol);
    f = f || !(std::abs(acc) <= kLargest);
    xi = acc;
  }
  moved |= m;
  broken |= f;
}

// The systems of a group are laid out width wide: one alone, or a multiple
// of four (padding systems of zeros fill up the last four).
std::size_t PaddedWidth(std::size_t systems) {
  return systems <= 1 ? systems : (systems + kLanes - 1) / kLanes * kLanes;
}

// After `sweeps` sweeps, each of the w running systems that ended (settled,
// diverged or at maxSweeps) takes its result and gives back its values (a
// diverged one keeps its start values, still in x) and leaves; the others
// stay, packed in place: a system only ever moves to a lower place, and the
// padding behind the running systems is zeros again.
template <class GiveBack>
void LeaveEnded(GaussSeidelResult* results, int sweeps, int maxSweeps, const std::vector<unsigned char>& unsettled,
                const std::vector<unsigned char>& nonfinite, GiveBack&& giveBack, std::size_t size,
                std::size_t rows, TLaneValues& xs, TLaneValues& scaled, std::vector<std::size_t>& lanes, std::size_t& w,
                std::size_t& pw) {
  std::vector<std::size_t> keep;
  for (std::size_t k = 0; k < w; ++k) {
    GaussSeidelResult& r = results[lanes[k]];
    r.sweeps = sweeps;
    if (nonfinite[k]) continue;
    if (!unsettled[k]) r.converged = true;
    if (!unsettled[k] || sweeps >= maxSweeps) {
      giveBack(k);
      continue;
    }
    keep.push_back(k);
  }
  if (keep.size() == w) return;
  const std::size_t nw = keep.size(), npw = PaddedWidth(nw);
  for (std::size_t i = 0; i <= size; ++i)
    for (std::size_t k = 0; k < npw; ++k) xs[i * npw + k] = k < nw ? xs[i * pw + keep[k]] : 0.0;
  for (std::size_t t = 0; t < rows; ++t)
    for (std::size_t k = 0; k < npw; ++k) scaled[t * npw + k] = k < nw ? scaled[t * pw + keep[k]] : 0.0;
  std::vector<std::size_t> next(nw);
  for (std::size_t k = 0; k < nw; ++k) next[k] = lanes[keep[k]];
  lanes.swap(next);
  w = nw;
  pw = npw;
}

// The widest group whose systems all go through a row together: the
// row's entries are read once for all of them.
constexpr std::size_t kWholeRow = 6 * kLanes;

// The flags of SweepSlice in bytes, one per system.
template <int V>
inline void PutFlags(const M4* moved, const M4* broken, std::size_t count, unsigned char* unsettled,
                     unsigned char* nonfinite) {
  for (std::size_t k = 0; k < count && k < V * kLanes; ++k) {
    unsettled[k] |= moved[k / kLanes][k % kLanes] != 0;
    nonfinite[k] |= broken[k / kLanes][k % kLanes] != 0;
  }
}

// One sweep over the systems of a group through the rows at positions
// first .. rows - 1 of the sweep order: up to kWholeRow systems together,
// more eight at a time.
TESSAVO_WIDE_VECTOR_CLONES
void Sweep(const TGaussSeidelSystem& a, std::size_t first, std::size_t rows, const double* scaled, double* xs,
           std::size_t width, double tol, unsigned char* unsettled, unsigned char* nonfinite) {
  if (width == 1) {
    SweepOne(a, first, rows, scaled, xs, tol, unsettled[0], nonfinite[0]);
    return;
  }
  if (width <= kWholeRow) {
    M4 moved[6] = {}, broken[6] = {};
    switch (width / kLanes) {
      case 1: SweepSlice<1>(a, first, rows, scaled, xs, width, tol, moved, broken); PutFlags<1>(moved, broken, width, unsettled, nonfinite); return;
      case 2: SweepSlice<2>(a, first, rows, scaled, xs, width, tol, moved, broken); PutFlags<2>(moved, broken, width, unsettled, nonfinite); return;
      case 3: SweepSlice<3>(a, first, rows, scaled, xs, width, tol, moved, broken); PutFlags<3>(moved, broken, width, unsettled, nonfinite); return;
      case 4: SweepSlice<4>(a, first, rows, scaled, xs, width, tol, moved, broken); PutFlags<4>(moved, broken, width, unsettled, nonfinite); return;
      case 5: SweepSlice<5>(a, first, rows, scaled, xs, width, tol, moved, broken); PutFlags<5>(moved, broken, width, unsettled, nonfinite); return;
      default: SweepSlice<6>(a, first, rows, scaled, xs, width, tol, moved, broken); PutFlags<6>(moved, broken, width, unsettled, nonfinite); return;
    }
  }
  for (std::size_t o = 0; o < width; o += 2 * kLanes) {
    M4 moved[2] = {}, broken[2] = {};
    if (width - o >= 2 * kLanes)
      SweepSlice<2>(a, first, rows, scaled + o, xs + o, width, tol, moved, broken);
    else
      SweepSlice<1>(a, first, rows, scaled + o, xs + o, width, tol, moved, broken);
    for (std::size_t k = 0; k < std::min(2 * kLanes, width - o); ++k) {
      unsettled[o + k] |= moved[k / kLanes][k % kLanes] != 0;
      nonfinite[o + k] |= broken[k / kLanes][k % kLanes] != 0;
    }
  }
}

// The widest group of systems one thread runs side by side.
constexpr int kMaxGroup = 64;

// Systems first .. first + count - 1 of x (stride all), side by side until
// each has ended; a system that ends leaves the group. A stop request ends
// every system still running before its next sweep with the values reached.
void SolveGroup(const TGaussSeidelSystem& a, const TArray1D& b, std::size_t all, std::size_t first,
                std::size_t count, double tol, TArray1D& x, int maxSweeps, GaussSeidelResult* results,
                const std::atomic<std::uint8_t>* stop) {
  if (count == 0) return;
  const std::size_t size = a.Diag.size();
  const std::size_t rows = a.Order.size();
  std::vector<std::size_t> lanes(count);
  for (std::size_t k = 0; k < count; ++k) lanes[k] = first + k;
  // Unknowns without a diagonal keep their values: one that is not finite
  // ends its system at the first sweep, and a tolerance below 0 (or not a
  // number) never lets a system settle while such an unknown exists.
  const bool anyZeroDiagonal = rows < size;
  std::vector<unsigned char> fixedNonfinite(count, 0);
  if (anyZeroDiagonal)
    for (std::size_t i = 0; i < size; ++i)
      if (a.Diag[i] == 0.0)
        for (std::size_t k = 0; k < count; ++k)
          fixedNonfinite[k] |= !std::isfinite(x[i * all + first + k]);
  const bool fixedUnsettled = anyZeroDiagonal && !(0.0 <= tol);

  std::size_t w = count, pw = PaddedWidth(w);
  // The unknowns by index, b_i / a_ii by position in the sweep order, pw
  // values per unknown of which the first w belong to the running systems;
  // the unknown past the last one stays zero for the padding entries.
  TLaneValues xs((size + 1) * pw, 0.0), scaled(rows * pw, 0.0);
  for (std::size_t i = 0; i < size; ++i)
    for (std::size_t k = 0; k < w; ++k) xs[i * pw + k] = x[i * all + lanes[k]];
  for (std::size_t t = 0; t < rows; ++t) {
    const auto i = static_cast<std::size_t>(a.Order[t]);
    for (std::size_t k = 0; k < w; ++k) {
      const std::size_t at = i * all + lanes[k];
      scaled[t * pw + k] = (at < b.size() ? b[at] : 0.0) / a.Diag[i];
    }
  }
  const auto giveBack = [&](std::size_t k) {
    for (std::size_t i = 0; i < size; ++i) x[i * all + lanes[k]] = xs[i * pw + k];
  };
  int sweeps = 0;
  std::vector<unsigned char> unsettled(pw), nonfinite(pw);
  while (w > 0 && sweeps < maxSweeps) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed) != 0) {
      for (std::size_t k = 0; k < w; ++k) giveBack(k);
      return;
    }
    std::fill(unsettled.begin(), unsettled.end(), 0);
    std::fill(nonfinite.begin(), nonfinite.end(), 0);
    for (std::size_t k = 0; k < w; ++k) {
      unsettled[k] = fixedUnsettled;
      nonfinite[k] = fixedNonfinite[lanes[k] - first];
    }
    Sweep(a, 0, rows, scaled.data(), xs.data(), pw, tol, unsettled.data(), nonfinite.data());
    ++sweeps;
    // Systems that end give back their values (a diverged one keeps its
    // start values, still in x) and leave the group.
    LeaveEnded(results, sweeps, maxSweeps, unsettled, nonfinite, giveBack, size, rows, xs, scaled, lanes, w, pw);
  }
}

// ---- the rows of the systems split over the cores ----
//
// A sweep runs through the unknowns in order, so the sweeps of one system
// cannot be split over cores as they stand; but a row reads only unknowns a
// short way off (on a map grid, two grid rows either side), so a sweep can
// start at the top while the one before it is still at work further down.
// The unknowns are cut into chunks of consecutive indices, each at least as
// long as the farthest any row reaches: a chunk then reads only its own
// unknowns and those of the chunks next to it. Chunk c takes sweep k once
// chunk c - 1 has taken sweep k (whose new values it reads) and chunk c + 1
// has taken sweep k - 1 (whose values it reads as they were before sweep k);
// neither neighbour can move on meanwhile, as each waits for chunk c in turn.
// Every row therefore reads exactly the values it reads in a plain sweep, so
// every value is the same bit for bit, whichever thread takes which chunk.
//
// Whether a system has ended is known only once the last chunk has taken a
// sweep, while the first chunks may be further on. The sweeps run in rounds
// of a few from a copy of the values; when a system ends within a round, the
// values go back to the copy and the sweeps run again up to the one where it
// ended, so that every system ends on its own sweep with its own values.

// The rows of a prepared system in chunks, each ordered by depth within
// itself as PrepareGaussSeidel orders the whole.
struct TChunkedSystem {
  TGaussSeidelSystem Rows;              // the same rows and entries, chunk by chunk
  std::vector<std::size_t> ChunkStart;  // positions in Rows.Order; one more than the chunks
  std::vector<std::size_t> ChunkFirst;  // the first unknown of each chunk, then the unknown count
};

// The fewest unknowns of a chunk: below this the hand-overs between the
// threads cost more than they gain (a 25 x 25 map's coordinates are solved
// faster spread over the cores in groups).
constexpr std::size_t kMinChunkRows = 128;
// The most chunks a thread takes. A thread's chunks are next to each other;
// with two, a thread can start a sweep just when both its neighbours let it,
// so that any delay holds up the others; every chunk more gives each
// thread a chunk's time to spare.
constexpr std::size_t kMostChunksEach = 4;
// Sweeps of one round: the systems are looked at after each round.
constexpr std::size_t kRoundSweeps = 16;

// Chunks for `threads` threads, the same number for each, at least two
// each; ChunkStart empty when so many cannot be made.
TChunkedSystem ChunkRows(const TGaussSeidelSystem& a, std::size_t threads) {
  TChunkedSystem c;
  const std::size_t n = a.Diag.size();
  const std::size_t rows = a.Order.size();
  constexpr std::size_t kUnsolved = static_cast<std::size_t>(-1);
  std::vector<std::size_t> at(n, kUnsolved);  // the position of each unknown's row
  for (std::size_t t = 0; t < rows; ++t) at[static_cast<std::size_t>(a.Order[t])] = t;
  std::size_t reach = 1;
  for (std::size_t t = 0; t < rows; ++t) {
    const auto r = static_cast<std::size_t>(a.Order[t]);
    for (std::size_t q = a.OrderStart[t]; q < a.OrderStart[t + 1]; ++q) {
      const auto col = static_cast<std::size_t>(a.Cols[q]);
      if (col < n) reach = std::max(reach, col > r ? col - r : r - col);
    }
  }
  // Enough chunks to keep every thread busy, but no more: each hand-over
  // between threads costs. Every thread takes as many: a thread with one
  // chunk more than another holds the others up, as a sweep moves on only
  // as fast as its slowest thread.
  const std::size_t count =
      std::min(n / std::max(reach, kMinChunkRows), kMostChunksEach * threads) / threads * threads;
  if (count < 2 * threads || count < 2) return c;
  c.Rows.Diag = a.Diag;
  c.Rows.Order.reserve(rows);
  c.Rows.OrderStart.reserve(rows + 1);
  c.Rows.OrderStart.push_back(0);
  c.Rows.Cols.reserve(a.Cols.size());
  c.Rows.Ratios.reserve(a.Ratios.size());
  c.ChunkStart.push_back(0);
  for (std::size_t k = 0; k <= count; ++k) c.ChunkFirst.push_back(k * n / count);
  std::vector<std::int32_t> depth(n, 0);
  std::vector<std::size_t> first;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t lo = k * n / count, hi = (k + 1) * n / count;
    // A row waits for every row of the chunk before it that it reads or
    // that reads it; the chunks around are done or not yet begun.
    std::int32_t deepest = -1;
    for (std::size_t r = lo; r < hi; ++r) {
      if (at[r] == kUnsolved) continue;
      const std::size_t t = at[r];
      std::int32_t d = depth[r];
      for (std::size_t q = a.OrderStart[t]; q < a.OrderStart[t + 1]; ++q) {
        const auto col = static_cast<std::size_t>(a.Cols[q]);
        if (col >= lo && col < r && at[col] != kUnsolved) d = std::max(d, depth[col] + 1);
      }
      for (std::size_t q = a.OrderStart[t]; q < a.OrderStart[t + 1]; ++q) {
        const auto col = static_cast<std::size_t>(a.Cols[q]);
        if (col > r && col < hi && at[col] != kUnsolved) depth[col] = std::max(depth[col], d + 1);
      }
      depth[r] = d;
      deepest = std::max(deepest, d);
    }
    // The chunk's rows by depth, in index order within one depth.
    first.assign(static_cast<std::size_t>(deepest + 2), 0);
    for (std::size_t r = lo; r < hi; ++r)
      if (at[r] != kUnsolved) ++first[static_cast<std::size_t>(depth[r]) + 1];
    for (std::size_t d = 1; d < first.size(); ++d) first[d] += first[d - 1];
    const std::size_t base = c.Rows.Order.size();
    c.Rows.Order.resize(base + first.back());
    for (std::size_t r = lo; r < hi; ++r)
      if (at[r] != kUnsolved) c.Rows.Order[base + first[static_cast<std::size_t>(depth[r])]++] = static_cast<std::int32_t>(r);
    for (std::size_t t = base; t < c.Rows.Order.size(); ++t) {
      const std::size_t from = at[static_cast<std::size_t>(c.Rows.Order[t])];
      for (std::size_t q = a.OrderStart[from]; q < a.OrderStart[from + 1]; ++q) {
        c.Rows.Cols.push_back(a.Cols[q]);
        c.Rows.Ratios.push_back(a.Ratios[q]);
      }
      c.Rows.OrderStart.push_back(c.Rows.Cols.size());
    }
    c.ChunkStart.push_back(c.Rows.Order.size());
  }
  return c;
}

// Whether count systems on `threads` threads go through the sweeps together
// with the rows split over the threads.
bool ChunksWanted(std::size_t count, std::size_t threads) {
  return threads >= 2 && count >= 1 && count < 8 * threads;
}

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// SolveGroup for all K systems of x, through the chunks on `threads` threads.
//
// The threads stay together for the whole solve, and the sweeps flow on
// from round to round: each chunk keeps a copy of its values as it starts a
// round (two copies, by the round's parity: the first chunk is never a
// whole round ahead of the last), and the thread that finishes a round on
// the last chunk looks at the systems while the others go on. When a system
// ended within the round, the threads stop, every value goes back to the
// round's copy, the round's sweeps run again up to the one where it ended,
// the systems that ended leave, and the sweeps start again from there. A
// chunk's state carries the run of sweeps (the epoch) it belongs to, so a
// chunk not yet taken in an epoch counts as none of its sweeps taken.
void SolveChunked(const TChunkedSystem& cs, const TArray1D& b, std::size_t K, double tol, TArray1D& x,
                  int maxSweeps, GaussSeidelResult* results, std::size_t threads) {
  const TGaussSeidelSystem& a = cs.Rows;
  const std::size_t size = a.Diag.size();
  const std::size_t rows = a.Order.size();
  const std::size_t C = cs.ChunkStart.size() - 1;
  std::vector<std::size_t> lanes(K);
  for (std::size_t k = 0; k < K; ++k) lanes[k] = k;
  const bool anyZeroDiagonal = rows < size;
  std::vector<unsigned char> fixedNonfinite(K, 0);
  if (anyZeroDiagonal)
    for (std::size_t i = 0; i < size; ++i)
      if (a.Diag[i] == 0.0)
        for (std::size_t k = 0; k < K; ++k) fixedNonfinite[k] |= !std::isfinite(x[i * K + k]);
  const bool fixedUnsettled = anyZeroDiagonal && !(0.0 <= tol);

  std::size_t w = K, pw = PaddedWidth(w);
  TLaneValues xs((size + 1) * pw, 0.0), scaled(rows * pw, 0.0);
  for (std::size_t i = 0; i < size; ++i)
    for (std::size_t k = 0; k < w; ++k) xs[i * pw + k] = x[i * K + k];
  for (std::size_t t = 0; t < rows; ++t) {
    const auto i = static_cast<std::size_t>(a.Order[t]);
    for (std::size_t k = 0; k < w; ++k) {
      const std::size_t at = i * K + k;
      scaled[t * pw + k] = (at < b.size() ? b[at] : 0.0) / a.Diag[i];
    }
  }
  const auto giveBack = [&](std::size_t k) {
    for (std::size_t i = 0; i < size; ++i) x[i * K + lanes[k]] = xs[i * pw + k];
  };

  // The round is at least as long as the chunks are many, so that the first
  // chunk (at most one sweep ahead of the next, C - 1 of the last) is never
  // a whole round ahead of the last chunk.
  const std::size_t T = std::max<std::size_t>(kRoundSweeps, C);
  // What the epochs share. Written by the thread that sets an epoch up (all
  // others waiting or stopped), read by the others after they have seen the
  // epoch's number.
  int sweeps = 0;          // sweeps every system still running had taken when the epoch began
  bool replaying = false;  // the epoch runs a round's sweeps again up to where a system ended
  TArray1D copies[2];      // the values as each chunk began the rounds of either parity
  std::vector<unsigned char> flags, unsettled(pw, 0), nonfinite(pw, 0);
  const auto flagRow = [&](std::size_t c, std::size_t g) {  // chunk c's flags of sweep g (1, 2, ...)
    return flags.data() + (c * 2 * T + (g - 1) % (2 * T)) * 2 * pw;
  };
  struct alignas(64) TChunkState {
    // The epoch (high half) and twice the sweeps taken in it, one more while
    // a sweep is being taken (low half).
    std::atomic<std::uint64_t> V{0};
  };
  std::vector<TChunkState> states(C);
  const auto state = [&](std::size_t c) -> std::atomic<std::uint64_t>& { return states[c].V; };
  alignas(64) std::atomic<std::uint64_t> current{0};  // the epoch (high half) and its last sweep (low half)
  alignas(64) std::atomic<bool> halt{false};           // no chunk may be taken
  alignas(64) std::atomic<bool> finished{false};
  std::uint32_t epoch = 0;
  const auto sweepsIn = [](std::uint64_t v, std::uint64_t e) {
    return (v >> 32) == e ? static_cast<std::uint32_t>(v) : 0u;
  };

  // Starts an epoch from where the values stand; false when every system
  // has ended.
  const auto start = [&](std::uint32_t target) {
    ++epoch;
    current.store((static_cast<std::uint64_t>(epoch) << 32) | target, std::memory_order_release);
  };
  const auto startFresh = [&]() {
    if (w == 0 || sweeps >= maxSweeps) return false;
    replaying = false;
    // Every chunk writes its part of a round's copy before the copy can be
    // read, which together are the unknowns of the present layout,
    // [0, size·pw): no need to clear it first. Past that the copy may still
    // hold values laid out for more systems, from before some left.
    for (TArray1D& c : copies) c.resize(xs.size());
    flags.assign(C * 2 * T * 2 * pw, 0);
    start(static_cast<std::uint32_t>(maxSweeps - sweeps));
    return true;
  };
  // The systems that ended on the epoch's sweep `taken` leave; false when
  // none is left.
  const auto finish = [&](int taken) {
    sweeps += taken;
    LeaveEnded(results, sweeps, maxSweeps, unsettled, nonfinite, giveBack, size, rows, xs, scaled, lanes, w, pw);
    return startFresh();
  };
  // The systems' flags after sweep e of the epoch, from every chunk's;
  // answers whether a system ends on it.
  const auto lookAt = [&](std::size_t e) {
    bool ends = false;
    for (std::size_t k = 0; k < w; ++k) {
      unsigned char u = fixedUnsettled, f = fixedNonfinite[lanes[k]];
      for (std::size_t c = 0; c < C; ++c) {
        const unsigned char* row = flagRow(c, e);
        u |= row[k];
        f |= row[pw + k];
      }
      unsettled[k] = u;
      nonfinite[k] = f;
      ends = ends || f != 0 || u == 0;
    }
    return ends;
  };
  // Run by the thread that took sweep g, the last of a round or of the
  // epoch, on the last chunk; answers false when the solve is over.
  const auto endRound = [&](std::size_t g, std::size_t target) {
    if (replaying) {
      // The systems end on what the sweep run again found, which is what
      // the values handed back went through.
      lookAt(g);
      return finish(static_cast<int>(g));
    }
    const std::size_t first = (g - 1) / T * T + 1;  // the round's first sweep
    std::size_t ending = 0;
    for (std::size_t e = first; e <= g && ending == 0; ++e)
      if (lookAt(e) || static_cast<int>(e) >= maxSweeps - sweeps) ending = e;
    if (ending == 0) return true;  // the sweeps flow on
    if (ending == target) return finish(static_cast<int>(ending));  // no chunk can be further on
    // Some chunks may be further on: stop them all, go back to the round's
    // copy and run its sweeps again up to the one where a system ended.
    halt.store(true, std::memory_order_seq_cst);
    for (std::size_t c = 0; c + 1 < C; ++c)  // the last chunk is this thread's own
      while ((state(c).load(std::memory_order_seq_cst) & 1u) != 0) Relax();
    // Only the unknowns: the unknown past the last stays zero.
    const TArray1D& copy = copies[((first - 1) / T) % 2];
    std::copy(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(size * pw), xs.begin());
    sweeps += static_cast<int>(first - 1);
    replaying = true;
    start(static_cast<std::uint32_t>(ending - first + 1));
    halt.store(false, std::memory_order_release);
    return true;
  };
  if (!startFresh()) return;

  // Chunk c takes its next sweep of epoch e (of `target` sweeps) when both
  // neighbours allow it: c - 1 has taken that sweep, c + 1 the one before.
  // Answers whether it did. A round's last sweep on the last chunk (which
  // waits for every other chunk's) ends the round before the chunk is let
  // go, so the rounds are looked at one at a time, in order.
  const auto take = [&](std::size_t c, std::uint64_t e, std::uint32_t target) {
    std::uint64_t s = state(c).load(std::memory_order_acquire);
    if ((s >> 32) > e) return false;
    // A sweep still being taken, of this epoch or of one before: the last
    // chunk's thread sets up the next epoch before it lets its own chunk go,
    // and a chunk taken meanwhile would be swept twice.
    if ((s & 1u) != 0) return false;
    const std::uint32_t mine = sweepsIn(s, e);
    if ((mine & 1u) != 0) return false;
    const std::uint32_t g = mine / 2 + 1;
    if (g > target) return false;
    if (c > 0) {
      const std::uint64_t v = state(c - 1).load(std::memory_order_acquire);
      if ((v >> 32) > e || sweepsIn(v, e) < 2 * g) return false;
    }
    if (c + 1 < C) {
      const std::uint64_t v = state(c + 1).load(std::memory_order_acquire);
      if ((v >> 32) > e || sweepsIn(v, e) + 2 < 2 * g) return false;
    }
    if (!state(c).compare_exchange_strong(s, (e << 32) | (2 * g - 1), std::memory_order_seq_cst)) return false;
    // A stop asked meanwhile, or another epoch begun: give the sweep back untaken.
    if (halt.load(std::memory_order_seq_cst) || (current.load(std::memory_order_seq_cst) >> 32) != e) {
      state(c).store(s, std::memory_order_release);
      return false;
    }
    const std::size_t p = pw;
    const std::size_t lo = cs.ChunkFirst[c] * p, hi = cs.ChunkFirst[c + 1] * p;
    if ((g - 1) % T == 0 && !replaying) {  // a round begins: the chunk's copy
      TArray1D& copy = copies[((g - 1) / T) % 2];
      std::copy(xs.begin() + static_cast<std::ptrdiff_t>(lo), xs.begin() + static_cast<std::ptrdiff_t>(hi),
                copy.begin() + static_cast<std::ptrdiff_t>(lo));
    }
    unsigned char* f = flagRow(c, g);
    std::fill(f, f + 2 * p, 0);
    Sweep(cs.Rows, cs.ChunkStart[c], cs.ChunkStart[c + 1], scaled.data(), xs.data(), p, tol, f, f + p);
    if (c + 1 == C && (g % T == 0 || g == target) && !endRound(g, target))
      finished.store(true, std::memory_order_release);
    state(c).store((e << 32) | (2 * g), std::memory_order_release);
    return true;
  };
  // Each thread keeps to its own stretch of chunks, whose rows stay in its
  // cache, and helps elsewhere only when it has waited a while; one thread
  // alone (when the others are busy with other work) takes them all.
  detail::RunRanges(threads, [&](std::size_t t) {
    const std::size_t c0 = t * C / threads, c1 = (t + 1) * C / threads;
    unsigned idle = 0;
    while (!finished.load(std::memory_order_acquire)) {
      bool any = false;
      if (!halt.load(std::memory_order_acquire)) {
        const std::uint64_t now = current.load(std::memory_order_acquire);
        const std::uint64_t e = now >> 32;
        const auto target = static_cast<std::uint32_t>(now);
        for (std::size_t c = c0; c < c1; ++c) any = take(c, e, target) || any;
        if (!any && idle >= 32)
          for (std::size_t i = 0; i < C; ++i) any = take((c1 + i) % C, e, target) || any;
      }
      if (any) {
        idle = 0;
      } else if (++idle < 256) {
        Relax();
      } else {
        std::this_thread::yield();
      }
    }
  }, threads);
}

}  // namespace

GaussSeidelResult GaussSeidel(const TGaussSeidelSystem& a, const TArray1D& b, double tol, TArray1D& x,
                              int maxSweeps, const std::atomic<std::uint8_t>* stop) {
  GaussSeidelResult result;
  const std::size_t size = a.Diag.size();
  if (size == 0) {
    result.converged = true;
    return result;
  }
  if (x.size() < size) x.resize(size, 0.0);
  SolveGroup(a, b, 1, 0, 1, tol, x, maxSweeps, &result, stop);
  return result;
}

std::vector<GaussSeidelResult> GaussSeidelMany(const TGaussSeidelSystem& a, const TArray1D& b, int count,
                                               double tol, TArray1D& x, int maxSweeps) {
  const std::size_t K = static_cast<std::size_t>(std::max(count, 0));
  std::vector<GaussSeidelResult> results(K);
  const std::size_t size = a.Diag.size();
  if (size == 0) {
    for (GaussSeidelResult& r : results) r.converged = true;
    return results;
  }
  if (x.size() < size * K) x.resize(size * K, 0.0);
  // A few systems on several cores: each sweep's rows split over the cores.
  const std::size_t threads = HardwareThreads();
  if (ChunksWanted(K, threads)) {
    const TChunkedSystem chunked = ChunkRows(a, threads);
    if (!chunked.ChunkStart.empty()) {
      const std::size_t chunks = chunked.ChunkStart.size() - 1;
      SolveChunked(chunked, b, K, tol, x, maxSweeps, results.data(), std::min(threads, chunks / 2));
      return results;
    }
  }
  // Groups narrow enough to keep every core busy, never wider than kMaxGroup.
  const std::size_t perGroup = std::max<std::size_t>(
      (K + kMaxGroup - 1) / kMaxGroup, std::min<std::size_t>(4, (K + HardwareThreads() - 1) / HardwareThreads()));
  ParallelFor(K, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; g += kMaxGroup)
      SolveGroup(a, b, K, g, std::min<std::size_t>(kMaxGroup, end - g), tol, x, maxSweeps, results.data(),
                 nullptr);
  }, perGroup);
  return results;
}

namespace detail {
std::size_t SweepChunks(const TGaussSeidelSystem& a, int count) {
  const std::size_t threads = HardwareThreads();
  if (!ChunksWanted(static_cast<std::size_t>(std::max(count, 0)), threads)) return 0;
  const TChunkedSystem chunked = ChunkRows(a, threads);
  return chunked.ChunkStart.empty() ? 0 : chunked.ChunkStart.size() - 1;
}
}  // namespace detail

GaussSeidelResult LinearRegression(const TArray2D& x, const TArray1D& y, TArray1D& coef, double tol) {
  const std::size_t rows = std::min(x.size(), y.size());
  const std::size_t m = x.empty() ? 0 : x[0].size();
  const FieldMajor cols = MakeFieldMajor(x, rows, m, 0.0);
  TArray2D s(m + 1, TArray1D(m + 1, 0.0));
  TArray1D rhs(m + 1, 0.0);
  // Every entry is its own sum over the records in record order; the entries
  // are spread over the threads.
  ParallelFor(m, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const double* ci = cols.Col(i);
      for (std::size_t k = i; k < m; ++k) {
        const double* ck = cols.Col(k);
        double sum = 0.0;
        for (std::size_t r = 0; r < rows; ++r) sum += ci[r] * ck[r];
        s[i][k] = sum;
        s[k][i] = sum;
      }
      double sum = 0.0, sumY = 0.0;
      for (std::size_t r = 0; r < rows; ++r) {
        sum += ci[r];
        sumY += y[r] * ci[r];
      }
      s[i][m] = sum;
      s[m][i] = sum;
      rhs[i] = sumY;
    }
  }, FieldsPerThread(rows));
  double sumY = 0.0;
  for (std::size_t r = 0; r < rows; ++r) sumY += y[r];
  s[m][m] = static_cast<double>(rows);
  rhs[m] = sumY;
  coef.assign(m + 1, 0.0);
  return GaussSeidel(static_cast<int>(m + 1), s, rhs, tol, coef);
}

namespace {

// Scores w_0 + sum x_j w_(j+1) of every row, summed in field order.
void Scores(const FieldMajor& cols, std::size_t rows, const TArray1D& w, TArray1D& s) {
  s.resize(rows);
  ParallelFor(rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) s[r] = 0.0 + 1.0 * w[0];
    for (std::size_t j = 0; j < cols.fields; ++j) {
      const double wj = w[j + 1];
      const double* c = cols.Col(j);
      for (std::size_t r = b; r < e; ++r) s[r] += c[r] * wj;
    }
  }, 4096);
}

struct RuleOutcome {
  int tp = 0, tn = 0, fp = 0, fn = 0;
  double margin = 0.0;
};

RuleOutcome Evaluate(const FieldMajor& cols, const std::vector<bool>& target, const TArray1D& w,
                     TArray1D& s) {
  Scores(cols, target.size(), w, s);
  RuleOutcome o;
  for (std::size_t r = 0; r < target.size(); ++r) {
    if (s[r] > 0) {
      if (target[r]) {
        ++o.tp;
        o.margin += s[r];
      } else {
        ++o.fp;
      }
    } else if (s[r] < 0) {
      if (!target[r]) {
        ++o.tn;
        o.margin -= s[r];
      } else {
        ++o.fn;
      }
    }
  }
  return o;
}

}  // namespace

void TrainLinearRule(const TArray2D& data, const TArray1I& labels, TArray1D& w, int& tp, int& tn, int& fp,
                     int& fn, int iterations, double /*step*/, double& margin) {
  const std::size_t rows = std::min(data.size(), labels.size());
  const std::size_t f = data.empty() ? 0 : data[0].size();
  const FieldMajor cols = MakeFieldMajor(data, rows, f, 0.0);
  std::vector<bool> target(rows);
  std::size_t k1 = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    target[r] = labels[r] > 0;
    if (target[r]) ++k1;
  }
  const std::size_t k0 = rows - k1;
  TArray1D best(f + 1, 0.0);
  TArray1D s;

  if (k1 > 0 && k0 > 0) {
    const double stepSize = (static_cast<double>(rows) - 1.0) / 10.0;
    // Start halfway between the class means.
    TArray1D m1(f, 0.0), m0(f, 0.0);
    for (std::size_t j = 0; j < f; ++j) {
      for (std::size_t r = 0; r < rows; ++r) (target[r] ? m1[j] : m0[j]) += cols.Col(j)[r];
      m1[j] /= static_cast<double>(k1);
      m0[j] /= static_cast<double>(k0);
    }
    TArray1D rule(f + 1);
    rule[0] = -(SqrNorm(m1) - SqrNorm(m0)) / 2;
    for (std::size_t j = 0; j < f; ++j) rule[j + 1] = m1[j] - m0[j];

    double bestScore = -1.0, bestMargin = -1.0;
    TArray1D sign(rows);  // +1 / -1 for a row answered wrongly, else 0
    TArray1D correction(f + 1);
    for (int it = 0; it < iterations; ++it) {
      Scores(cols, rows, rule, s);
      for (std::size_t r = 0; r < rows; ++r)
        sign[r] = target[r] ? (s[r] < 0 ? 1.0 : 0.0) : (s[r] > 0 ? -1.0 : 0.0);
      // The correction adds z = (+-1, +-x) of every wrong row in row order.
      ParallelFor(f + 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t j = b; j < e; ++j) {
          double c = 0.0;
          if (j == 0) {
            for (std::size_t r = 0; r < rows; ++r)
              if (sign[r] != 0.0) c += sign[r];
          } else {
            const double* x = cols.Col(j - 1);
            for (std::size_t r = 0; r < rows; ++r)
              if (sign[r] != 0.0) c += sign[r] * x[r];
          }
          correction[j] = c;
        }
      }, FieldsPerThread(rows));
      if (SqrNorm(correction) < 1e-8) {
        best = rule;
        break;
      }
      for (std::size_t j = 0; j <= f; ++j) rule[j] = rule[j] + stepSize * correction[j];
      const RuleOutcome o = Evaluate(cols, target, rule, s);
      const double score = o.tp / static_cast<double>(k1) + o.tn / static_cast<double>(k0);
      if (score > bestScore || (std::abs(score - bestScore) < 1e-8 && o.margin > bestMargin)) {
        best = rule;
        bestScore = score;
        bestMargin = o.margin;
      }
    }
  }

  const double norm = std::sqrt(SqrNorm(best));
  if (norm > 0 && std::isfinite(norm)) {
    for (double& v : best) v /= norm;
  } else {
    std::fill(best.begin(), best.end(), 0.0);  // no rule could be learned
  }
  w = best;
  const RuleOutcome o = Evaluate(cols, target, w, s);
  tp = o.tp;
  tn = o.tn;
  fp = o.fp;
  fn = o.fn;
  margin = o.margin;
}

}  // namespace tessavo
