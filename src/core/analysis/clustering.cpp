#include "core/analysis/clustering.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/numerics/parallel.h"
#include "core/grids/projecting.h"
#include "core/grids/grids.h"
#include "core/io/table.h"
#include "core/numerics/vectorclones.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::size_t Width(const TArray2D& Data) { return Data.empty() ? 0 : Data[0].size(); }

// The records k-means reads: the rows of a matrix, or of a record block.
class TRows {
public:
  explicit TRows(const TArray2D& data) : nested_(&data), count_(data.size()), width_(tessavo::Width(data)) {}
  explicit TRows(const TRecordBlock& block)
      : flat_(block.Data()), count_(block.Records), width_(block.Fields) {}
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The length of the first row.
  std::size_t Width() const { return width_; }
  const double* Row(std::size_t r) const { return flat_ ? flat_ + r * width_ : (*nested_)[r].data(); }
  std::size_t Length(std::size_t r) const { return flat_ ? width_ : (*nested_)[r].size(); }

private:
  const TArray2D* nested_ = nullptr;
  const double* flat_ = nullptr;
  std::size_t count_ = 0, width_ = 0;
};

bool FillColorOf(const TArray2I& Marks, std::int64_t row, std::int32_t& colour) {
  if (row < 0 || row >= static_cast<std::int64_t>(Marks.size())) return false;
  const TArray1I& m = Marks[static_cast<std::size_t>(row)];
  if (m.size() <= static_cast<std::size_t>(TPointMark::FillColor)) return false;
  colour = m[TPointMark::FillColor];
  return true;
}

// Appends colours in order of first appearance; a hash index keeps this
// linear however many classes there are.
class ClassBuilder {
public:
  explicit ClassBuilder(TArray1I& list) : list_(list) { list_.clear(); }
  void Add(std::int32_t colour) {
    if (index_.emplace(colour, static_cast<int>(list_.size())).second) list_.push_back(colour);
  }

private:
  TArray1I& list_;
  std::unordered_map<std::int32_t, int> index_;
};

// Turns a per-record list index (-1 for none) into member lists, in record
// order.
void ListsFromIndex(const TArray1I& index, std::size_t lists, TArray2I& Members) {
  Members.assign(lists, TArray1I());
  std::vector<std::size_t> sizes(lists, 0);
  for (std::int32_t i : index)
    if (i >= 0) ++sizes[static_cast<std::size_t>(i)];
  for (std::size_t k = 0; k < lists; ++k) Members[k].reserve(sizes[k]);
  for (std::size_t r = 0; r < index.size(); ++r)
    if (index[r] >= 0) Members[static_cast<std::size_t>(index[r])].push_back(static_cast<std::int32_t>(r));
}

// Lists per thread so that a thread sums some 8192 records.
std::size_t ListsPerThread(std::size_t lists, std::size_t records) {
  return std::max<std::size_t>(1, lists * 8192 / (records + 1));
}

void MeansOfLists(const TArray2D& Data, const TArray2I& Members, TArray2D& Centres) {
  Centres.assign(Members.size(), TArray1D());
  ParallelFor(Members.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t c = b; c < e; ++c) ClusterCentre(Data, Members[c], Centres[c]);
  }, ListsPerThread(Members.size(), Data.size()));
}

bool ValidRecord(const TArray2D& Data, std::int64_t r) { return r >= 0 && r < static_cast<std::int64_t>(Data.size()); }

// Reports the work done and ends the clustering when it was asked to stop.
void StopPoint(TClusterControl* control, double done) {
  if (control == nullptr) return;
  control->Done.store(done, std::memory_order_relaxed);
  if (control->Stop.load(std::memory_order_relaxed)) throw TClusteringStopped();
}

}  // namespace

// ---- record blocks ----

bool TRecordBlock::CopyFrom(const TArray2D& data) {
  *this = TRecordBlock();
  const std::size_t R = data.size(), F = Width(data);
  if (R == 0 || F == 0) return false;
  for (const TArray1D& x : data)
    if (x.size() != F) return false;
  // Left uninitialised: the copy writes every value, on all cores (the
  // page faults of a fresh block too).
  double* p = static_cast<double*>(std::malloc(R * F * sizeof(double)));
  if (p == nullptr) return false;
  values_.reset(p, [](double* q) { std::free(q); });
  Records = R;
  Fields = F;
  ParallelFor(R, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) std::memcpy(p + r * F, data[r].data(), F * sizeof(double));
  }, 16384);
  return true;
}

// ---- classes ----

TArray1I ClassList(const TArray2I& Marks) {
  TArray1I list;
  ClassBuilder builder(list);
  std::int32_t colour = 0;
  for (std::size_t row = 0; row < Marks.size(); ++row)
    if (FillColorOf(Marks, static_cast<std::int64_t>(row), colour)) builder.Add(colour);
  return list;
}

TArray1I ClassList(const TArray2I& Marks, const TArray1I& RecordRows) {
  TArray1I list;
  ClassBuilder builder(list);
  std::int32_t colour = 0;
  for (std::int32_t row : RecordRows)
    if (FillColorOf(Marks, row, colour)) builder.Add(colour);
  return list;
}

// ---- building blocks ----

void NearestCentre(const TArray2D& Centres, const TArray1D& P, int& Index, int Metric, const TArray1D*& Centre) {
  double best = kInfinity;
  Index = -1;
  Centre = nullptr;
  for (std::size_t c = 0; c < Centres.size(); ++c) {
    const double d = Distance(Centres[c], P, Metric);
    if (d < best || Index < 0) {
      if (d < best) best = d;
      Index = static_cast<int>(c);
    }
  }
  if (Index >= 0) Centre = &Centres[static_cast<std::size_t>(Index)];
}

namespace {

// The partition of many records: the centres laid out in blocks of kLanes,
// coordinate by coordinate, and a tile of kTileRecords records measured
// against a whole block side by side. Each lane sums the terms of one
// record-centre pair in coordinate order with the operations Distance uses
// ((x - c)² equals (c - x)² exactly), so every sum is Distance's own, bit for
// bit, whichever build of the kernel runs; the nearest centre is then chosen
// from the sums by NearestCentre's rule.
constexpr std::size_t kLanes = 8;
constexpr std::size_t kTileRecords = 4;

struct TCentreBlocks {
  std::vector<double> Values;  // [block][coordinate][centre in block], padding 0
  std::size_t Centres = 0, Fields = 0, Blocks = 0;
  // Every centre has exactly Fields components and none is missing.
  bool Usable = false;

