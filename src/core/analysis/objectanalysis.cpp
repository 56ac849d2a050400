/*
 * Computes the object analysis window's results on a data set's records: clusterings with their
 * statistics, colours, columns and centre spheres; values per record (distances to the map, a
 * table field or weights) turned into marker sizes; and linear functions, meaning a trained
 * discriminant rule and a least-squares regression, with their scores, errors and texts. Records
 * join a computation only when CompleteRecords finds every chosen field present and finite, and
 * ChosenMatrix lays those records out as rows. Each kind of marking yields TMarkGroup lists, built
 * through TGroups, which group records by colour and size, and ApplyMarks then hands them to the
 * data set. Linear functions share one coefficient layout, intercept first and then one weight per
 * data-set field, which is what LinearScore reads. TResultOwner records which data set, and in
 * what state, a result was computed for.
 */
#include "core/analysis/objectanalysis.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/numtext.h"
#include "core/io/table.h"
#include "core/grids/grids.h"
#include "core/grids/projecting.h"
#include "core/model/dataset.h"
#include "core/numerics/parallel.h"
#include "core/numerics/solvers.h"
#include "core/numerics/vectors.h"
#include "core/scene/colorscales.h"
#include "core/scene/scene.h"

namespace tessavo {

namespace {

std::size_t Index(std::int64_t i) { return static_cast<std::size_t>(i); }

// The table row of record r, or -1.
std::int32_t RowOf(const TData& data, std::size_t r) {
  // Records beyond RecordRows have no table row.
  return r < data.RecordRows.size() ? data.RecordRows[r] : -1;
}

// The marker size of record r's table row (the default mark's without one).
std::int32_t RowSize(const TData& data, std::size_t r) {
  // A row outside the table, or a mark too short to hold a size, falls back to the default mark's
  // size.
  const std::int32_t row = RowOf(data, r);
  if (data.Table != nullptr && row >= 0 && Index(row) < data.Table->Marks.size()) {
    const TArray1I& m = data.Table->Marks[Index(row)];
    if (m.size() > static_cast<std::size_t>(TPointMark::Size)) return m[TPointMark::Size];
  }
  return TPointMark::Default()[TPointMark::Size];
}

// Records grouped by (colour, size), groups in order of first appearance.
class TGroups {
public:
  void Add(std::int32_t color, std::int32_t size, std::int32_t record) {
    // The map gives each (colour, size) key the index of its group; a key seen for the first time
    // gets the next index, so groups keep the order of first appearance.
    const auto [it, added] = at_.try_emplace({color, size}, groups_.size());
    if (added) groups_.push_back({color, size, {}});
    groups_[it->second].Records.push_back(record);
  }
  // Moves the groups out; callers here make one TGroups per call and take once.
  std::vector<TMarkGroup> Take() { return std::move(groups_); }

private:
  std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> at_;
  std::vector<TMarkGroup> groups_;
};

std::int32_t ToSize(double v) { return static_cast<std::int32_t>(RoundToInt(v)); }

// a / b in per cent, 0 when b is 0.
double Percent(double a, double b) { return b == 0 ? 0.0 : a / b * 100.0; }

std::string Count(int v) { return std::to_string(v); }

// Checks the chosen fields and answers the records complete in them.
TArray1I CompleteRecords(const TData& data, const TArray1I& fields) {
  if (fields.empty()) throw TessavoError("No field is chosen.");
  for (std::int32_t f : fields)
    if (f < 0 || f >= data.Dimension) throw TessavoError("The field " + std::to_string(f) + " does not exist.");
  TArray1I used;
  for (std::size_t r = 0; r < data.Values.size(); ++r) {
    const TArray1D& x = data.Values[r];
    const bool complete = std::all_of(fields.begin(), fields.end(), [&](std::int32_t f) {
      // A value that is present but infinite or NaN also makes the record incomplete.
      return Index(f) < x.size() && !IsMissing(x[Index(f)]) && std::isfinite(x[Index(f)]);
    });
    if (complete) used.push_back(static_cast<std::int32_t>(r));
  }
  return used;
}

TArray2D ChosenMatrix(const TData& data, const TArray1I& records, const TArray1I& fields) {
  TArray2D m(records.size(), TArray1D(fields.size()));
  // Each block writes only its own rows of m; records and fields must already be checked, as
  // CompleteRecords does, because no index is tested here.
  ParallelFor(records.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i)
      for (std::size_t j = 0; j < fields.size(); ++j) m[i][j] = data.Values[Index(records[i])][Index(fields[j])];
  });
  return m;
}

