/*
 * Computes the statistics windows of a data set: per-field and whole-data summaries, distances
 * between records, field correlations, principal-component shares, histogram bars and per-record
 * rarity, and turns each into grids of text or colours. The heavy passes split records into fixed
 * blocks, compute each block on worker threads through ParallelFor, and join the block results in
 * index order. Record distances live in a condensed list of the pairs i < j, addressed by
 * PairIndex. The grid builders only format results that the compute functions made earlier; they
 * compute nothing of their own.
 */
#include "core/analysis/datastat.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <functional>
#include <chrono>
#include <cmath>
#include <numeric>
#include <optional>

#include "core/analysis/histograms.h"
#include "core/numtext.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/model/dataset.h"
#include "core/numerics/fieldmajor.h"
#include "core/numerics/parallel.h"
#include "core/numerics/pca.h"
#include "core/numerics/vectorclones.h"
#include "core/numerics/vectors.h"
#include "core/scene/scene.h"

namespace tessavo {

namespace {

// Records per block of the blocked sums: the blocks are fixed by the record
// count alone, and their partial sums are added in block order.
constexpr std::size_t kBlock = 2048;

// Reads field j of a record. A record shorter than j + 1 fields counts as missing in that field,
// so ragged rows need no padding.
double At(const TArray1D& row, std::size_t j) { return j < row.size() ? row[j] : MissingValue(); }

std::string Fixed(double x, int d, int w) { return FormatFixed(x, d, w); }

// The table row (from 1) of a record, as the grids cite it.
std::string RowCitation(const TArray1I& recordRows, int record) {
  // A record outside recordRows is cited by its own index. Example: record 4 with no mapping shows
  // as (#5); with recordRows[4] = 11 it shows as (#12).
  const long long row = record >= 0 && static_cast<std::size_t>(record) < recordRows.size()
                            ? recordRows[static_cast<std::size_t>(record)]
                            : record;
  return "(#" + FormatInt(row + 1) + ")";
}

// Makes three passes over one field, skipping missing values. They give the count, the extremes,
// the mean and the population standard deviation, with the records behind each. Strict comparisons
// keep the earliest record on ties. Example: values 1, 2, 3 give mean 2, Sd sqrt(2/3) ≈ 0.816,
// NearMeanRecord 1 and WithinSd 1, since only |2 - 2| is below 0.816.
TFieldStat FieldStatistics(const TArray2D& values, std::size_t j) {
  TFieldStat s;
  double sum = 0;
  for (std::size_t r = 0; r < values.size(); ++r) {
    const double x = At(values[r], j);
    if (IsMissing(x)) continue;
    if (s.Count == 0 || x < s.Min) {
      s.MinRecord = static_cast<int>(r);
      s.Min = x;
    }
    if (s.Count == 0 || x > s.Max) {
      s.MaxRecord = static_cast<int>(r);
      s.Max = x;
    }
    sum += x;
    ++s.Count;
  }
  // A field with no present value returns with Count 0 and the other members as the type
  // initialises them.
  if (s.Count == 0) return s;
  s.Mean = sum / s.Count;
  double squares = 0, nearest = 0;
  for (std::size_t r = 0; r < values.size(); ++r) {
    const double x = At(values[r], j);
    if (IsMissing(x)) continue;
    const double d = x - s.Mean;
    squares += d * d;
    // The first present record is taken while NearMeanRecord is still negative. After that, a
    // strict < keeps the earliest of equally near records.
    if (s.NearMeanRecord < 0 || std::fabs(d) < nearest) {
      nearest = std::fabs(d);
      s.NearMeanRecord = static_cast<int>(r);
    }
  }
  // Divides by Count, not Count - 1, so this is the spread of the values themselves rather than a
  // sample estimate.
  s.Sd = std::sqrt(squares / s.Count);
  for (std::size_t r = 0; r < values.size(); ++r) {
    const double x = At(values[r], j);
    if (!IsMissing(x) && std::fabs(x - s.Mean) < s.Sd) ++s.WithinSd;
  }
  return s;
}

// Refuses, before anything is allocated, a list of `count` doubles that
// would take more than half the physical memory.
void CheckPairsFitInMemory(double count) {
  // count is a double, so n(n-1)/2 cannot wrap for large n. If either sysconf query fails or
  // reports zero, no limit applies. Example: 100 000 records give about 5e9 pairs, which is 40 GB
  // of doubles.
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0 &&
      count * sizeof(double) > 0.5 * static_cast<double>(pages) * static_cast<double>(pageSize))
    throw TessavoError("The distances of " + FormatGeneral(count) +
                       " record pairs do not fit in memory; take fewer records.");
}

// True only when no cell of the field-major copy is missing. This decides between the blocked path
// and the per-pair path in PairDistances.
bool AllPresent(const FieldMajor& x) {
  return std::none_of(x.v.begin(), x.v.end(), [](double v) { return IsMissing(v); });
}

// Rows i0 .. i0 + g - 1 (g at most 4) of the distances of complete data
// into out (the whole condensed list). The other records are taken in
// chunks small enough for the sums to stay in the first-level cache, and
// each chunk of every field is read once for the g rows; each pair's sum
// still adds its fields in field order, as SqrDistance does.
constexpr std::size_t kRowGroup = 4;
TESSAVO_VECTOR_CLONES
void DistanceRowsComplete(const FieldMajor& x, std::size_t i0, std::size_t g, TDistanceType type, double* out) {
  const std::size_t n = x.records, start = i0 + 1;
  // The last record has no later partner, so a group that starts there writes nothing.
  if (start >= n) return;
  // The columns are records start..n-1. Every row of the group sums all of them, including the few
  // j <= i that are skipped when the results are stored.
  const std::size_t m = n - start;
  constexpr std::size_t kChunk = 256;
  // acc holds 4 x 256 doubles (8 KB): one running sum per group row and chunk record.
  double acc[kRowGroup][kChunk];
  for (std::size_t j0 = 0; j0 < m; j0 += kChunk) {
    const std::size_t len = std::min(kChunk, m - j0);
    for (std::size_t r = 0; r < g; ++r) std::fill(acc[r], acc[r] + len, 0.0);
    for (std::size_t k = 0; k < x.fields; ++k) {
      const double* col = x.Col(k) + start + j0;
      const double* xi = x.Col(k) + i0;
      // The unrolled paths handle full groups of four. Only the last group can be shorter, when n
      // is not a multiple of four, and it takes the general loop. Callers never pass dtNone, so
      // the second branch is the city-block case.
      if (g == kRowGroup && type == dtEuclidean) {
        const double a = xi[0], b = xi[1], c = xi[2], d = xi[3];
        for (std::size_t j = 0; j < len; ++j) {
          const double t = col[j];
          const double ta = a - t, tb = b - t, tc = c - t, td = d - t;
          acc[0][j] += ta * ta;
          acc[1][j] += tb * tb;
          acc[2][j] += tc * tc;
          acc[3][j] += td * td;
        }
      } else if (g == kRowGroup) {
        const double a = xi[0], b = xi[1], c = xi[2], d = xi[3];
        for (std::size_t j = 0; j < len; ++j) {
          const double t = col[j];
          acc[0][j] += std::fabs(a - t);
          acc[1][j] += std::fabs(b - t);
          acc[2][j] += std::fabs(c - t);
          acc[3][j] += std::fabs(d - t);
        }
      } else {
        for (std::size_t r = 0; r < g; ++r)
          for (std::size_t j = 0; j < len; ++j) {
            const double t = xi[r] - col[j];
            acc[r][j] += type == dtCityBlock ? std::fabs(t) : t * t;
          }
      }
    }
    for (std::size_t r = 0; r < g; ++r) {
      const std::size_t i = i0 + r;
      // Records after i only: row i starts at record i + 1.
      const std::size_t first = i + 1 > start + j0 ? i + 1 - (start + j0) : 0;
      if (first >= len) continue;
      // A row's pairs sit in consecutive slots from PairIndex(n, i, i + 1), so this chunk's part
      // of row i is written as one run.
      double* o = out + PairIndex(n, i, start + j0 + first);
      // Square roots are taken only after all fields are summed; city-block sums are already
      // distances.
      if (type == dtEuclidean) {
        for (std::size_t j = first; j < len; ++j) *o++ = std::sqrt(acc[r][j]);
      } else {
        std::copy(acc[r] + first, acc[r] + len, o);
      }
    }
  }
}

// Any type other than dtCityBlock gives the Euclidean distance. How gaps count is left to
// SqrDistance and CityBlockDistance.
double PairDistance(const TArray1D& a, const TArray1D& b, TDistanceType type) {
  return type == dtCityBlock ? CityBlockDistance(a, b) : std::sqrt(SqrDistance(a, b));
}

// Folds one value into a running hash. The result depends on the order of calls, which every
// caller keeps fixed.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h;
}

}  // namespace