  TCentreBlocks(const TArray2D& centres, std::size_t fields) : Centres(centres.size()), Fields(fields) {
    if (centres.empty() || fields == 0) return;
    for (const TArray1D& c : centres) {
      if (c.size() != fields) return;
      for (double x : c)
        if (IsMissing(x)) return;
    }
    Blocks = (Centres + kLanes - 1) / kLanes;
    Values.assign(Blocks * fields * kLanes, 0.0);
    for (std::size_t k = 0; k < Centres; ++k)
      for (std::size_t j = 0; j < fields; ++j) Values[(k / kLanes * fields + j) * kLanes + k % kLanes] = centres[k][j];
    Usable = true;
  }
};

// sums[t][k] = Distance of record rows[t] and centre k, for the padded
// centres of every block. |d| is d with its sign bit cleared, as std::abs.
template <bool CityBlock>
__attribute__((always_inline)) inline void TileSumsOf(const TCentreBlocks& cb, const double* const* rows,
                                                      double* sums) {
  static_assert(kTileRecords == 4 && kLanes == 8);
  const std::size_t F = cb.Fields, stride = cb.Blocks * kLanes;
  const double *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
  constexpr unsigned long long kMagnitude = 0x7FFFFFFFFFFFFFFFULL;
  const TBits4 magnitude = {kMagnitude, kMagnitude, kMagnitude, kMagnitude};
  for (std::size_t b = 0; b < cb.Blocks; ++b) {
    const double* block = cb.Values.data() + b * F * kLanes;
    TLanes4 s00 = {}, s01 = {}, s10 = {}, s11 = {}, s20 = {}, s21 = {}, s30 = {}, s31 = {};
    auto add = [&](TLanes4& acc, double x, TLanes4 c) {
      const TLanes4 d = x - c;
      if constexpr (CityBlock)
        acc += reinterpret_cast<TLanes4>(reinterpret_cast<TBits4>(d) & magnitude);
      else
        acc += d * d;
    };
    for (std::size_t j = 0; j < F; ++j) {
      const TLanes4 c0 = *reinterpret_cast<const TLanes4At*>(block + j * kLanes);
      const TLanes4 c1 = *reinterpret_cast<const TLanes4At*>(block + j * kLanes + 4);
      add(s00, r0[j], c0);
      add(s01, r0[j], c1);
      add(s10, r1[j], c0);
      add(s11, r1[j], c1);
      add(s20, r2[j], c0);
      add(s21, r2[j], c1);
      add(s30, r3[j], c0);
      add(s31, r3[j], c1);
    }
    double* o = sums + b * kLanes;
    *reinterpret_cast<TLanes4At*>(o) = s00;
    *reinterpret_cast<TLanes4At*>(o + 4) = s01;
    *reinterpret_cast<TLanes4At*>(o + stride) = s10;
    *reinterpret_cast<TLanes4At*>(o + stride + 4) = s11;
    *reinterpret_cast<TLanes4At*>(o + 2 * stride) = s20;
    *reinterpret_cast<TLanes4At*>(o + 2 * stride + 4) = s21;
    *reinterpret_cast<TLanes4At*>(o + 3 * stride) = s30;
    *reinterpret_cast<TLanes4At*>(o + 3 * stride + 4) = s31;
  }
}

TESSAVO_VECTOR_CLONES
void TileSums(const TCentreBlocks& cb, const double* const* rows, bool cityBlock, double* sums) {
  if (cityBlock)
    TileSumsOf<true>(cb, rows, sums);
  else
    TileSumsOf<false>(cb, rows, sums);
}

// NearestCentre's choice among the sums of K centres.
// (The first sum is always taken, a later one only when strictly smaller;
// written without branches, which the sums would mispredict.)
// That is the first centre at the smallest sum below infinity (sums that
// are not numbers count as infinite), or centre 0 when there is none. The
// sums are never -0, so the smallest is one value however it is found: each
// block of kLanes takes it by a tree and then its first lane holding it,
// without the chain of dependent choices of a plain scan.
inline int NearestOfSums(const double* sums, std::size_t K) {
  double best = kInfinity;
  int index = 0;
  for (std::size_t b = 0; b < K; b += kLanes) {
    double v[kLanes];
    for (std::size_t i = 0; i < kLanes; ++i) {
      const double d = sums[b + i];
      v[i] = b + i < K && d < kInfinity ? d : kInfinity;
    }
    const double m01 = std::min(v[0], v[1]), m23 = std::min(v[2], v[3]);
    const double m45 = std::min(v[4], v[5]), m67 = std::min(v[6], v[7]);
    const double m = std::min(std::min(m01, m23), std::min(m45, m67));
    unsigned at = 0;
    for (std::size_t i = 0; i < kLanes; ++i) at |= static_cast<unsigned>(v[i] == m) << i;
    if (m < best) {
      best = m;
      index = static_cast<int>(b) + std::countr_zero(at);
    }
  }
  return index;
}

// A record the blocks can measure: all F components, none missing.
inline bool WholeRecord(const double* x, std::size_t n, std::size_t F) {
  if (n != F) return false;
  bool gap = false;
  for (std::size_t j = 0; j < n; ++j) gap |= IsMissing(x[j]);
  return !gap;
}

// Distance(centre, x) for a record of n values, term by term as Distance
// sums it.
double DistanceTo(const TArray1D& centre, const double* x, std::size_t n, int metric) {
  const std::size_t m = std::min(centre.size(), n);
  double s = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    if (IsMissing(centre[i]) || IsMissing(x[i])) continue;
    const double d = centre[i] - x[i];
    s += metric == kMetricCityBlock ? std::abs(d) : d * d;
  }
  return s;
}

// NearestCentre's index for a record of n values.
int NearestCentreOf(const TArray2D& Centres, const double* x, std::size_t n, int Metric) {
  double best = kInfinity;
  int index = -1;
  for (std::size_t c = 0; c < Centres.size(); ++c) {
    const double d = DistanceTo(Centres[c], x, n, Metric);
    if (d < best || index < 0) {
      if (d < best) best = d;
      index = static_cast<int>(c);
    }
  }
  return index;
}

// Takes no notice of the records' centres.
struct TNoSink {
  void operator()(std::size_t, std::int32_t) const {}
};