double CellNumber(const TData& data, std::size_t r, int column, bool emptyIsMissing) {
  const std::int32_t row = RowOf(data, r);
  // Any cell that does not exist throws, so RecordValuesOf and RegressionTargets stop at the first
  // such record.
  if (data.Table == nullptr || row < 0 || row >= data.Table->RowCount || column < 0 ||
      column >= data.Table->FieldCount)
    throw TessavoError("The record " + std::to_string(r + 1) + " has no such cell.");
  const std::string_view cell = data.Table->Cells.Cell(Index(row), Index(column));
  // With emptyIsMissing, a cell of only blanks and tabs is missing; without it, the cell goes to
  // ParseDouble like any other and throws if unparsable.
  if (emptyIsMissing && cell.find_first_not_of(" \t") == std::string_view::npos) return MissingValue();
  const auto v = ParseDouble(cell);
  if (!v)
    throw TessavoError("The cell of row " + std::to_string(row + 1) + " in the field \"" +
                       data.Table->FieldNames[Index(column)] + "\" is not a number.");
  return *v;
}

}  // namespace

// ---- owner ----

void TResultOwner::Set(const TData* data) {
  Data = data;
  // The serial and the two counts are snapshots; a null data set zeroes all three.
  Serial = data != nullptr ? data->Serial : 0;
  Records = data != nullptr ? data->RecordCount : 0;
  Fields = data != nullptr ? data->Dimension : 0;
}

bool TResultOwner::Holds(const TData* data) const {
  // A result stays valid only for the same object with an unchanged serial, record count and
  // dimension; null never matches.
  return data != nullptr && data == Data && data->Serial == Serial && data->RecordCount == Records &&
         data->Dimension == Fields;
}

// ---- clustering ----

bool ClusteringRunsLong(int method) {
  return method == cmKMeans || method == cmHierarchical || method == cmHierarchicalByCount;
}

TArray1I RainbowClusterColors(int n) {
  TArray1I colors;
  for (int i = 0; i < n; ++i) {
    int r = 0, g = 0, b = 0;
    // Clusters spread evenly over the rainbow; for example, n = 5 gives positions 0, 0.25, 0.5,
    // 0.75 and 1, a single cluster gets 0 and n <= 0 gives no colours.
    RainbowColor(r, g, b, n > 1 ? static_cast<double>(i) / (n - 1) : 0.0);
    colors.push_back(static_cast<std::int32_t>(MakeColor(r, g, b)));
  }
  return colors;
}

TArray1I NodeClusterColors(const TNetGrid& grid) {
  const TArray2D& c = grid.InternalCoordinates();
  const std::size_t n = static_cast<std::size_t>(grid.NodeCount());
  auto coord = [&](std::size_t i, std::size_t k) {
    // A missing or non-finite internal coordinate counts as 0.
    return i < c.size() && k < c[i].size() && std::isfinite(c[i][k]) ? c[i][k] : 0.0;
  };
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  for (std::size_t k = 0; k < 2; ++k)
    for (std::size_t i = 0; i < n; ++i) {
      const double v = coord(i, k);
      // The first node starts both extremes, so lo and hi are the true minimum and maximum of each
      // of the first two coordinates.
      if (i == 0 || v < lo[k]) lo[k] = v;
      if (i == 0 || v > hi[k]) hi[k] = v;
    }
  auto scaled = [&](std::size_t i, std::size_t k) {
    // Each coordinate is scaled to 0..1 over the nodes; a flat coordinate gives 0 for every node.
    return hi[k] > lo[k] ? (coord(i, k) - lo[k]) / (hi[k] - lo[k]) : 0.0;
  };
  TArray1I colors(n);
  for (std::size_t i = 0; i < n; ++i) {
    int r = 0, g = 0, b = 0;
    BivariateColor(r, g, b, scaled(i, 0), scaled(i, 1));
    colors[i] = static_cast<std::int32_t>(MakeColor(r, g, b));
  }
  return colors;
}