// Hashes each row's length and the raw bit pattern of every value, so 0.0 and -0.0, or NaNs with
// different bits, give different digests. Each block's hash is seeded with its index, and the
// blocks are mixed in index order, so the digest does not depend on how ParallelFor splits the
// work. Field names go through std::hash, whose values are fixed only within one build of the
// standard library.
std::uint64_t StatisticsDigest(const TData& data) {
  const std::size_t n = data.Values.size(), blocks = (n + kBlock - 1) / kBlock;
  std::vector<std::uint64_t> part(blocks, 0);
  ParallelFor(blocks, [&](std::size_t b, std::size_t e) {
    for (std::size_t k = b; k < e; ++k) {
      std::uint64_t h = k;
      for (std::size_t r = k * kBlock; r < std::min(n, (k + 1) * kBlock); ++r) {
        h = Mix(h, data.Values[r].size());
        for (double v : data.Values[r]) h = Mix(h, std::bit_cast<std::uint64_t>(v));
      }
      part[k] = h;
    }
  }, 1);
  // The record and field counts start the combined hash. The block hashes follow, then record
  // rows, names and weights, each list in its stored order.
  std::uint64_t h = Mix(n, data.FieldNames.size());
  for (std::uint64_t p : part) h = Mix(h, p);
  for (std::int32_t r : data.RecordRows) h = Mix(h, static_cast<std::uint32_t>(r));
  for (const std::string& name : data.FieldNames) h = Mix(h, std::hash<std::string>()(name));
  for (double w : data.Weights) h = Mix(h, std::bit_cast<std::uint64_t>(w));
  return h;
}

// ---- "Common" ----

TCommonStat CommonStatistics(const TArray2D& values, int fields) {
  // Per-field statistics come first, computed in parallel. Means keeps MissingValue for a field
  // with no present value. Spread is the root mean square of each record's distance to that mean
  // vector. CentralRecord is the record nearest to it, the earliest on ties.
  TCommonStat s;
  const std::size_t d = static_cast<std::size_t>(std::max(fields, 0)), n = values.size();
  s.Records = static_cast<int>(n);
  s.Fields.resize(d);
  ParallelFor(d, [&](std::size_t b, std::size_t e) {
    for (std::size_t j = b; j < e; ++j) s.Fields[j] = FieldStatistics(values, j);
  }, FieldsPerThread(n));
  s.Means.assign(d, MissingValue());
  for (std::size_t j = 0; j < d; ++j)
    if (s.Fields[j].Count > 0) s.Means[j] = s.Fields[j].Mean;
  // With no records, only the field statistics and the record count are filled.
  if (n == 0) return s;
  TArray1D sq(n);
  ParallelFor(n, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) sq[r] = SqrDistance(values[r], s.Means);
  }, kBlock);
  double total = 0;
  for (double v : sq) total += v;
  s.Spread = std::sqrt(total / static_cast<double>(n));
  // WithinSpread counts records whose squared distance is strictly below Spread squared. Example:
  // squared distances 1, 4, 7 give Spread = 2 and limit 4, so only record 0 counts, and it is also
  // the central record.
  const double limit = s.Spread * s.Spread;
  double best = 0;
  for (std::size_t r = 0; r < n; ++r) {
    if (sq[r] < limit) ++s.WithinSpread;
    if (s.CentralRecord < 0 || sq[r] < best) {
      best = sq[r];
      s.CentralRecord = static_cast<int>(r);
    }
  }
  return s;
}