// NearestCentre of records b..e-1 into index[r]; sink(r, index[r]) is called
// for each record in record order.
template <class Sink = TNoSink>
void NearestCentres(const TRows& Data, const TArray2D& Centres, const TCentreBlocks& cb, int Metric,
                    std::size_t b, std::size_t e, std::int32_t* index, Sink&& sink = Sink()) {
  if (!cb.Usable) {
    for (std::size_t r = b; r < e; ++r) {
      index[r] = NearestCentreOf(Centres, Data.Row(r), Data.Length(r), Metric);
      sink(r, index[r]);
    }
    return;
  }
  const std::size_t stride = cb.Blocks * kLanes, F = cb.Fields;
  const bool cityBlock = Metric == kMetricCityBlock;
  std::vector<double> sums(kTileRecords * stride);
  std::size_t tile[kTileRecords];
  const double* rows[kTileRecords];
  std::size_t filled = 0;
  auto flush = [&] {
    for (std::size_t t = filled; t < kTileRecords; ++t) rows[t] = rows[0];
    TileSums(cb, rows, cityBlock, sums.data());
    for (std::size_t t = 0; t < filled; ++t) {
      index[tile[t]] = NearestOfSums(sums.data() + t * stride, cb.Centres);
      sink(tile[t], index[tile[t]]);
    }
    filled = 0;
  };
  // Records read a little ahead of their turn.
  constexpr std::size_t kAhead = 24;
  for (std::size_t r = b; r < e; ++r) {
    if (r + kAhead < e) __builtin_prefetch(Data.Row(r + kAhead));
    const double* x = Data.Row(r);
    const std::size_t n = Data.Length(r);
    if (!WholeRecord(x, n, F)) {
      // The records before it go first, so that the sink sees record order.
      if (filled > 0) flush();
      index[r] = NearestCentreOf(Centres, x, n, Metric);
      sink(r, index[r]);
      continue;
    }
    tile[filled] = r;
    rows[filled++] = x;
    if (filled == kTileRecords) flush();
  }
  if (filled > 0) flush();
}

// The nearest centre of every record into index (-1 for none).
void NearestIndex(const TRows& Data, const TArray2D& Centres, int Metric, TArray1I& index) {
  index.assign(Data.size(), -1);
  const TCentreBlocks blocks(Centres, Data.Width());
  // Blocks taken as threads come free: a core busy elsewhere holds no one up.
  ParallelForBlocks(Data.size(), 8192, [&](std::size_t b, std::size_t e) {
    NearestCentres(Data, Centres, blocks, Metric, b, e, index.data());
  });
}

}  // namespace

void Partition(const TArray2D& Data, const TArray2D& Centres, TArray2I& Members, int Metric) {
  TArray1I index;
  NearestIndex(TRows(Data), Centres, Metric, index);
  ListsFromIndex(index, Centres.size(), Members);
}

void MeanOfMembers(const TArray2D& Data, const TArray1I& Members, TArray1D& Centre) {
  Centre.clear();
  std::size_t count = 0;
  TArray1D sum(Width(Data), 0.0);
  const std::size_t F = sum.size();
  for (std::int32_t m : Members) {
    if (!ValidRecord(Data, m)) continue;
    // sum += x with gaps carried, as VecAdd does, without its per-call set-up.
    const TArray1D& x = Data[static_cast<std::size_t>(m)];
    const std::size_t n = std::min(F, x.size());
    for (std::size_t j = 0; j < n; ++j)
      sum[j] = IsMissing(sum[j]) || IsMissing(x[j]) ? MissingValue() : sum[j] + x[j];
    for (std::size_t j = n; j < F; ++j) sum[j] = MissingValue();
    ++count;
  }
  if (count == 0) return;
  const double n = static_cast<double>(count);
  for (double& x : sum)
    if (!IsMissing(x)) x /= n;
  Centre = std::move(sum);
}

namespace {

// sum[j] += x[j] and ++count[j] for the present x[j], j < n, without
// branches.
inline void AddPresent(const double* x, std::size_t n, double* sum, std::uint64_t* count) {
  for (std::size_t j = 0; j < n; ++j) {
    const bool present = !IsMissing(x[j]);
    sum[j] += present ? x[j] : -0.0;
    count[j] += present;
  }
}

}  // namespace

void ClusterCentre(const TArray2D& Data, const TArray1I& Members, TArray1D& Centre) {
  Centre.clear();
  const std::size_t F = Width(Data);
  TArray1D sum(F, 0.0);
  // Members counted per component; without gaps every count is the number
  // of members and the mean is the plain one, summed in member order.
  // A gap adds -0.0, which leaves every sum as it is.
  std::vector<std::uint64_t> count(F, 0);
  std::size_t members = 0;
  for (std::int32_t m : Members) {
    if (!ValidRecord(Data, m)) continue;
    const TArray1D& x = Data[static_cast<std::size_t>(m)];
    const std::size_t n = std::min(F, x.size());
    AddPresent(x.data(), n, sum.data(), count.data());
    ++members;
  }
  if (members == 0) return;
  for (std::size_t j = 0; j < F; ++j) sum[j] = count[j] == 0 ? MissingValue() : sum[j] / static_cast<double>(count[j]);
  Centre = std::move(sum);
}