TClusterOutcome RunClustering(const TClusterJob& job, ClusterMessages* messages, MergeRedraw* redraw,
                              TClusterControl* control) {
  TClusterOutcome out;
  double value = 0.0;
  switch (job.Method) {
    case cmKMeans:
      // A job with a prepared block of records runs k-means on the block; otherwise it runs on
      // Data.
      if (job.Block.Records > 0)
        KMeansOfBlock(job.Block, job.Count, out.Members, value, out.Centres, job.Weights, job.Metric, messages, control);
      else
        KMeans(job.Data, job.Count, out.Members, value, out.Centres, job.Weights, job.Metric, messages, control);
      break;
    case cmByColors:
      ClassClusters(job.Data, job.Count, out.Members, value, out.Centres, job.Marks, job.RecordRows);
      break;
    case cmByNodes:
      if (job.Grid == nullptr || job.Grid->NodeCount() == 0) throw TessavoError("The current map has no nodes.");
      // The map's dimension must equal the length of the first data row; empty data counts as
      // dimension 0.
      if (job.Grid->Dimension != static_cast<int>(job.Data.empty() ? 0 : job.Data[0].size()))
        throw TessavoError("The current map does not belong to the data set.");
      NodeClusters(job.Data, job.Count, out.Members, value, out.Centres, *job.Grid);
      break;
    case cmHierarchical: {
      // The threshold comes from the job, and the count found is not kept; the result's count is
      // taken from Members below.
      out.Threshold = job.Threshold;
      int count = 0;
      HierarchicalClusteringByThreshold(job.Data, count, out.Members, out.Threshold, out.Centres, out.MergeLinks,
                                        job.Show, job.Metric, redraw, control);
      break;
    }
    case cmHierarchicalByCount:
      HierarchicalClusteringByCount(job.Data, job.Count, out.Members, out.Threshold, out.Centres, out.MergeLinks,
                                    job.Show, job.Metric, redraw, control);
      break;
    case cmBySelectedObjects:
    case cmSeparateSelected:
      if (job.Centres.empty()) throw TessavoError("There are no centres to partition the records by.");
      PartitionEuclidean(job.Data, static_cast<int>(job.Centres.size()), out.Members, value, job.Centres);
      // The given centres are returned as they are, since partitioning does not move them.
      out.Centres = job.Centres;
      break;
    default:
      throw TessavoError("Unknown clustering method.");
  }
  // Count is the number of member lists the method produced, whatever count the job asked for.
  out.Count = static_cast<int>(out.Members.size());
  return out;
}

TArray2D SelectedObjectCentres(const TData& data) {
  TArray2D centres;
  for (const auto& obj : data.Objects) {
    // Hidden objects, null entries and objects without geometry give no centre.
    if (obj == nullptr || !obj->Visible || obj->Geometry.empty()) continue;
    const TArray1D& g = obj->Geometry[0];
    TArray1D c(static_cast<std::size_t>(data.Dimension), MissingValue());
    // The object's first geometry point is moved into the data's internal scale; fields past its
    // length stay missing.
    for (int j = 0; j < data.Dimension && Index(j) < g.size(); ++j) c[Index(j)] = data.TransformValue(j, g[Index(j)]);
    centres.push_back(std::move(c));
  }
  return centres;
}

TArray2D SeparateSelectedCentres(const TArray2D& data, const TArray1I& selected, const TArray2D& centres) {
  std::vector<char> in(data.size(), 0);
  TArray1I chosen, others;
  for (std::int32_t r : selected)
    if (r >= 0 && Index(r) < data.size() && !in[Index(r)]) {
      in[Index(r)] = 1;
      chosen.push_back(r);
    }
  if (chosen.empty()) throw TessavoError("No record is selected.");
  std::sort(chosen.begin(), chosen.end());
  TArray2D out = centres;
  TArray1D mean;
  MeanOfMembers(data, chosen, mean);
  // The selected records' mean is added after the given centres.
  out.push_back(mean);
  // Without given centres, a second centre, the mean of all unselected records, is added; for
  // example, no centres and 3 of 10 records selected give two centres, one for the 3 and one for
  // the 7.
  if (centres.empty()) {
    for (std::size_t r = 0; r < data.size(); ++r)
      if (!in[r]) others.push_back(static_cast<std::int32_t>(r));
    if (others.empty()) throw TessavoError("Every record is selected: there is nothing to separate them from.");
    MeanOfMembers(data, others, mean);
    out.push_back(mean);
  }
  return out;
}