// Builds d + 2 rows: headers, a summary row for the whole data, then one row per field numbered
// from 1. Without statistics, only headers and names are filled. A field with no values shows its
// count alone. kCommonColumns must cover the ten columns indexed here.
TArray2S CommonGridTexts(const TData& data, const TCommonStat* stat) {
  const std::size_t d = data.FieldNames.size();
  TArray2S g(d + 2, TArray1S(kCommonColumns));
  g[0] = {"N", "Field", "Min", "Max", "Mean", "Stand.dev.", "Real mean", "Real min", "Real max", "Values"};
  g[1][1] = "Field";
  for (std::size_t j = 0; j < d; ++j) {
    g[j + 2][0] = FormatInt(static_cast<long long>(j) + 1);
    g[j + 2][1] = data.FieldNames[j];
  }
  if (stat == nullptr) return g;
  for (std::size_t j = 0; j < d && j < stat->Fields.size(); ++j) {
    const TFieldStat& f = stat->Fields[j];
    TArray1S& row = g[j + 2];
    row[9] = FormatInt(f.Count);
    if (f.Count == 0) continue;
    const int field = static_cast<int>(j);
    row[2] = Fixed(f.Min, 6, 10) + RowCitation(data.RecordRows, f.MinRecord);
    row[3] = Fixed(f.Max, 6, 10) + RowCitation(data.RecordRows, f.MaxRecord);
    row[4] = Fixed(f.Mean, 6, 10) + RowCitation(data.RecordRows, f.NearMeanRecord);
    row[5] = Fixed(f.Sd, 6, 10) + "(" + FormatInt(f.WithinSd) + ")";
    // Real mean, min and max map the stored values back through the data's inverse transform; the
    // mean gets eight decimals.
    row[6] = Fixed(data.InverseTransform(field, f.Mean), 8, 10);
    row[7] = Fixed(data.InverseTransform(field, f.Min), 6, 10);
    row[8] = Fixed(data.InverseTransform(field, f.Max), 6, 10);
  }
  // The summary row shows the central record's own index, not a cited table row, then the spread
  // and how many records lie within it.
  if (stat->CentralRecord >= 0) {
    g[1][4] = "#" + FormatInt(stat->CentralRecord);
    g[1][5] = Fixed(stat->Spread, 6, 10) + "(" + FormatInt(stat->WithinSpread) + ")";
  }
  g[1][9] = FormatInt(stat->Records);
  return g;
}

// ---- "Distances" ----

TDistanceType DistanceTypeOf(const std::string& item) {
  // Maps a menu item to a distance type. Any other text gives dtNone, which the distance functions
  // treat as nothing to compute.
  if (item == "Euclidean") return dtEuclidean;
  if (item == "L1") return dtCityBlock;
  return dtNone;
}

// A list of 64 MiB or more that asks to be populated is mapped anonymously with MAP_POPULATE, so
// the mmap call itself faults its pages in. A failed map, a smaller list or populate = false falls
// back to new[]. That storage is not initialised, so every slot must be written before it is read.
// The deleter's Bytes records which way was taken.
TPairDistances::TPairDistances(std::size_t count, bool populate) : size_(count) {
  constexpr std::size_t kMapped = std::size_t{64} << 20;
  const std::size_t bytes = count * sizeof(double);
  if (populate && bytes >= kMapped) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p != MAP_FAILED) {
      d_ = std::unique_ptr<double[], TPairRelease>(static_cast<double*>(p), TPairRelease{bytes});
      return;
    }
  }
  d_ = std::unique_ptr<double[], TPairRelease>(new double[count], TPairRelease{0});
}

// Bytes > 0 marks a mapping of exactly that size; 0 marks new[] storage.
void TPairRelease::operator()(double* p) const {
  if (Bytes > 0)
    munmap(p, Bytes);
  else
    delete[] p;
}

// Returns the n(n-1)/2 distances of records i < j in condensed order. dtNone or fewer than two
// records give an empty list. Example: 5 records give 10 pairs.
TPairDistances PairDistances(const TArray2D& values, TDistanceType type) {
  const std::size_t n = values.size();
  if (type == dtNone || n < 2) return {};
  CheckPairsFitInMemory(0.5 * static_cast<double>(n) * static_cast<double>(n - 1));
  // Pages are pre-faulted only when a single hardware thread will fill the list. With more
  // threads, the threads that write the pages touch them first.
  TPairDistances out(n * (n - 1) / 2, HardwareThreads() <= 1);
  std::size_t fields = 0;
  // The field count is that of the longest record.
  for (const TArray1D& row : values) fields = std::max(fields, row.size());
  const FieldMajor x = MakeFieldMajor(values, n, fields, MissingValue());
  if (AllPresent(x)) {
    // Groups of four rows; groups g and G - 1 - g together hold about the
    // same number of pairs: even shares per thread.
    const std::size_t groups = (n + kRowGroup - 1) / kRowGroup;
    auto group = [&](std::size_t k) {
      const std::size_t i0 = k * kRowGroup;
      DistanceRowsComplete(x, i0, std::min(kRowGroup, n - i0), type, out.data());
    };
    // Example: n = 10 gives 3 groups and 2 tasks. Task 0 computes groups 0 and 2; task 1 computes
    // group 1 alone, since group 1 is its own mirror.
    ParallelFor((groups + 1) / 2, [&](std::size_t b, std::size_t e) {
      for (std::size_t t = b; t < e; ++t) {
        group(t);
        if (groups - 1 - t != t) group(groups - 1 - t);
      }
    }, 2);
    return out;
  }
  // Rows t and n - 1 - t together hold n - 1 pairs: even shares per thread.
  auto row = [&](std::size_t i) {
    // The last row has no pairs.
    if (i + 1 >= n) return;
    double* o = out.data() + PairIndex(n, i, i + 1);
    for (std::size_t j = i + 1; j < n; ++j) o[j - i - 1] = PairDistance(values[i], values[j], type);
  };
  // Example: n = 5 gives 3 tasks: rows 0 and 4 (4 + 0 pairs), rows 1 and 3 (3 + 1), and row 2
  // alone (2).
  ParallelFor((n + 1) / 2, [&](std::size_t b, std::size_t e) {
    for (std::size_t t = b; t < e; ++t) {
      row(t);
      if (n - 1 - t != t) row(n - 1 - t);
    }
  }, 8);
  return out;
}

// Gives the text of one cell of an (n + 1) x (n + 1) grid. Row 0 and column 0 hold the records'
// table rows as stored, counted from 0 unlike RowCitation. Other cells show a distance only below
// the diagonal. Example: row 3, column 1 gives records i = 0, j = 2, the pair at PairIndex(n, 0,
// 2); row 1, column 3 stays empty. An index past the list also gives an empty cell.
std::string DistanceCellText(const TPairDistances& distances, const TArray1I& recordRows, std::size_t n, int row,
                             int col) {
  if (row < 0 || col < 0 || static_cast<std::size_t>(row) > n || static_cast<std::size_t>(col) > n) return {};
  auto rowOf = [&](int record) {
    return static_cast<std::size_t>(record) < recordRows.size() ? recordRows[static_cast<std::size_t>(record)]
                                                                 : record;
  };
  if (row == 0 && col == 0) return {};
  if (row == 0) return FormatInt(rowOf(col - 1));
  if (col == 0) return FormatInt(rowOf(row - 1));
  const std::size_t i = static_cast<std::size_t>(col - 1), j = static_cast<std::size_t>(row - 1);
  if (i >= j) return {};
  const std::size_t k = PairIndex(n, i, j);
  return k < distances.size() ? Fixed(distances[k], 6, 8) : std::string();
}