double ClusterSpread(const TArray2D& Data, const TArray1I& Members, int Metric) {
  TArray1D mean;
  ClusterCentre(Data, Members, mean);
  double sum = 0.0;
  std::size_t count = 0;
  for (std::int32_t m : Members) {
    if (!ValidRecord(Data, m)) continue;
    sum += Distance(mean, Data[static_cast<std::size_t>(m)], Metric);
    ++count;
  }
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

// ---- k-means ----

namespace {

int PassesOn(const TRows& Data, TArray2I& Members, double& Shift, TArray2D& Centres, const TArray1D& Weights,
             int Metric, const TArray1D& Lo, const TArray1D& Hi, ClusterMessages* Messages, TClusterControl* Control);

int KMeansOn(const TRows& Data, int K, TArray2I& Members, double& Shift, TArray2D& Centres,
             const TArray1D& Weights, int Metric, ClusterMessages* Messages, TClusterControl* Control) {
  Members.clear();
  Centres.clear();
  Shift = 0.0;
  if (K <= 0) return 0;
  // Bounding box over the present components; a field with none stays
  // missing, and so do the centres' components drawn from it.
  const std::size_t F = Data.Width();
  TArray1D lo(F, kInfinity), hi(F, -kInfinity);
  for (std::size_t r = 0; r < Data.size(); ++r) {
    const double* x = Data.Row(r);
    for (std::size_t j = 0; j < F && j < Data.Length(r); ++j) {
      if (IsMissing(x[j])) continue;
      if (x[j] < lo[j]) lo[j] = x[j];
      if (x[j] > hi[j]) hi[j] = x[j];
    }
  }
  for (std::size_t j = 0; j < F; ++j)
    if (lo[j] > hi[j]) {
      lo[j] = MissingValue();
      hi[j] = MissingValue();
    }
  Centres.resize(static_cast<std::size_t>(K));
  for (TArray1D& c : Centres) RandomInBox(lo, hi, c);
  return PassesOn(Data, Members, Shift, Centres, Weights, Metric, lo, hi, Messages, Control);
}

// The sums of one k-means pass: for every cluster and component, the sum of
// the members' present values (times their weights when weighted) and the
// count (or total weight) of those members, each summed in record order, as
// the centre of a member list sums it.
struct TClusterSums {
  std::vector<double> Sum, Total;  // [cluster][component]
  std::vector<std::uint64_t> Gaps;    // [cluster][component] members without it (unweighted)
  std::vector<std::size_t> Members;  // [cluster]

  void Reset(std::size_t K, std::size_t F, bool weighted) {
    Sum.assign(K * F, 0.0);
    Members.assign(K, 0);
    if (weighted) {
      Total.assign(K * F, 0.0);
      Gaps.clear();
    } else {
      Gaps.assign(K * F, 0);
      Total.clear();
    }
  }

  // Adds record r to cluster k.
  void Add(const TRows& Data, std::size_t r, std::size_t k, std::size_t F, const TArray1D* weights) {
    ++Members[k];
    const double* x = Data.Row(r);
    const std::size_t n = std::min(F, Data.Length(r));
    if (!weights) {
      double* __restrict sum = Sum.data() + k * F;
      if (WholeRecord(x, Data.Length(r), F)) {
        for (std::size_t j = 0; j < F; ++j) sum[j] += x[j];
        return;
      }
      // A gap adds -0.0, which leaves every sum as it is.
      std::uint64_t* gaps = Gaps.data() + k * F;
      for (std::size_t j = 0; j < n; ++j) {
        const bool gap = IsMissing(x[j]);
        sum[j] += gap ? -0.0 : x[j];
        gaps[j] += gap;
      }
      for (std::size_t j = n; j < F; ++j) ++gaps[j];
      return;
    }
    const double w = (*weights)[r];
    if (IsMissing(w)) return;
    double* c = Sum.data() + k * F;
    double* t = Total.data() + k * F;
    for (std::size_t j = 0; j < n; ++j) {
      if (IsMissing(x[j])) continue;
      c[j] += w * x[j];
      t[j] += w;
    }
  }

  // The centre of cluster k from its sums; false when it has none (no
  // member, or no component with a weight).
  bool Centre(std::size_t k, std::size_t F, TArray1D& c) const {
    if (Members[k] == 0) return false;
    c.assign(F, 0.0);
    const double* s = Sum.data() + k * F;
    if (Total.empty()) {
      const std::uint64_t* gaps = Gaps.data() + k * F;
      for (std::size_t j = 0; j < F; ++j) {
        const std::uint64_t n = Members[k] - gaps[j];
        c[j] = n == 0 ? MissingValue() : s[j] / static_cast<double>(n);
      }
      return true;
    }
    // A cluster of zero total weight has no mean: it counts as empty; so
    // does a component no member with a weight has.
    const double* t = Total.data() + k * F;
    bool any = false;
    for (std::size_t j = 0; j < F; ++j) {
      if (t[j] == 0.0 || !std::isfinite(t[j])) {
        c[j] = MissingValue();
        continue;
      }
      c[j] = s[j] / t[j];
      any = true;
    }
    return any;
  }
};

// The nearest centres of all records on all cores, and sum(b, e) called
// for the runs of records in record order, one run after another, each as
// soon as its records are measured: the threads take runs of records as they
// come free, and after measuring one a thread sums every run that is ready,
// unless another thread is summing already; whatever is left is summed at
// the end. So the sums run in record order while the measuring goes on.
template <class Sum>
void MeasureAndSum(const TRows& Data, const TArray2D& Centres, const TCentreBlocks& blocks, int Metric,
                   TArray1I& index, Sum&& sum) {
  constexpr std::size_t kRun = 8192;
  const std::size_t n = Data.size(), runs = (n + kRun - 1) / kRun;
  std::vector<std::atomic<bool>> measured(runs);
  std::mutex summing;
  std::size_t next = 0;  // the first run not summed (under summing)
  auto sumReady = [&] {
    for (;;) {
      std::unique_lock<std::mutex> lock(summing, std::try_to_lock);
      if (!lock.owns_lock()) return;
      while (next < runs && measured[next].load(std::memory_order_acquire)) {
        sum(next * kRun, std::min(n, (next + 1) * kRun));
        ++next;
      }
      const std::size_t at = next;
      lock.unlock();
      // A run measured while this thread held the lock, by a thread that
      // then found it taken, is summed now.
      if (at >= runs || !measured[at].load(std::memory_order_acquire)) return;
    }
  };
  ParallelForBlocks(n, kRun, [&](std::size_t b, std::size_t e) {
    NearestCentres(Data, Centres, blocks, Metric, b, e, index.data());
    measured[b / kRun].store(true, std::memory_order_release);
    sumReady();
  });
  std::lock_guard<std::mutex> lock(summing);
  for (; next < runs; ++next) sum(next * kRun, std::min(n, (next + 1) * kRun));
}

int PassesOn(const TRows& Data, TArray2I& Members, double& Shift, TArray2D& Centres, const TArray1D& Weights,
             int Metric, const TArray1D& Lo, const TArray1D& Hi, ClusterMessages* Messages, TClusterControl* Control) {
  const std::size_t K = Centres.size();
  const std::size_t F = Data.empty() ? (K == 0 ? 0 : Centres[0].size()) : Data.Width();
  const bool weighted = !Data.empty() && Weights.size() == Data.size();
  Shift = 0.0;
  if (K == 0) {
    Members.clear();
    return 0;
  }
  TArray2D next(K);
  TArray1I index;
  TClusterSums sums;
  int passes = 0;
  for (;;) {
    StopPoint(Control, static_cast<double>(passes) / (kKMeansMaxPasses + 1));
    ++passes;
    // Every centre from zero; the sums run in member order. Random re-seeds
    // are drawn in cluster order afterwards, so the draws do not depend on
    // the threads. On one thread each record is added to its cluster as soon
    // as it has been measured, while it is at hand; on more the records are
    // measured side by side and then summed cluster by cluster.
    const TArray1D* w = weighted ? &Weights : nullptr;
    index.assign(Data.size(), -1);
    sums.Reset(K, F, weighted);
    const TCentreBlocks blocks(Centres, Data.Width());
    if (HardwareThreads() <= 1) {
      NearestCentres(Data, Centres, blocks, Metric, 0, Data.size(), index.data(),
                     [&](std::size_t r, std::int32_t k) { sums.Add(Data, r, static_cast<std::size_t>(k), F, w); });
    } else {
      MeasureAndSum(Data, Centres, blocks, Metric, index, [&](std::size_t b, std::size_t e) {
        for (std::size_t r = b; r < e; ++r)
          if (index[r] >= 0) sums.Add(Data, r, static_cast<std::size_t>(index[r]), F, w);
      });
    }
    Shift = 0.0;
    for (std::size_t k = 0; k < K; ++k) {
      if (!sums.Centre(k, F, next[k])) {
        if (weighted)
          RandomInBox(Lo, Hi, next[k]);
        else
          RandomUnitVector(static_cast<int>(F), next[k]);
        continue;
      }
      Shift += Distance(next[k], Centres[k], Metric) / static_cast<double>(K);
    }
    Centres.swap(next);
    if (Shift < NumericAccuracy) break;
    if (passes > kKMeansMaxPasses) {
      if (Messages) Messages->ShowMessage(kMaxIterationsMessage);
      break;
    }
  }
  ListsFromIndex(index, K, Members);
  return passes;
}

}  // namespace

int KMeans(const TArray2D& Data, int K, TArray2I& Members, double& Shift, TArray2D& Centres,
           const TArray1D& Weights, int Metric, ClusterMessages* Messages, TClusterControl* Control) {
  return KMeansOn(TRows(Data), K, Members, Shift, Centres, Weights, Metric, Messages, Control);
}

int KMeansOfBlock(const TRecordBlock& Data, int K, TArray2I& Members, double& Shift, TArray2D& Centres,
           const TArray1D& Weights, int Metric, ClusterMessages* Messages, TClusterControl* Control) {
  return KMeansOn(TRows(Data), K, Members, Shift, Centres, Weights, Metric, Messages, Control);
}

int KMeansPasses(const TArray2D& Data, TArray2I& Members, double& Shift, TArray2D& Centres,
                 const TArray1D& Weights, int Metric, const TArray1D& Lo, const TArray1D& Hi,
                 ClusterMessages* Messages, TClusterControl* Control) {
  return PassesOn(TRows(Data), Members, Shift, Centres, Weights, Metric, Lo, Hi, Messages, Control);
}

int KMeansPassesOfBlock(const TRecordBlock& Data, TArray2I& Members, double& Shift, TArray2D& Centres,
                 const TArray1D& Weights, int Metric, const TArray1D& Lo, const TArray1D& Hi,
                 ClusterMessages* Messages, TClusterControl* Control) {
  return PassesOn(TRows(Data), Members, Shift, Centres, Weights, Metric, Lo, Hi, Messages, Control);
}

// ---- clusters by class, node and centre ----

void ClassClusters(const TArray2D& Data, int /*K*/, TArray2I& Members, double& /*Value*/, TArray2D& Centres,
                   const TArray2I& Marks, const TArray1I& RecordRows) {
  const std::size_t R = std::min(Data.size(), RecordRows.size());
  const TArray1I list = ClassList(Marks, TArray1I(RecordRows.begin(), RecordRows.begin() + static_cast<std::ptrdiff_t>(R)));
  std::unordered_map<std::int32_t, int> classOf;
  for (std::size_t c = 0; c < list.size(); ++c) classOf.emplace(list[c], static_cast<int>(c));
  TArray1I index(Data.size(), -1);
  std::int32_t colour = 0;
  for (std::size_t r = 0; r < R; ++r)
    if (FillColorOf(Marks, RecordRows[r], colour)) index[r] = classOf[colour];
  ListsFromIndex(index, list.size(), Members);
  MeansOfLists(Data, Members, Centres);
}

void NodeClusters(const TArray2D& Data, int /*K*/, TArray2I& Members, double& /*Value*/, TArray2D& Centres,
                  const TNetGrid& Grid) {
  TArray1I index;
  NearestNodes(Grid, Data, index);
  ListsFromIndex(index, Grid.Nodes.size(), Members);
  MeansOfLists(Data, Members, Centres);
  for (std::size_t n = 0; n < Members.size(); ++n)
    if (Members[n].empty()) Centres[n] = Grid.Nodes[n];
}

void PartitionEuclidean(const TArray2D& Data, int /*K*/, TArray2I& Members, double& /*Value*/,
                        const TArray2D& Centres) {
  TArray1I index(Data.size(), -1);
  ParallelFor(Data.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      double best = kInfinity;
      for (std::size_t c = 0; c < Centres.size(); ++c) {
        const double d = SqrDistance(Data[r], Centres[c]);
        if (d < best) {
          best = d;
          index[r] = static_cast<std::int32_t>(c);
        }
      }
    }
  }, 64);
  ListsFromIndex(index, Centres.size(), Members);
}