TClusterStatistics ClusterStatistics(const TArray2D& data, const TArray2I& members, int metric) {
  TClusterStatistics s;
  const std::size_t k = members.size();
  TArray1D spread(k, 0.0);
  ParallelFor(k, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) spread[i] = ClusterSpread(data, members[i], metric);
  }, 1);
  double total = 0.0;
  s.RowTexts.resize(k);
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t n = members[i].size();
    if (n == 0) continue;
    ++s.NonEmpty;
    // The row text is "size/deviation", with the square root of the spread; an empty cluster keeps
    // an empty text.
    s.RowTexts[i] = std::to_string(n) + "/" + FormatFixed(std::sqrt(spread[i]), 5, 6);
    total += static_cast<double>(n) * spread[i];
  }
  const double records = static_cast<double>(data.size());
  // The records are all data rows, including any in no cluster; for example, sizes 2 and 3 with
  // spreads 1 and 4 over 5 rows give sqrt((2 + 12) / 5), about 1.673.
  s.DeviationText = "Class-class deviation = " + FormatFixed(records > 0 ? std::sqrt(total / records) : 0.0, 6, 6);
  return s;
}

std::string NonEmptyText(int nonEmpty, int count) {
  return std::to_string(nonEmpty) + " of " + std::to_string(count) + " clusters have records";
}

namespace {
// The last cluster holding each record, -1 for none.
TArray1I LastCluster(const TArray2I& members, std::size_t records) {
  TArray1I of(records, -1);
  for (std::size_t i = 0; i < members.size(); ++i)
    for (std::int32_t r : members[i])
      if (r >= 0 && Index(r) < records) of[Index(r)] = static_cast<std::int32_t>(i);
  return of;
}
}  // namespace

TArray1S ClusterNumberColumn(const TArray2I& members, int records) {
  const TArray1I of = LastCluster(members, static_cast<std::size_t>(std::max(records, 0)));
  TArray1S col(of.size());
  for (std::size_t r = 0; r < of.size(); ++r)
    if (of[r] >= 0) col[r] = FormatInt(of[r] + 1, 2);
  return col;
}

TArray1S ClusterDistanceColumn(const TArray2D& data, const TArray2I& members, const TArray2D& centres) {
  const TArray1I of = LastCluster(members, data.size());
  TArray1S col(data.size());
  ParallelFor(data.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      const std::int32_t c = of[r];
      // A record whose cluster has no centre, or an empty one, keeps an empty cell.
      if (c < 0 || Index(c) >= centres.size() || centres[Index(c)].empty()) continue;
      col[r] = FormatFixed(std::sqrt(SqrDistance(data[r], centres[Index(c)])), 5, 10);
    }
  });
  return col;
}

std::vector<TSphereSpec> CentroidSpheres(const TData& data, const TArray2I& members, const TArray2D& centres,
                                         const TArray1I& colors) {
  std::vector<TSphereSpec> spheres;
  const std::size_t k = members.size();
  if (k == 0) return spheres;
  double m = 0.0, squares = 0.0;
  for (const TArray1I& c : members) {
    const double n = static_cast<double>(c.size());
    m += n;
    squares += n * n;
  }
  m /= static_cast<double>(k);
  // v is the variance of the cluster sizes, computed as the mean of the squares minus the square
  // of the mean.
  const double v = squares / static_cast<double>(k) - m * m;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    TSphereSpec s;
    s.Name = "Centr" + std::to_string(i);
    const TArray1D& c = centres[i];
    s.Centre.resize(c.size());
    // Centres are taken back from the internal scale to the table's, field by field.
    for (std::size_t j = 0; j < c.size(); ++j) s.Centre[j] = data.InverseTransform(static_cast<int>(j), c[j]);
    const double n = i < k ? static_cast<double>(members[i].size()) : 0.0;
    // The radius grows with how far the size is above average; for example, sizes 2 and 4 give m =
    // 3 and v = 1, so radii of 0.1 and 0.3, with equal sizes all at 0.2.
    s.Radius = v > 0 ? (n - m) * 0.1 / v + 0.2 : 0.2;
    // The negated test also floors a NaN radius, so every sphere is at least 0.05.
    if (!(s.Radius >= 0.05)) s.Radius = 0.05;
    s.Color = i < colors.size() ? static_cast<TColor>(colors[i]) : clBlack;
    spheres.push_back(std::move(s));
  }
  return spheres;
}

// ---- marks ----

void ApplyMarks(TData& data, const std::vector<TMarkGroup>& groups) {
  for (const TMarkGroup& g : groups)
    if (!g.Records.empty()) data.SelectRecords(g.Records, g.Color, g.Size, smAdd);
}