// Computes both distance lists, reusing the first when the types agree. It then takes their
// correlation over all pairs and builds a file text with one line per pair: the first distance, a
// space, the second distance and CRLF.
TDistanceComparison CompareDistances(const TArray2D& values, TDistanceType first, TDistanceType second) {
  TDistanceComparison c;
  if (first == dtNone || second == dtNone) return c;
  const TPairDistances d1 = PairDistances(values, first);
  const TPairDistances d2 = first == second ? TPairDistances() : PairDistances(values, second);
  const double* p2 = first == second ? d1.data() : d2.data();
  c.Correlation = Correlation(d1.data(), p2, d1.size());
  // The file's lines in blocks formatted on all cores, joined in pair order.
  const std::size_t pairs = d1.size(), blocks = (pairs + kBlock - 1) / kBlock;
  std::vector<std::string> parts(blocks);
  ParallelFor(blocks, [&](std::size_t b, std::size_t e) {
    for (std::size_t k = b; k < e; ++k) {
      std::string& s = parts[k];
      const std::size_t end = std::min(pairs, (k + 1) * kBlock);
      // 49 bytes is a per-line size estimate for the reserve; a longer line only costs a regrowth.
      s.reserve((end - k * kBlock) * 49);
      for (std::size_t p = k * kBlock; p < end; ++p) {
        s += FormatDefaultReal(d1[p]);
        s += ' ';
        s += FormatDefaultReal(p2[p]);
        s += "\r\n";
      }
    }
  }, 1);
  std::size_t size = 0;
  for (const std::string& s : parts) size += s.size();
  c.FileText.reserve(size);
  for (std::string& s : parts) {
    c.FileText += s;
    // Each block's text is freed once appended, so block texts are released while the joined text
    // grows rather than after.
    std::string().swap(s);
  }
  return c;
}

// Formats the correlation with three decimals in a field of width five.
std::string ComparisonText(double correlation) { return "Corr.coeff = " + Fixed(correlation, 3, 5); }

// Writes the comparison file as dist inside folder, or in the working directory when no folder is
// given, through WriteFileAtomic. Returns the correlation.
double WriteDistanceComparison(const TArray2D& values, TDistanceType first, TDistanceType second,
                               const std::string& folder) {
  const TDistanceComparison c = CompareDistances(values, first, second);
  WriteFileAtomic(folder.empty() ? std::string("dist") : folder + "/dist", c.FileText);
  return c.Correlation;
}