// ---- hierarchical ----

namespace {

// Distance(a, b, metric), summed in the same order, given up as soon as the
// partial sum exceeds bound: the terms are never negative, so the distance
// would exceed it too, and that partial sum is returned instead.
double DistanceUpTo(const TArray1D& a, const TArray1D& b, int metric, double bound) {
  const std::size_t m = std::min(a.size(), b.size());
  double s = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    if (IsMissing(a[i]) || IsMissing(b[i])) continue;
    const double d = a[i] - b[i];
    s += metric == kMetricCityBlock ? std::abs(d) : d * d;
    if (s > bound) return s;
  }
  return s;
}

// The records as one row-major block: values (0 where missing) and presence
// (1 or 0), for distances summed without branches.
struct TFlatRows {
  std::vector<double> value, present;
  std::size_t fields = 0;
  std::vector<double> nearest;  // [record] distance to the nearest other record

  // As DistanceUpTo of records a and b, with the fields' terms in the same
  // order; only for records whose squared differences stay finite (a term of
  // a missing field is then exactly 0). Gives up at every fourth field.
  double UpTo(std::size_t a, std::size_t b, bool cityBlock, double bound) const {
    const double* va = value.data() + a * fields;
    const double* vb = value.data() + b * fields;
    const double* pa = present.data() + a * fields;
    const double* pb = present.data() + b * fields;
    double s = 0.0;
    for (std::size_t c = 0; c < fields; ++c) {
      const double e = (va[c] - vb[c]) * (pa[c] * pb[c]);
      s += cityBlock ? std::abs(e) : e * e;
      if ((c & 3) == 3 && s > bound) return s;
    }
    return s;
  }
};