std::vector<TMarkGroup> ClusterMarks(const TArray2I& members, const TArray1I& colors) {
  std::vector<TMarkGroup> groups;
  for (std::size_t i = 0; i < members.size() && i < colors.size(); ++i)
    groups.push_back({colors[i], -1, members[i]});
  return groups;
}

// ---- values ----

TArray1D RecordValuesOf(const TData& data, int kind, const TNetGrid* grid, int column) {
  const std::size_t n = data.Values.size();
  TArray1D v(n, 0.0);
  const bool distance = kind == vkNodeDistance || kind == vkProjectionDistance || kind == vkInstability;
  if (distance) {
    if (grid == nullptr || grid->NodeCount() == 0) throw TessavoError("The current map has no nodes.");
    if (grid->Dimension != data.Dimension) throw TessavoError("The current map does not belong to the data set.");
    // A grain of 64 makes blocks of 64 records; each block reuses its own projection buffer.
    ParallelFor(n, [&](std::size_t b, std::size_t e) {
      TArray1D proj;
      for (std::size_t r = b; r < e; ++r) {
        const TArray1D& x = data.Values[r];
        if (kind == vkNodeDistance) {
          const int node = NearestNode(*grid, x);
          // A record with no nearest node gets a missing value.
          v[r] = node < 0 ? MissingValue() : std::sqrt(SqrDistance(x, grid->Nodes[Index(node)]));
        } else if (kind == vkProjectionDistance) {
          double X = 0, Y = 0, Z = 0;
          ProjectPoint(*grid, x, X, Y, Z, proj);
          v[r] = std::sqrt(SqrDistance(x, proj));
        } else {
          v[r] = NearestNodesGridDistance(x, *grid);
        }
      }
    }, 64);
  } else if (kind == vkField) {
    for (std::size_t r = 0; r < n; ++r) v[r] = CellNumber(data, r, column, true);
  } else if (kind == vkWeight) {
    // Weights are used only when there is one per record; otherwise every value stays 0.
    if (data.Weights.size() == n) v = data.Weights;
  } else {
    throw TessavoError("Unknown kind of value.");
  }
  return v;
}

TValueScale ValueScale(const TArray1D& values, double minSize, double maxSize) {
  TValueScale s;
  s.Min = VecMin(values);
  s.Max = VecMax(values);
  s.Mean = VecMean(values);
  if (s.Min > s.Max) {  // no present value
    s.Min = s.Max = 0.0;
    s.Mean = 0.0;
  }
  // Sizes are a line through (Min, minSize) and (Max, maxSize); for example, values 2..6 and sizes
  // 3..11 give A = 2 and B = -1.
  if (std::abs(s.Max - s.Min) >= 1e-10) {
    s.A = (maxSize - minSize) / (s.Max - s.Min);
    s.B = minSize - s.A * s.Min;
  } else if (s.Min != 0) {
    s.A = minSize / s.Min;
    s.B = 0;
  } else {
    s.A = 0;
    s.B = minSize;
  }
  return s;
}

std::vector<TMarkGroup> ValueMarks(const TArray1D& values, const TValueScale& scale) {
  TGroups g;
  for (std::size_t r = 0; r < values.size(); ++r)
    if (!IsMissing(values[r]) && std::isfinite(values[r]))
      g.Add(-1, ToSize(scale.A * values[r] + scale.B), static_cast<std::int32_t>(r));
  return g.Take();
}

std::string ValueColumnName(int kind) {
  switch (kind) {
    case vkNodeDistance:
      return "MSE";
    case vkProjectionDistance:
      return "MSPE";
    case vkInstability:
      return "ProjUnst";
    default:
      // Field values and weights get no column name.
      return "";
  }
}

TArray1S ValueColumn(const TArray1D& values) {
  TArray1S col(values.size());
  for (std::size_t r = 0; r < values.size(); ++r)
    if (!IsMissing(values[r])) col[r] = FormatFixed(values[r], 4, 6);
  return col;
}

// ---- linear functions ----

std::string FunctionItemText(const std::string& name, double value) {
  // The text "name (value)" is what SplitFunctionItem takes apart again.
  return name + " (" + FormatFixed(value, 6, 8) + ")";
}