// Builds a grid with every object's name in row 0 and column 0. Distances are filled below the
// diagonal, only between objects of Kind 0 that have geometry. Each such object's first geometry
// row is its centre, mapped into the data's transformed space one field at a time before
// measuring. dtNone leaves only the names.
TArray2S ObjectDistanceTexts(const TData& data, TDistanceType type) {
  const std::size_t n = data.Objects.size();
  TArray2S g(n + 1, TArray1S(n + 1));
  for (std::size_t i = 0; i < n; ++i) g[0][i + 1] = g[i + 1][0] = data.Objects[i]->Name;
  if (type == dtNone) return g;
  std::vector<TArray1D> centres(n);
  std::vector<char> sphere(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const TAddObject& o = *data.Objects[i];
    if (o.Kind != 0 || o.Geometry.empty()) continue;
    sphere[i] = 1;
    const TArray1D& c = o.Geometry[0];
    centres[i].resize(c.size());
    for (std::size_t k = 0; k < c.size(); ++k) centres[i][k] = data.TransformValue(static_cast<int>(k), c[k]);
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (sphere[i] && sphere[j]) g[j + 1][i + 1] = Fixed(PairDistance(centres[i], centres[j], type), 6, 8);
  return g;
}

// ---- "Correlations" ----

namespace {

// acc[a * q + t] += c_a c_t for t >= a (and for some t < a, which are not
// read), over the m records of a block of centred values (rows of qp, the
// fields past q zero), one record after another as the plain loop adds them.
// Tiles of four fields a against eight (or four) fields t keep their sums in
// registers over the whole block; each product is c_a times c_t, as there.
template <std::size_t Wide>
__attribute__((always_inline)) inline void ProductTile(const double* c, std::size_t m, std::size_t q,
                                                       std::size_t qp, std::size_t a0, std::size_t t0, double* acc) {
  // Keeps 4 x Wide four-lane sums (32 doubles for Wide = 2) live across all m records. Lanes for
  // fields past q read the zero padding.
  TLanes4 s[4][Wide] = {};
  for (std::size_t r = 0; r < m; ++r) {
    const double* row = c + r * qp;
    TLanes4 ct[Wide];
    // The t fields are loaded as whole four-lane vectors, which needs t0 + 4 * Wide <= qp;
    // CentredProducts keeps that.
    for (std::size_t h = 0; h < Wide; ++h) ct[h] = *reinterpret_cast<const TLanes4At*>(row + t0 + 4 * h);
    for (std::size_t i = 0; i < 4; ++i) {
      const double ca = row[a0 + i];
      for (std::size_t h = 0; h < Wide; ++h) s[i][h] += ca * ct[h];
    }
  }
  // Only indices below q are stored, so padding lanes never reach acc.
  for (std::size_t i = 0; i < 4 && a0 + i < q; ++i)
    for (std::size_t h = 0; h < Wide; ++h)
      for (std::size_t l = 0; l < 4 && t0 + 4 * h + l < q; ++l) acc[(a0 + i) * q + t0 + 4 * h + l] = s[i][h][l];
}

// Fills the upper triangle tile by tile; t0 starts at a0, so tiles wholly below the diagonal are
// skipped. Example: qp = 12 gives tiles (0, 0..7), (0, 8..11), (4, 4..11) and (8, 8..11).
TESSAVO_VECTOR_CLONES
void CentredProducts(const double* c, std::size_t m, std::size_t q, std::size_t qp, double* acc) {
  for (std::size_t a0 = 0; a0 < qp; a0 += 4) {
    std::size_t t0 = a0;
    for (; t0 + 8 <= qp; t0 += 8) ProductTile<2>(c, m, q, qp, a0, t0, acc);
    if (t0 < qp) ProductTile<1>(c, m, q, qp, a0, t0, acc);
  }
}

// Rows are read this many ahead of their turn (each its first four cache
// lines), where a pass walks the records in order.
constexpr std::size_t kRowsAhead = 8;
// Prefetches at most the first 256 bytes of a row, four 64-byte lines. __builtin_prefetch is only
// a hint and changes no result.
inline void PrefetchRow(const double* row, std::size_t fields) {
  const char* p = reinterpret_cast<const char*>(row);
  const std::size_t bytes = fields * sizeof(double);
  for (std::size_t o = 0; o < bytes && o < 256; o += 64) __builtin_prefetch(p + o);
}

// The records r0..r1-1 that have all d fields without a gap, in record
// order.
std::vector<const double*> CompleteRows(const TArray2D& values, std::size_t r0, std::size_t r1, std::size_t d) {
  // Rows shorter than d fields are left out, like rows with a gap. The returned pointers point
  // into values, which must stay unchanged while they are in use.
  std::vector<const double*> rows;
  rows.reserve(r1 - r0);
  for (std::size_t r = r0; r < r1; ++r) {
    if (r + kRowsAhead < r1) PrefetchRow(values[r + kRowsAhead].data(), values[r + kRowsAhead].size());
    if (values[r].size() < d) continue;
    const double* row = values[r].data();
    bool gap = false;
    // The gap test ORs every field in rather than stopping at the first gap.
    for (std::size_t j = 0; j < d; ++j) gap |= IsMissing(row[j]);
    if (!gap) rows.push_back(row);
  }
  return rows;
}

// Pass 1 over the complete records of a block: the sums of the d fields in
// record order, the first record's values, and whether each field takes
// another value.
void FieldSums(const std::vector<const double*>& rows, std::size_t d, TArray1D& sum, TArray1D& first,
               std::vector<char>& varies) {
  // Every output is reset first, so an empty block gives zero sums and no varying field. A field
  // varies when any row differs from the block's first row.
  sum.assign(d, 0.0);
  first.assign(d, 0.0);
  varies.assign(d, 0);
  if (rows.empty()) return;
  double* __restrict s = sum.data();
  double* __restrict f = first.data();
  std::copy(rows[0], rows[0] + d, f);
  std::vector<unsigned char> differs(d, 0);
  unsigned char* __restrict diff = differs.data();
  for (const double* row : rows)
    for (std::size_t j = 0; j < d; ++j) {
      s[j] += row[j];
      diff[j] |= row[j] != f[j];
    }
  for (std::size_t j = 0; j < d; ++j) varies[j] = static_cast<char>(differs[j]);
}

}  // namespace

// Computes Pearson correlations of every pair of fields over the records complete in all d fields.
// The diagonal stays MissingValue, as does any pair where either field is constant over those
// records. used receives the number of complete records. Example: rows (1, 2), (2, 4), (3, 6) give
// r = 1 for the two fields.
TArray2D FieldCorrelations(const TArray2D& values, int fields, std::size_t* used) {
  const std::size_t d = static_cast<std::size_t>(std::max(fields, 0)), n = values.size();
  TArray2D result(d, TArray1D(d, MissingValue()));
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  // Pass 1, per block of records: the complete records (a record with a gap
  // in any field is left out of every pair), their sums and whether the
  // values vary, per field.
  struct TFieldBlock {
    std::vector<const double*> rows;
    TArray1D sum, first;
    std::vector<char> varies;
  };
  std::vector<TFieldBlock> fb(blocks);
  ParallelFor(blocks, [&](std::size_t b, std::size_t e) {
    for (std::size_t k = b; k < e; ++k) {
      TFieldBlock& f = fb[k];
      f.rows = CompleteRows(values, k * kBlock, std::min(n, (k + 1) * kBlock), d);
      FieldSums(f.rows, d, f.sum, f.first, f.varies);
    }
  }, 1);
  std::size_t count = 0;
  TArray1D sum(d, 0.0), first(d, 0.0);
  std::vector<char> varies(d, 0);
  for (const TFieldBlock& f : fb) {
    if (f.rows.empty()) continue;
    for (std::size_t j = 0; j < d; ++j) {
      sum[j] += f.sum[j];
      // A field also varies when this block's first value differs from the first value kept so
      // far. This catches fields that are constant inside each block but not across blocks.
      if (f.varies[j] || (count > 0 && f.first[j] != first[j])) varies[j] = 1;
    }
    // first holds the first values of the earliest nonempty block and is set only after that
    // block's test.
    if (count == 0) first = f.first;
    count += f.rows.size();
  }
  if (used != nullptr) *used = count;
  // With no fields or fewer than two complete records, every correlation stays missing.
  if (d == 0 || count < 2) return result;
  TArray1D mean(d);
  for (std::size_t j = 0; j < d; ++j) mean[j] = sum[j] / static_cast<double>(count);
  // Pass 2: the centred products of every pair of fields (a field with
  // itself included), one complete record after another within a block,
  // added over the blocks in order.
  std::vector<TArray1D> partial(blocks);
  ParallelFor(blocks, [&](std::size_t b, std::size_t e) {
    // The block's centred values, record by record, padded with zeros to
    // whole vectors of four.
    const std::size_t dp = (d + 3) / 4 * 4;
    std::vector<double> centred(kBlock * dp, 0.0);
    for (std::size_t k = b; k < e; ++k) {
      const std::vector<const double*>& rows = fb[k].rows;
      if (rows.empty()) continue;
      TArray1D& acc = partial[k];
      acc.assign(d * d, 0.0);
      const std::size_t m = rows.size();
      for (std::size_t r = 0; r < m; ++r) {
        if (r + kRowsAhead < m) PrefetchRow(rows[r + kRowsAhead], d);
        const double* row = rows[r];
        double* c = centred.data() + r * dp;
        for (std::size_t a = 0; a < d; ++a) c[a] = row[a] - mean[a];
      }
      CentredProducts(centred.data(), m, d, dp, acc.data());
    }
  }, 1);
  // Block sums are added in block order. Empty blocks leave partial empty and add nothing.
  TArray1D products(d * d, 0.0);
  for (const TArray1D& acc : partial)
    for (std::size_t p = 0; p < acc.size(); ++p) products[p] += acc[p];
  for (std::size_t a = 0; a < d; ++a)
    for (std::size_t t = a + 1; t < d; ++t)
      if (varies[a] && varies[t])
        result[a][t] = result[t][a] = products[a * d + t] / std::sqrt(products[a * d + a] * products[t * d + t]);
  return result;
}

// Empty when every record was used; otherwise a note such as 95 of 100 records used.
std::string CorrelationRecordsText(std::size_t used, std::size_t records) {
  if (used >= records) return {};
  return FormatInt(static_cast<long long>(used)) + " of " + FormatInt(static_cast<long long>(records)) +
         " records used: the others have a gap";
}

// Names head row 0 and column 0. Values fill only the cells above the diagonal, and a missing
// correlation leaves its cell empty.
TArray2S CorrelationGridTexts(const TArray1S& names, const TArray2D& correlations) {
  const std::size_t d = names.size();
  TArray2S g(d + 1, TArray1S(d + 1));
  for (std::size_t i = 0; i < d; ++i) g[0][i + 1] = g[i + 1][0] = names[i];
  for (std::size_t i = 0; i < d && i < correlations.size(); ++i)
    for (std::size_t j = i + 1; j < d && j < correlations[i].size(); ++j)
      if (!IsMissing(correlations[i][j])) g[i + 1][j + 1] = Fixed(correlations[i][j], 6, 8);
  return g;
}

// Colours by absolute value: above 0.8 red, above 0.6 blue, above 0.4 green, below 0.2 gray, and
// 0.2 to 0.4 the grid's own colour. Example: -0.7 is blue.
std::int32_t CorrelationColor(double r) {
  const double a = std::fabs(r);
  if (a > 0.8) return static_cast<std::int32_t>(clRed);
  if (a > 0.6) return static_cast<std::int32_t>(clBlue);
  if (a > 0.4) return static_cast<std::int32_t>(clGreen);
  if (a < 0.2) return static_cast<std::int32_t>(clGray);
  return kGridOwnColor;
}

// ---- "PCA" ----

namespace {

// Passes every call on to the prompt that asks the user, keeping the count
// last read and the time spent waiting for the user (the question itself
// and the events handled between components), which is no computing.
class TWatchedPrompt final : public ComponentPrompt {
public:
  // Time spent in AskCount and ProcessEvents is added to waited_, so ComponentShares can subtract
  // it from the measured run time. The other calls pass straight through.
  explicit TWatchedPrompt(ComponentPrompt* inner) : inner_(inner) {}
  bool AskCount(int fieldCount) override {
    const auto start = Clock::now();
    const bool ok = inner_->AskCount(fieldCount);
    waited_ += Clock::now() - start;
    return ok;
  }
  void ShowRunning() override { inner_->ShowRunning(); }
  void SetProgress(int percent) override { inner_->SetProgress(percent); }
  // Keeps the limit last read, so Asked can report it after the run.
  int CurrentLimit() override { return limit_ = inner_->CurrentLimit(); }
  void ProcessEvents() override {
    const auto start = Clock::now();
    inner_->ProcessEvents();
    waited_ += Clock::now() - start;
  }
  void Hide() override { inner_->Hide(); }
  int AskedCount() override { return inner_->AskedCount(); }

  int Limit() const { return limit_; }
  double WaitedMilliseconds() const { return std::chrono::duration<double, std::milli>(waited_).count(); }

private:
  using Clock = std::chrono::steady_clock;
  ComponentPrompt* inner_;
  int limit_ = 0;
  Clock::duration waited_{};
};

}  // namespace

// Empty when the run was abandoned or gave at least as many components as were asked for.
std::string ComponentCountText(const TComponentShares& shares, int fields) {
  if (shares.Count == kComponentsAbandoned || shares.Asked <= shares.Count) return {};
  return ComponentCountNote(shares.Asked, fields);
}

// Runs PrincipalComponents at full accuracy on the records and weights. It then projects the
// records onto each unit loading in turn to get each component's share of the spread, with running
// totals. If no prompt is passed, the global one is used; if there is none at all,
// PrincipalComponents gets nullptr.
TComponentShares ComponentShares(const TArray2D& values, const TArray1D& weights, double spread, int count,
                                 ComponentPrompt* prompt) {
  TComponentShares out;
  const std::size_t n = values.size();
  // The field count is taken from the first record.
  const std::size_t d = n == 0 ? 0 : values[0].size();
  TArray2D components;
  TArray1D mean;
  ComponentPrompt* asker = prompt != nullptr ? prompt : GetComponentPrompt();
  std::optional<TWatchedPrompt> watched;
  if (asker != nullptr) watched.emplace(asker);
  const auto start = std::chrono::steady_clock::now();
  {
    TAccuracyScope exact(kFullAccuracy);
    out.Count = d == 0 ? 0 : PrincipalComponents(values, components, mean, count, weights, watched ? &*watched : nullptr);
  }
  out.Milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Milliseconds leaves out the time spent waiting on the prompt, never going below zero.
  if (watched) out.Milliseconds = std::max(0.0, out.Milliseconds - watched->WaitedMilliseconds());
  // When the count was to be asked, Asked is the larger of the limit last read and the count the
  // prompt reports, or 0 without a prompt. Otherwise Asked is the requested count.
  out.Asked = count == kAskComponentCount ? (watched ? std::max(watched->Limit(), watched->AskedCount()) : 0) : count;
  // An abandoned run returns with no loadings or shares.
  if (out.Count == kComponentsAbandoned) return out;
  // The component count is clamped to 0..d.
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(out.Count, 0)), d);
  out.Count = static_cast<int>(k);
  // A field with gaps is centred on the mean of its present values.
  const FieldMajor x0 = MakeFieldMajor(values, n, d, MissingValue());
  for (std::size_t j = 0; j < d; ++j) {
    if (!IsMissing(mean[j])) continue;
    double sum = 0;
    std::size_t present = 0;
    for (std::size_t r = 0; r < n; ++r)
      if (!IsMissing(x0.Col(j)[r])) {
        sum += x0.Col(j)[r];
        ++present;
      }
    if (present > 0) mean[j] = sum / static_cast<double>(present);
  }
  TArray2D rest = values;
  TArray1D s(n);
  double total = 0;
  for (std::size_t c = 0; c < k; ++c) {
    TArray1D dir;
    // Each loading is scaled to unit length; the first component's ranks become Rank.
    VecScale(components[c], 1.0 / std::sqrt(SqrNorm(components[c])), dir);
    if (c == 0) out.Rank = LoadingRanks(dir);
    const double norm = SqrNorm(dir);
    // Each record's score is its offset from the mean along dir. rest[r] then loses the mean plus
    // score times dir, and later components work on these remainders.
    ParallelFor(n, [&](std::size_t b, std::size_t e) {
      TArray1D diff, shifted;
      for (std::size_t r = b; r < e; ++r) {
        VecSub(rest[r], mean, diff);
        s[r] = VecDot(diff, dir) / norm;
        VecScale(dir, s[r], shifted);
        VecAdd(mean, shifted, shifted);
        VecSub(rest[r], shifted, rest[r]);
      }
    }, kBlock);
    double sum = 0;
    for (double v : s) sum += v;
    const double ms = n == 0 ? 0 : sum / static_cast<double>(n);
    double sq = 0;
    for (double v : s) sq += (v - ms) * (v - ms);
    const double sd = n == 0 ? 0 : std::sqrt(sq / static_cast<double>(n));
    // share = (sd / spread)^2, using the population sd of the scores; a non-positive spread gives
    // 0. Example: sd 2 against spread 4 gives 0.25, which is added to total for Totals.
    const double share = spread > 0 ? (sd / spread) * (sd / spread) : 0.0;
    total += share;
    out.Loadings.push_back(dir);
    out.Shares.push_back(share);
    out.Totals.push_back(total);
  }
  return out;
}