// The first pair (a of A, b of B) in member order at the smallest
// distance, which is `link`. The pairs are searched first for one no farther
// than `link`, so that every other pair is given up after a few fields; only
// when there is none (link was not a distance of these clusters) are all
// pairs searched for the smallest. Large pairs of clusters are searched on
// all cores, each thread over a run of A; the first run holding the smallest
// distance gives the pair. With `flat` (the records of a spanning tree), the
// distances come from its block, and a record farther than `link` from every
// other record is passed over in the first search.
TArray1I ClosestPair(const TArray2D& data, int metric, const TArray1I& A, const TArray1I& B, double link,
                     const TFlatRows* flat = nullptr) {
  const bool cityBlock = metric == kMetricCityBlock;
  struct Best {
    double d = kInfinity;
    std::int32_t a = -1, b = -1;
  };
  // Pairs farther than cut are not wanted.
  auto search = [&](std::size_t from, std::size_t to, double cut) {
    const double* nearest = flat != nullptr && cut == link ? flat->nearest.data() : nullptr;
    Best best;
    for (std::size_t p = from; p < to; ++p) {
      if (nearest && nearest[A[p]] > link) continue;
      const TArray1D& x = data[static_cast<std::size_t>(A[p])];
      for (std::int32_t b : B) {
        if (nearest && nearest[b] > link) continue;
        const double bound = best.a < 0 ? cut : best.d;
        const double v = flat ? flat->UpTo(static_cast<std::size_t>(A[p]), static_cast<std::size_t>(b), cityBlock, bound)
                              : DistanceUpTo(x, data[static_cast<std::size_t>(b)], metric, bound);
        if (v > bound) continue;
        if (v < best.d) {
          best = {v, A[p], b};
          if (v == link) return best;
        }
      }
    }
    return best;
  };
  constexpr std::size_t kPairsPerThread = std::size_t{1} << 16;
  auto searchAll = [&](double cut) {
    Best best;
    if (A.size() * B.size() < 2 * kPairsPerThread) {
      best = search(0, A.size(), cut);
    } else {
      std::vector<Best> runs(A.size());
      ParallelFor(A.size(), [&](std::size_t b, std::size_t e) { runs[b] = search(b, e, cut); },
                  std::max<std::size_t>(1, kPairsPerThread / B.size()));
      for (const Best& r : runs)
        if (r.a >= 0 && r.d < best.d) best = r;
    }
    return best;
  };
  Best best = searchAll(link);
  if (best.a < 0) best = searchAll(kInfinity);
  if (best.a < 0) return {A.front(), B.front()};
  return {best.a, best.b};
}

// The member lists and merge links of one run, merge by merge: every record
// starts as a cluster of its own; a merge records the closest pair of the two
// clusters (redrawing when asked), appends cluster j to cluster i and empties
// j; at the end the filled lists move to the front, in their order.
class MergeRecord {
public:
  MergeRecord(const TArray2D& data, int metric, TArray2I& members, TArray2I& links, MergeRedraw* redraw,
              const TFlatRows* flat = nullptr)
      : data_(data), metric_(metric), members_(members), links_(links), redraw_(redraw), flat_(flat),
        live_(data.size()) {
    members_.assign(data.size(), TArray1I());
    for (std::size_t i = 0; i < data.size(); ++i) members_[i].push_back(static_cast<std::int32_t>(i));
    links_.clear();
  }

  void Merge(std::size_t i, std::size_t j, double length) {
    links_.push_back(ClosestPair(data_, metric_, members_[i], members_[j], length, flat_));
    if (redraw_) redraw_->Redraw(links_);
    members_[i].insert(members_[i].end(), members_[j].begin(), members_[j].end());
    members_[j].clear();
    members_[j].shrink_to_fit();
    --live_;
    last_ = length;
  }

  std::size_t Live() const { return live_; }

  // The link distance of the last merge, or -1 when there was none.
  double Finish() {
    TArray2I kept;
    kept.reserve(live_);
    for (TArray1I& m : members_)
      if (!m.empty()) kept.push_back(std::move(m));
    members_.swap(kept);
    return last_;
  }

private:
  const TArray2D& data_;
  const int metric_;
  TArray2I& members_;
  TArray2I& links_;
  MergeRedraw* redraw_;
  const TFlatRows* flat_;
  std::size_t live_;
  double last_ = -1.0;
};

// Single-linkage merging over the lower triangle of the cluster distance
// matrix. Entry (i, j), j < i, is the link distance of clusters i and j;
// cluster k lives while its list is not empty. Row i keeps its smallest live
// entry and the first column holding it, so each step finds the first
// smallest entry in row order by one pass over the rows. A merge of j into i
// sets every link distance to i to the smaller of the two old ones (the
// smallest member distance of the joined cluster) and rescans only the rows
// that lose their smallest entry.
class SingleLinkage {
public:
  SingleLinkage(const TArray2D& data, int metric) : data_(data), metric_(metric), n_(data.size()) {}

  // Fills the matrix; false when it would not fit in memory.
  bool Build() {
    const std::size_t n = n_;
    if (n < 2) return true;
    const double pairs = 0.5 * static_cast<double>(n) * static_cast<double>(n - 1);
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0 &&
        pairs * sizeof(double) > 0.5 * static_cast<double>(pages) * static_cast<double>(pageSize))
      return false;
    d_.resize(n * (n - 1) / 2);
    rowMin_.assign(n, kInfinity);
    rowArg_.assign(n, -1);
    alive_.assign(n, 1);
    std::vector<double> rowMax(n, 0.0);
    // Rows t and n - 1 - t together cost n - 1 distances: even shares.
    ParallelFor((n + 1) / 2, [&](std::size_t b, std::size_t e) {
      for (std::size_t t = b; t < e; ++t) {
        FillRow(t, rowMax[t]);
        if (n - 1 - t != t) FillRow(n - 1 - t, rowMax[n - 1 - t]);
      }
    }, 8);
    for (double m : rowMax)
      if (m > dmax_) dmax_ = m;
    return true;
  }

  double MaxDistance() const { return dmax_; }

  // Merges while the smallest link is below threshold and, when count >= 0,
  // more than count clusters remain (tested after each merge). Returns the
  // link distance of the last merge, or -1 when there was none.
  double Run(double threshold, long long count, TArray2I& members, TArray2I& links, MergeRedraw* redraw,
             TClusterControl* control) {
    const std::size_t n = n_;
    MergeRecord merges(data_, metric_, members, links, redraw);
    while (n >= 2) {
      StopPoint(control, static_cast<double>(n - merges.Live()) / static_cast<double>(n));
      double best = kInfinity;
      std::size_t i = 0;
      for (std::size_t k = 1; k < n; ++k)
        if (alive_[k] && rowArg_[k] >= 0 && rowMin_[k] < best) {
          best = rowMin_[k];
          i = k;
        }
      if (i == 0 || !(best < threshold)) break;
      const std::size_t j = static_cast<std::size_t>(rowArg_[i]);

      merges.Merge(i, j, best);

      // Link distances to the joined cluster, then j leaves.
      for (std::size_t k = 0; k < n; ++k) {
        if (!alive_[k] || k == i || k == j) continue;
        double& ki = At(k, i);
        const double kj = At(k, j);
        if (kj < ki || std::isnan(ki)) ki = kj;
      }
      alive_[j] = 0;

      ScanRow(i);
      for (std::size_t k = j + 1; k < n; ++k) {
        if (!alive_[k] || k == i) continue;
        if (k < i) {
          if (rowArg_[k] == static_cast<std::int64_t>(j)) ScanRowWithout(k, j);
          continue;
        }
        const double* row = d_.data() + Base(k);
        if (rowArg_[k] == static_cast<std::int64_t>(j)) {
          // The joined cluster now holds the old smallest entry; an equal
          // entry between j and i comes first.
          const double m = rowMin_[k];
          for (std::size_t c = j + 1; c <= i; ++c)
            if (alive_[c] && row[c] == m) {
              rowArg_[k] = static_cast<std::int64_t>(c);
              break;
            }
          continue;
        }
        const double v = row[i];
        if (v < rowMin_[k] || (v == rowMin_[k] && static_cast<std::int64_t>(i) < rowArg_[k])) {
          rowMin_[k] = v;
          rowArg_[k] = static_cast<std::int64_t>(i);
        }
      }
      if (count >= 0 && static_cast<long long>(merges.Live()) <= count) break;
    }
    return merges.Finish();
  }