std::pair<std::string, std::string> SplitFunctionItem(const std::string& item) {
  const std::size_t open = item.find('(');
  if (open == std::string::npos) return {};
  const std::size_t close = item.find(')', open);
  if (close == std::string::npos) return {};
  // "a (2)" gives {"a ", "2"}, with the blank before the bracket kept; without '(' or a later ')',
  // both parts are empty.
  return {item.substr(0, open), item.substr(open + 1, close - open - 1)};
}

double LinearScore(const TArray1D& coefs, const TArray1D& x) {
  if (coefs.empty()) return MissingValue();
  double s = coefs[0];
  for (std::size_t j = 0; j + 1 < coefs.size(); ++j) {
    const double w = coefs[j + 1];
    if (w == 0) continue;
    // Only fields with a nonzero weight must be present; for example, coefs {1, 0, 2} and x
    // {missing, 3} give 1 + 2 * 3 = 7.
    if (j >= x.size() || IsMissing(x[j])) return MissingValue();
    s += w * x[j];
  }
  return s;
}

TArray1S ScoreColumn(const TData& data, const TArray1D& coefs) {
  TArray1S col(data.Values.size());
  ParallelFor(col.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      const double s = LinearScore(coefs, data.Values[r]);
      // Records whose score is missing keep an empty cell.
      if (!IsMissing(s)) col[r] = FormatFixed(s, 6, 8);
    }
  });
  return col;
}

int CompleteRecordCount(const TData& data, const TArray1I& fields) {
  // Throws like CompleteRecords when no field is chosen or a field does not exist.
  return static_cast<int>(CompleteRecords(data, fields).size());
}

std::string LeftOutText(int records, int used) {
  if (used >= records) return {};
  // For example, 10 records of which 8 are used give "2 of 10 records left out: ...".
  return Count(records - used) + " of " + Count(records) + " records left out: they have no value in a chosen field.";
}

// ---- discriminant ----

TDiscriminant TrainDiscriminant(const TData& data, const TArray1I& targets, const TArray1I& fields, int iterations,
                                double step) {
  if (iterations < 1) throw TessavoError("The iteration number must be at least 1: no rule was trained.");
  const TArray1I used = CompleteRecords(data, fields);
  TArray1I labels(used.size());
  int ones = 0;
  for (std::size_t i = 0; i < used.size(); ++i) {
    // Only a target of exactly 1 counts as the chosen class; records past the targets are the
    // other class.
    labels[i] = Index(used[i]) < targets.size() && targets[Index(used[i])] == 1 ? 1 : 0;
    ones += labels[i];
  }
  if (ones == 0) throw TessavoError("No record of the chosen colour has values in every chosen field.");
  if (ones == static_cast<int>(used.size()))
    throw TessavoError("Every record has the chosen colour: there is no other class to separate it from.");
  TDiscriminant d;
  d.Used = static_cast<int>(used.size());
  double margin = 0.0;
  TrainLinearRule(ChosenMatrix(data, used, fields), labels, d.Weights, d.TP, d.TN, d.FP, d.FN, iterations, step,
                  margin);
  // All four counts at zero means the trainer classified nothing, which counts as no rule.
  if (d.TP + d.TN + d.FP + d.FN == 0)
    throw TessavoError("No rule could be learned: the classes have equal means in the chosen fields.");
  d.Coefs.assign(static_cast<std::size_t>(data.Dimension) + 1, 0.0);
  if (!d.Weights.empty()) d.Coefs[0] = d.Weights[0];
  // Weights[0] is the intercept and Weights[i + 1] belongs to fields[i]; they are spread into the
  // layout LinearScore reads, with unchosen fields at 0.
  for (std::size_t i = 0; i < fields.size() && i + 1 < d.Weights.size(); ++i)
    d.Coefs[Index(fields[i]) + 1] = d.Weights[i + 1];
  return d;
}

std::array<std::string, 3> DiscriminantTrainTexts(int tp, int tn, int fp, int fn) {
  const double all = static_cast<double>(tp) + tn + fp + fn;
  // Percent returns 0 for a zero denominator, so an empty class shows 0 % instead of dividing by
  // zero.
  return {"Overall " + FormatFixed(Percent(fp + fn, all), 3, 4) + "% T=" + Count(tp + tn) + ",F=" + Count(fp + fn) +
              " Sn=" + FormatFixed(Percent(tp, tp + fn), 2, 4) + " Sp=" + FormatFixed(Percent(tp, tp + fp), 2, 4),
          "Error 1 type " + FormatFixed(Percent(fn, tp + fn), 3, 4) + "% TP=" + Count(tp) + ",FN=" + Count(fn) + ")",
          "Error 2 type " + FormatFixed(Percent(fp, tn + fp), 3, 4) + "% TN=" + Count(tn) + ",FP=" + Count(fp) + ")"};
}