// Rank 1 goes to the largest absolute loading; stable_sort keeps equal magnitudes in field order.
// Example: {0.1, -0.9, 0.5} gives ranks {3, 1, 2}.
TArray1I LoadingRanks(const TArray1D& loading) {
  std::vector<int> order(loading.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return std::fabs(loading[static_cast<std::size_t>(a)]) > std::fabs(loading[static_cast<std::size_t>(b)]);
  });
  TArray1I rank(loading.size(), 0);
  for (std::size_t q = 0; q < order.size(); ++q) rank[static_cast<std::size_t>(order[q])] = static_cast<int>(q) + 1;
  return rank;
}

// Rows 0 to 2 hold headers, component shares and cumulative totals. Each field row holds its
// number, its rank under the first component, its name and one loading per component. There are
// Count + 3 columns, at least 2, and set drops text meant for columns past them.
TArray2S ComponentGridTexts(const TArray1S& names, const TComponentShares& shares) {
  const std::size_t d = names.size();
  const int cols = std::max(shares.Count, -1) + 3;
  TArray2S g(d + 3, TArray1S(static_cast<std::size_t>(cols)));
  auto set = [&](std::size_t r, int c, std::string text) {
    if (c < cols) g[r][static_cast<std::size_t>(c)] = std::move(text);
  };
  set(0, 0, "N");
  set(0, 1, "No");
  set(0, 2, "Field");
  set(1, 2, "Dispers");
  set(2, 2, "Overall");
  for (std::size_t f = 0; f < d; ++f) {
    set(f + 3, 0, FormatInt(static_cast<long long>(f) + 1));
    set(f + 3, 2, names[f]);
    if (f < shares.Rank.size() && shares.Count > 0) set(f + 3, 1, FormatInt(shares.Rank[f]));
  }
  for (int c = 0; c < shares.Count && static_cast<std::size_t>(c) < shares.Loadings.size(); ++c) {
    const std::size_t k = static_cast<std::size_t>(c);
    set(0, c + 3, FormatInt(c + 1));
    set(1, c + 3, Fixed(shares.Shares[k], 6, 8));
    set(2, c + 3, Fixed(shares.Totals[k], 6, 8));
    for (std::size_t f = 0; f < d && f < shares.Loadings[k].size(); ++f)
      set(f + 3, c + 3, Fixed(shares.Loadings[k][f], 6, 8));
  }
  return g;
}