private:
  static std::size_t Base(std::size_t i) { return i * (i - 1) / 2; }
  double& At(std::size_t a, std::size_t b) { return a > b ? d_[Base(a) + b] : d_[Base(b) + a]; }

  void FillRow(std::size_t i, double& rowMax) {
    double* row = d_.data() + Base(i);
    double best = kInfinity, top = 0.0;
    std::int64_t arg = -1;
    for (std::size_t j = 0; j < i; ++j) {
      const double v = Distance(data_[i], data_[j], metric_);
      row[j] = v;
      if (v > top) top = v;
      if (v < best) {
        best = v;
        arg = static_cast<std::int64_t>(j);
      }
    }
    rowMin_[i] = best;
    rowArg_[i] = arg;
    rowMax = top;
  }

  void ScanRow(std::size_t i) {
    const double* row = d_.data() + Base(i);
    double best = kInfinity;
    std::int64_t arg = -1;
    for (std::size_t j = 0; j < i; ++j)
      if (alive_[j] && row[j] < best) {
        best = row[j];
        arg = static_cast<std::int64_t>(j);
      }
    rowMin_[i] = best;
    rowArg_[i] = arg;
  }

  // Row k lost its smallest entry, in column j. Columns before j hold larger
  // values, so an equal value after j is the new smallest; only when there
  // is none do the columns before j count.
  void ScanRowWithout(std::size_t k, std::size_t j) {
    const double* row = d_.data() + Base(k);
    const double m = rowMin_[k];
    double best = kInfinity;
    std::int64_t arg = -1;
    for (std::size_t c = j + 1; c < k; ++c) {
      if (!alive_[c]) continue;
      if (row[c] == m) {
        rowArg_[k] = static_cast<std::int64_t>(c);
        return;
      }
      if (row[c] < best) {
        best = row[c];
        arg = static_cast<std::int64_t>(c);
      }
    }
    double before = kInfinity;
    std::int64_t first = -1;
    for (std::size_t c = 0; c < j; ++c)
      if (alive_[c] && row[c] < before) {
        before = row[c];
        first = static_cast<std::int64_t>(c);
      }
    if (first >= 0 && before <= best) {
      best = before;
      arg = first;
    }
    rowMin_[k] = best;
    rowArg_[k] = arg;
  }

  const TArray2D& data_;
  const int metric_;
  const std::size_t n_;
  std::vector<double> d_;
  std::vector<double> rowMin_;
  std::vector<std::int64_t> rowArg_;
  std::vector<char> alive_;
  double dmax_ = 0.0;
};

void BuildOrThrow(SingleLinkage& linkage, std::size_t records) {
  if (!linkage.Build())
    throw TessavoError("Not enough memory for the distances between " + std::to_string(records) + " records.");
}

// Single linkage from a minimum spanning tree of the records. When the
// tree's edge lengths are all different, every merge step has exactly one
// pair of clusters at the smallest link distance (two pairs at one distance
// would make two merges at that distance, so two tree edges of one length),
// and that pair is the one joined by the next tree edge in length order: the
// merges, their order and the surviving slots are those of the matrix
// search, which is kept for trees with equal lengths and for distances that
// are not finite. The tree is grown by Prim's method on the distance rows, so
// every record pair is measured once, without the matrix.
class SpanningTreeLinkage {
public:
  SpanningTreeLinkage(const TArray2D& data, int metric) : data_(data), metric_(metric), n_(data.size()) {}