void TestDiscriminant(const TData& data, const TArray1D& coefs, const TArray1I& targets, int& tp, int& tn, int& fp,
                      int& fn) {
  // Counts start from zero; records whose score is missing enter none of them.
  tp = tn = fp = fn = 0;
  for (std::size_t r = 0; r < data.Values.size(); ++r) {
    const double s = LinearScore(coefs, data.Values[r]);
    if (IsMissing(s)) continue;
    const bool t = r < targets.size() && targets[r] == 1;
    // A score above 0 predicts the chosen class; a score of exactly 0 counts as the other class.
    if (s > 0)
      (t ? tp : fp)++;
    else
      (t ? fn : tn)++;
  }
}

std::array<std::string, 3> DiscriminantTestTexts(int tp, int tn, int fp, int fn) {
  const double all = static_cast<double>(tp) + tn + fp + fn;
  return {"Overall error " + FormatFixed(Percent(fp + fn, all), 3, 4) + "% (Rgt.:" + Count(tp + tn) + ",Wr." +
              Count(fp + fn) + ")",
          "Error 1 type " + FormatFixed(Percent(fp, tp + fp), 3, 4) + "% (Rgt.:" + Count(tp) + ",Wr." + Count(fp) + ")",
          "Error 2 type " + FormatFixed(Percent(fn, tn + fn), 3, 4) + "% (Rgt.:" + Count(tn) + ",Wr." + Count(fn) +
              ")"};
}

std::vector<TMarkGroup> DiscriminantMarks(const TData& data, const TArray1D& coefs, const TArray1I& targets,
                                          TColor classColor) {
  TGroups g;
  for (std::size_t r = 0; r < data.Values.size(); ++r) {
    const double s = LinearScore(coefs, data.Values[r]);
    if (IsMissing(s) || !std::isfinite(s)) continue;
    const bool t = r < targets.size() && targets[r] == 1;
    const bool positive = s > 0;
    // Correctly classified records keep their size (-1); a wrong one grows by 10 |s|, so for
    // example s = -0.4 on a chosen-class record adds 4 to its row's size.
    const std::int32_t size = positive == t ? -1 : RowSize(data, r) + ToSize(10 * std::abs(s));
    // The colour shows the predicted side: the class colour for a positive score, 0 otherwise.
    g.Add(positive ? static_cast<std::int32_t>(classColor) : 0, size, static_cast<std::int32_t>(r));
  }
  return g.Take();
}

// ---- regression ----

TArray1D RegressionTargets(const TData& data, int column) {
  TArray1D t(data.Values.size());
  // Blank cells are not treated as missing here, so any cell that is no number throws for the
  // whole column.
  for (std::size_t r = 0; r < t.size(); ++r) t[r] = CellNumber(data, r, column, false);
  return t;
}