// Rank 1 is red and rank 2 green whatever the field count; other ranks up to fields / 3 are blue.
// Example: with 9 fields, rank 3 is blue and rank 4 keeps the grid colour.
std::int32_t LoadingColor(int rank, int fields) {
  std::int32_t color = kGridOwnColor;
  if (rank <= fields / 3) color = static_cast<std::int32_t>(clBlue);
  if (rank == 1) color = static_cast<std::int32_t>(clRed);
  if (rank == 2) color = static_cast<std::int32_t>(clGreen);
  return color;
}

// ---- histogram bars ----

namespace {

// Bar centres of a range cut into bins (one bar at min for zero width).
void PlaceBars(TBarChart& chart, double min, double max, int nbins) {
  // !(min <= max) also rejects a NaN bound. Centres are appended to chart.Centres. Example: 0..10
  // in 5 bins gives width 2 and centres 1, 3, 5, 7, 9.
  if (!(min <= max) || nbins < 1) return;
  chart.Min = min;
  chart.Width = (max - min) / nbins;
  chart.Bins = chart.Width == 0.0 ? 1 : nbins;
  for (int b = 0; b < chart.Bins; ++b) chart.Centres.push_back(min + b * chart.Width + chart.Width / 2);
}

int BarOf(const TBarChart& chart, double v) {
  // Returns -1 for a chart with no bins or, at zero width, for any value other than min; otherwise
  // HistogramBin picks the bin.
  if (chart.Bins == 0) return -1;
  if (chart.Width == 0.0) return v == chart.Min ? 0 : -1;
  return HistogramBin(v, chart.Min, chart.Width, chart.Bins);
}

// The first record of every table row, or -1.
TArray1I RecordOfRow(const TArray1I& recordRows, std::size_t rows) {
  // Later records of a row already taken are ignored; rows that no record points to stay -1.
  TArray1I rec(rows, -1);
  for (std::size_t r = 0; r < recordRows.size(); ++r) {
    const std::int32_t row = recordRows[r];
    if (row >= 0 && static_cast<std::size_t>(row) < rows && rec[static_cast<std::size_t>(row)] < 0)
      rec[static_cast<std::size_t>(row)] = static_cast<std::int32_t>(r);
  }
  return rec;
}

// Returns the row's fill colour mark, or -1 when the row has no such mark.
std::int32_t FillOf(const TEDataSet& table, std::size_t row) {
  return row < table.Marks.size() && table.Marks[row].size() > static_cast<std::size_t>(TPointMark::FillColor)
             ? table.Marks[row][TPointMark::FillColor]
             : -1;
}

}  // namespace

// Uses four significant digits in general form; if to_chars fails, FormatGeneral is used.
std::string BarLabel(double centre) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, centre, std::chars_format::general, 4);
  return ec == std::errc() ? std::string(buf, end) : FormatGeneral(centre);
}

// Counts a field's rows per bin, split by row class colour or, when unified, all in one colour. A
// non-numeric field gives a chart with Numeric false and nothing else. Rows with no bin or no
// class are not counted.
TBarChart FieldBars(const TEDataSet& table, int field, int nbins, bool unified) {
  TBarChart chart;
  if (!IsNumericField(table, field)) {
    chart.Numeric = false;
    return chart;
  }
  double min = 0, max = 0;
  TArray1I bars;
  // FieldRowBars gets at least one bin, but PlaceBars uses nbins as passed, so nbins < 1 gives no
  // bins and empty height rows.
  FieldRowBars(table, field, std::max(nbins, 1), min, max, bars);
  PlaceBars(chart, min, max, nbins);
  TArray1I classList, rowClass;
  if (unified) {
    chart.Colors = {static_cast<std::int32_t>(kUnifiedBarColor)};
    rowClass.assign(bars.size(), 0);
  } else {
    rowClass = RowClassNumbers(table, classList);
    chart.Colors = classList;
  }
  chart.Heights.assign(chart.Colors.size(), TArray1D(static_cast<std::size_t>(chart.Bins), 0.0));
  for (std::size_t r = 0; r < bars.size(); ++r)
    if (bars[r] >= 0 && bars[r] < chart.Bins && r < rowClass.size() && rowClass[r] >= 0)
      chart.Heights[static_cast<std::size_t>(rowClass[r])][static_cast<std::size_t>(bars[r])] += 1.0;
  return chart;
}