  // Grows the tree and the largest distance; false when the merges could not
  // be read from it.
  bool Grow(TClusterControl* control) {
    const std::size_t n = n_;
    if (n < 2) return true;
    const std::size_t f = data_[0].size();
    for (const TArray1D& row : data_)
      if (row.size() != f) return false;
    // The records not yet in the tree, field by field: value (0 where
    // missing) and presence (1 or 0), so that the distances of one record to
    // all others run side by side, each summed over the fields in order as
    // Distance sums them. A missing term adds exactly 0.
    std::vector<double> value(f * n), present(f * n);
    flat_.fields = f;
    flat_.value.resize(f * n);
    flat_.present.resize(f * n);
    for (std::size_t r = 0; r < n; ++r)
      for (std::size_t c = 0; c < f; ++c) {
        const double x = data_[r][c];
        flat_.value[r * f + c] = IsMissing(x) ? 0.0 : x;
        flat_.present[r * f + c] = IsMissing(x) ? 0.0 : 1.0;
      }
    std::vector<std::uint32_t> rest(n - 1);
    for (std::size_t k = 0; k < n - 1; ++k) {
      rest[k] = static_cast<std::uint32_t>(k + 1);
      for (std::size_t c = 0; c < f; ++c) {
        const double x = data_[k + 1][c];
        value[c * n + k] = IsMissing(x) ? 0.0 : x;
        present[c * n + k] = IsMissing(x) ? 0.0 : 1.0;
      }
    }
    std::vector<double> best(n - 1, kInfinity), dist(n - 1), near(n - 1, kInfinity);
    flat_.nearest.assign(n, kInfinity);
    std::vector<std::uint32_t> from(n - 1, 0);
    struct Part {
      double max = 0.0, min = kInfinity, near = kInfinity;
      std::size_t at = 0;
      bool finite = true;
    };
    // One step of a few thousand records is over before other threads wake.
    constexpr std::size_t kPerThread = 16384;
    std::vector<Part> parts(std::max<unsigned>(HardwareThreads(), 1));
    edges_.reserve(n - 1);
    std::unordered_set<double> lengths;
    lengths.reserve(n);
    const bool cityBlock = metric_ == kMetricCityBlock;
    std::uint32_t v = 0;
    bool finite = true;
    while (!rest.empty()) {
      const std::size_t m = rest.size();
      // The tree takes most of the time; the merges the last tenth.
      if ((m & 63) == 0) StopPoint(control, 0.9 * static_cast<double>(n - m) / static_cast<double>(n));
      const std::size_t threads = std::min<std::size_t>(parts.size(), (m + kPerThread - 1) / kPerThread);
      const std::size_t chunk = (m + threads - 1) / threads;
      const TArray1D& x = data_[v];
      ParallelFor(threads, [&](std::size_t tb, std::size_t te) {
        for (std::size_t t = tb; t < te; ++t) {
          const std::size_t kb = t * chunk, ke = std::min(m, kb + chunk);
          double* d = dist.data();
          std::fill(d + kb, d + ke, 0.0);
          for (std::size_t c = 0; c < f; ++c) {
            if (IsMissing(x[c])) continue;
            const double xc = x[c];
            const double* val = value.data() + c * n;
            const double* has = present.data() + c * n;
            if (cityBlock)
              for (std::size_t k = kb; k < ke; ++k) d[k] += std::abs(val[k] - xc) * has[k];
            else
              for (std::size_t k = kb; k < ke; ++k) {
                const double e = val[k] - xc;
                d[k] += e * e * has[k];
              }
          }
          Part p;
          for (std::size_t k = kb; k < ke; ++k) {
            if (!std::isfinite(d[k])) p.finite = false;
            if (d[k] > p.max) p.max = d[k];
            if (d[k] < p.near) p.near = d[k];
            if (d[k] < near[k]) near[k] = d[k];
            if (d[k] < best[k]) {
              best[k] = d[k];
              from[k] = v;
            }
            if (best[k] < p.min) {
              p.min = best[k];
              p.at = k;
            }
          }
          parts[t] = p;
        }
      }, 1);
      Part all;
      for (std::size_t t = 0; t < threads; ++t) {
        finite = finite && parts[t].finite;
        if (parts[t].near < flat_.nearest[v]) flat_.nearest[v] = parts[t].near;
        all.max = std::max(all.max, parts[t].max);
        if (parts[t].min < all.min) {
          all.min = parts[t].min;
          all.at = parts[t].at;
        }
      }
      if (!finite) return false;
      if (all.max > dmax_) dmax_ = all.max;
      const std::size_t k = all.at, last = m - 1;
      v = rest[k];
      // Tree edges are final when added: the first length met twice ends it.
      if (!lengths.insert(best[k]).second) return false;
      edges_.push_back({best[k], from[k], v});
      rest[k] = rest[last];
      best[k] = best[last];
      flat_.nearest[v] = near[k];
      near[k] = near[last];
      from[k] = from[last];
      for (std::size_t c = 0; c < f; ++c) {
        value[c * n + k] = value[c * n + last];
        present[c * n + k] = present[c * n + last];
      }
      rest.pop_back();
      best.pop_back();
      near.pop_back();
      from.pop_back();
    }
    std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.length < b.length; });
    return true;
  }

  double MaxDistance() const { return dmax_; }

  // As SingleLinkage::Run, merging along the tree.
  double Run(double threshold, long long count, TArray2I& members, TArray2I& links, MergeRedraw* redraw,
             TClusterControl* control) {
    const std::size_t n = n_;
    MergeRecord merges(data_, metric_, members, links, redraw, &flat_);
    std::size_t step = 0;
    // Union-find over the records; each root knows its cluster's slot.
    std::vector<std::uint32_t> up(n), slot(n);
    for (std::size_t i = 0; i < n; ++i) up[i] = slot[i] = static_cast<std::uint32_t>(i);
    auto root = [&](std::uint32_t a) {
      while (up[a] != a) a = up[a] = up[up[a]];
      return a;
    };
    for (const Edge& edge : edges_) {
      if ((step++ & 63) == 0) StopPoint(control, 0.9 + 0.1 * static_cast<double>(step) / static_cast<double>(n));
      if (!(edge.length < threshold)) break;
      const std::uint32_t ra = root(edge.a), rb = root(edge.b);
      const std::size_t i = std::max(slot[ra], slot[rb]), j = std::min(slot[ra], slot[rb]);
      merges.Merge(i, j, edge.length);
      up[ra] = rb;
      slot[rb] = static_cast<std::uint32_t>(i);
      if (count >= 0 && static_cast<long long>(merges.Live()) <= count) break;
    }
    return merges.Finish();
  }

private:
  struct Edge {
    double length;
    std::uint32_t a, b;
  };
  const TArray2D& data_;
  const int metric_;
  const std::size_t n_;
  std::vector<Edge> edges_;
  TFlatRows flat_;
  double dmax_ = 0.0;
};

// Runs the single linkage for both entry points: Threshold maps the largest
// distance to the merge threshold (nullptr: no threshold).
double LinkRecords(const TArray2D& Data, int Metric, double (*Threshold)(double dmax, double arg), double arg,
                   long long count, TArray2I& Members, TArray2I& MergeLinks, MergeRedraw* Redrawer, double& dmax,
                   TClusterControl* Control) {
  SpanningTreeLinkage tree(Data, Metric);
  if (Data.size() <= std::numeric_limits<std::uint32_t>::max() && tree.Grow(Control)) {
    dmax = tree.MaxDistance();
    return tree.Run(Threshold ? Threshold(dmax, arg) : kInfinity, count, Members, MergeLinks, Redrawer, Control);
  }
  StopPoint(Control, 0.0);
  SingleLinkage linkage(Data, Metric);
  BuildOrThrow(linkage, Data.size());
  dmax = linkage.MaxDistance();
  return linkage.Run(Threshold ? Threshold(dmax, arg) : kInfinity, count, Members, MergeLinks, Redrawer, Control);
}

}  // namespace

void HierarchicalClusteringByThreshold(const TArray2D& Data, int& NumClusters, TArray2I& Members, double& Threshold,
                                       TArray2D& Centres, TArray2I& MergeLinks, bool Redraw, int Metric,
                                       MergeRedraw* Redrawer, TClusterControl* Control) {
  double dmax = 0.0;
  LinkRecords(Data, Metric, [](double top, double fraction) { return fraction * top; }, Threshold, -1, Members,
              MergeLinks, Redraw ? Redrawer : nullptr, dmax, Control);
  Threshold *= dmax;
  NumClusters = static_cast<int>(Members.size());
  MeansOfLists(Data, Members, Centres);
}

void HierarchicalClusteringByCount(const TArray2D& Data, int Count, TArray2I& Members, double& Threshold,
                                   TArray2D& Centres, TArray2I& MergeLinks, bool Redraw, int Metric,
                                   MergeRedraw* Redrawer, TClusterControl* Control) {
  double dmax = 0.0;
  const double last = LinkRecords(Data, Metric, nullptr, 0.0, Count, Members, MergeLinks,
                                  Redraw ? Redrawer : nullptr, dmax, Control);
  MeansOfLists(Data, Members, Centres);
  Threshold = last >= 0.0 && dmax > 0.0 ? last / dmax : 0.0;
}

}  // namespace tessavo