TArray1D FitRegression(const TData& data, const TArray1D& targets, const TArray1I& fields, const TArray1S& names) {
  const TArray1I used = CompleteRecords(data, fields);
  const std::size_t m = fields.size();
  // m arguments and an intercept need at least m + 1 complete records.
  if (used.size() < m + 1)
    throw TessavoError("The regression needs at least " + std::to_string(m + 1) +
                       " records with values in every chosen field.");
  auto name = [&](std::size_t i) {
    const std::size_t f = Index(fields[i]);
    return f < names.size() ? names[f] : std::to_string(f);
  };
  const TArray2D x = ChosenMatrix(data, used, fields);
  // Each argument centred and scaled, then made orthogonal to the ones
  // before it: one that keeps almost nothing is constant or a linear
  // combination of the others, and the normal equations would be singular.
  const std::size_t n = used.size();
  std::vector<TArray1D> q;
  for (std::size_t i = 0; i < m; ++i) {
    TArray1D c(n);
    double mean = 0.0, scale = 0.0;
    for (std::size_t r = 0; r < n; ++r) mean += x[r][i];
    mean /= static_cast<double>(n);
    for (std::size_t r = 0; r < n; ++r) {
      c[r] = x[r][i] - mean;
      scale = std::max(scale, std::abs(x[r][i]));
    }
    double norm = std::sqrt(VecDot(c, c));
    // The test is relative to the column's largest magnitude and the record count, so large values
    // whose differences are only rounding still count as constant.
    if (!(norm > 1e-12 * std::max(scale, 1e-300) * std::sqrt(static_cast<double>(n))))
      throw TessavoError("The argument \"" + name(i) + "\" is constant: the regression cannot separate it from the intercept.");
    for (double& v : c) v /= norm;
    for (const TArray1D& p : q) {
      const double d = VecDot(c, p);
      // Subtracting the parts along the earlier unit columns leaves what this argument adds beyond
      // them.
      for (std::size_t r = 0; r < n; ++r) c[r] -= d * p[r];
    }
    norm = std::sqrt(VecDot(c, c));
    if (!(norm > 1e-7))
      throw TessavoError("The argument \"" + name(i) + "\" is a linear combination of the arguments before it.");
    for (double& v : c) v /= norm;
    q.push_back(std::move(c));
  }
  TArray1D y(n);
  for (std::size_t r = 0; r < n; ++r) y[r] = Index(used[r]) < targets.size() ? targets[Index(used[r])] : 0.0;
  TArray1D c;
  // The fit runs on the raw arguments; the orthogonal columns only serve the checks above.
  const GaussSeidelResult solved = LinearRegression(x, y, c, 1e-5);
  const bool finite = c.size() == m + 1 && std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); });
  if (!solved.converged || !finite)
    throw TessavoError("The regression did not converge: the arguments are too close to dependent.");
  TArray1D coefs(static_cast<std::size_t>(data.Dimension) + 1, 0.0);
  // The solver puts the intercept last, at c[m], while the coefficient layout puts it first.
  coefs[0] = c[m];
  for (std::size_t i = 0; i < m; ++i) coefs[Index(fields[i]) + 1] = c[i];
  return coefs;
}

TArray1D RegressionErrors(const TData& data, const TArray1D& coefs, const TArray1D& targets) {
  TArray1D e(data.Values.size(), MissingValue());
  ParallelFor(e.size(), [&](std::size_t b, std::size_t end) {
    for (std::size_t r = b; r < end; ++r) {
      const double f = LinearScore(coefs, data.Values[r]);
      // Errors are absolute; records without a score, or without a target, stay missing.
      if (!IsMissing(f) && r < targets.size()) e[r] = std::abs(targets[r] - f);
    }
  });
  return e;
}

double DefaultQuality(const TArray1D& targets) {
  const std::size_t n = targets.size();
  if (n < 2) return 0.0;
  double mean = 0.0;
  for (double t : targets) mean += t;
  mean /= static_cast<double>(n);
  double ss = 0.0;
  for (double t : targets) ss += (t - mean) * (t - mean);
  // The sample standard deviation divided by 5; for example, targets {1, 3} give sqrt(2 / 1) / 5,
  // about 0.283, and fewer than 2 targets give 0.
  return std::sqrt(ss / static_cast<double>(n - 1)) / 5.0;
}

double TargetRange(const TArray1D& targets) {
  if (targets.empty()) return 0.0;
  const auto [lo, hi] = std::minmax_element(targets.begin(), targets.end());
  return *hi - *lo;
}

TRegressionQuality RegressionQuality(const TArray1D& errors, double quality, double range) {
  TRegressionQuality q;
  // The quality is shown as a percentage of the target range, or 0 when the range is 0.
  q.RangeText = FormatFixed(Percent(quality, range), 2, 4) + " % from ampl.";
  for (double e : errors)
    if (!IsMissing(e) && e > quality) ++q.Errors;
  q.ErrorText = "number of errors = " + std::to_string(q.Errors) + " (" +
                FormatFixed(Percent(q.Errors, static_cast<double>(errors.size())), 4, 6) + " %)";
  return q;
}

std::vector<TMarkGroup> RegressionMarks(const TData& data, const TArray1D& errors, double quality, double range) {
  TGroups g;
  for (std::size_t r = 0; r < errors.size(); ++r) {
    const double e = errors[r];
    if (IsMissing(e) || !std::isfinite(e)) continue;
    // Records within the quality keep their size (-1); a worse one grows by 50 e / range, so for
    // example e = 2 and range 20 add 5.
    const std::int32_t size = e > quality ? RowSize(data, r) + (range > 0 ? ToSize(50 * e / range) : 0) : -1;
    g.Add(-1, size, static_cast<std::int32_t>(r));
  }
  return g.Take();
}

}  // namespace tessavo