// Returns the records of one bar, found from the table rows through RecordOfRow. Rows with no
// record are skipped. Unless unified, only rows whose fill colour equals seriesColor count.
TArray1I FieldBarRecords(const TEDataSet& table, const TArray1I& recordRows, int field, int nbins, bool unified,
                         std::int32_t seriesColor, int bar) {
  TArray1I taken;
  if (!IsNumericField(table, field) || bar < 0) return taken;
  double min = 0, max = 0;
  TArray1I bars;
  FieldRowBars(table, field, std::max(nbins, 1), min, max, bars);
  const TArray1I record = RecordOfRow(recordRows, bars.size());
  for (std::size_t r = 0; r < bars.size(); ++r)
    if (bars[r] == bar && record[r] >= 0 && (unified || FillOf(table, r) == seriesColor))
      taken.push_back(record[r]);
  return taken;
}

// Builds bars of the distances from one record, by class, from ClassDistanceHistogram's first
// range and first count table.
TBarChart DistanceBars(const TEDataSet& table, const TArray2D& values, const TArray1I& recordRows, int record,
                       int nbins) {
  TBarChart chart;
  if (record < 0 || static_cast<std::size_t>(record) >= values.size() || nbins < 1) return chart;
  TArray2D ranges;
  TArray3D counts;
  TArray1I classList;
  ClassDistanceHistogram(table, values, recordRows, ranges, counts, classList, nbins, record);
  PlaceBars(chart, ranges[0][0], ranges[0][1], nbins);
  chart.Colors = classList;
  chart.Heights.assign(classList.size(), TArray1D(static_cast<std::size_t>(chart.Bins), 0.0));
  if (chart.Bins == 0) return chart;
  if (chart.Width != 0.0) {
    for (int b = 0; b < chart.Bins; ++b)
      for (std::size_t c = 0; c < classList.size(); ++c)
        chart.Heights[c][static_cast<std::size_t>(b)] = counts[0][static_cast<std::size_t>(b)][c];
    return chart;
  }
  // All distances equal: one bar of every record, by class.
  TArray1I unused;
  // Every record whose table row has a class adds one to that class's single bar.
  const TArray1I rowClass = RowClassNumbers(table, unused);
  for (std::int32_t row : recordRows)
    if (row >= 0 && static_cast<std::size_t>(row) < rowClass.size() && rowClass[static_cast<std::size_t>(row)] >= 0)
      chart.Heights[static_cast<std::size_t>(rowClass[static_cast<std::size_t>(row)])][0] += 1.0;
  return chart;
}

// Returns the records whose Euclidean distance to the chosen record falls in bar. The chosen
// record is included when its zero distance falls there, and the distance type plays no part.
TArray1I DistanceBarRecords(const TArray2D& values, int record, const TBarChart& chart, int bar) {
  TArray1I taken;
  if (record < 0 || static_cast<std::size_t>(record) >= values.size() || bar < 0 || bar >= chart.Bins)
    return taken;
  const TArray1D& x = values[static_cast<std::size_t>(record)];
  for (std::size_t r = 0; r < values.size(); ++r)
    if (BarOf(chart, std::sqrt(SqrDistance(values[r], x))) == bar) taken.push_back(static_cast<std::int32_t>(r));
  return taken;
}

// ---- "Objects" ----

TArray2S RecordRarityTexts(const TEDataSet& table, const TArray1S& fieldNames, int row, const TArray2D& ranges,
                           const TArray2D& counts, const TArray2D& classRanges, const TArray3D& classCounts,
                           const TArray1I& classList) {
  // Builds a grid of the fields ranked by how probable this row's value is, overall and within the
  // row's fill-colour class. Fields are matched to table columns by name. A missing column or a
  // blank cell keeps -1, and a non-numeric cell throws, naming the field and the row counted from
  // 1. The histograms are indexed by table column, not by position in fieldNames.
  const std::size_t d = fieldNames.size();
  TArray2S g(d + 1, TArray1S(4));
  g[0] = {"Probabl.", "Prob.val.", "Prob.class.", "Prob.class.val."};
  if (row < 0 || static_cast<std::size_t>(row) >= table.Cells.size()) return g;
  const std::size_t r = static_cast<std::size_t>(row);
  const int cls = IndexOfInt(classList, FillOf(table, r));
  TArray1D p(d, -1.0), pc(d, -1.0);
  for (std::size_t f = 0; f < d; ++f) {
    const auto it = std::find(table.FieldNames.begin(), table.FieldNames.end(), fieldNames[f]);
    if (it == table.FieldNames.end()) continue;
    const std::size_t col = static_cast<std::size_t>(it - table.FieldNames.begin());
    const std::string_view text = TrimText(table.Cells.Cell(r, col));
    if (text.empty()) continue;
    const std::optional<double> v = ParseDouble(text);
    if (!v) throw TessavoError("\"" + std::string(text) + "\" is not a number (field " + fieldNames[f] + ", row " +
                               std::to_string(r + 1) + ").");
    p[f] = HistogramProbability(ranges, counts, static_cast<int>(col), *v);
    pc[f] = ClassHistogramProbability(classRanges, classCounts, static_cast<int>(col), *v, cls);
  }
  // TopValues gives the field order and entries below 0 are skipped. Each ranked field's name and
  // its value, rounded to an integer with width 6, fill two adjacent columns.
  auto fill = [&](const TArray1D& values, std::size_t column) {
    TArray1I order;
    TopValues(values, static_cast<int>(d), true, order);
    for (std::size_t k = 0; k < d; ++k) {
      if (order[k] < 0) continue;
      const std::size_t f = static_cast<std::size_t>(order[k]);
      g[k + 1][column] = fieldNames[f];
      g[k + 1][column + 1] = FormatInt(RoundToInt(values[f]), 6);
    }
  };
  fill(p, 0);
  fill(pc, 2);
  return g;
}

}  // namespace tessavo
