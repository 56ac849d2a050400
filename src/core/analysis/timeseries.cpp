/*
 * Measures a sliding window over the records as a curve, one point per window position.
 * AnalyzeTimeSeries first checks the width, the first record and the record count and returns a
 * curve holding only a message when one fails. It then limits the requested passes to the windows
 * that fit and decides whether the weights take part. The windows are measured in blocks, each
 * spread over ParallelFor. Between blocks the cancel flag is read and progress is reported, and a
 * cancelled run keeps only the points already finished.
 */
#include "core/analysis/timeseries.h"

#include <algorithm>
#include <span>

#include "core/numerics/parallel.h"
#include "core/numerics/pca.h"

namespace tessavo {

namespace {

// Windows per block between two looks at the cancel flag and two progress
// reports: enough for every core to have work.
constexpr std::size_t kWindowsPerBlock = 4096;

std::string Int(long long v) { return std::to_string(v); }

}  // namespace

int RequestedPasses(const TSeriesSettings& s) {
  // F - S - W passes: with From 1, To 100 and Width 10 this gives 89, for k = 0 .. 88, since S + W
  // + k < F. A negative difference gives 0.
  const long long passes = static_cast<long long>(s.To) - s.From - s.Width;
  return static_cast<int>(std::clamp<long long>(passes, 0, 1LL << 30));
}

TSeriesCurve AnalyzeTimeSeries(const TArray2D& records, const TArray1D& weights, const TSeriesSettings& s,
                               std::uint32_t seed, const std::atomic<bool>* cancel,
                               const TSeriesProgress& progress) {
  TSeriesCurve curve;
  const bool dimension = s.Measure == TSeriesMeasure::EffectiveDimension;
  curve.Title = dimension ? kEffectiveDimensionTitle : kExplainedShareTitle;
  const long long n = static_cast<long long>(records.size());
  const long long S = s.From, W = s.Width;
  if (W < 1) {
    curve.Message = "The window must hold at least one record.";
    return curve;
  }
  if (S < 1) {
    curve.Message = "The first record of the series is record 1.";
    return curve;
  }
  if (n < W) {
    curve.Message = "The data set has " + Int(n) + " records, fewer than the window width " + Int(W) +
                    ": there is nothing to analyse.";
    return curve;
  }
  // Pass k ends at record S - 2 + k + W, which must be a record.
  const long long fits = std::max<long long>(0, n + 2 - S - W);
  const long long asked = RequestedPasses(s);
  const long long passes = std::min(asked, fits);
  if (passes < asked)
    curve.Message = "The windows stop at the last record: " + Int(passes) + " of " + Int(asked) +
                    " windows lie inside the data set.";

  // Weights take part only when there is exactly one per record; an empty list is silently
  // unweighted, and any other length adds a message.
  const bool weighted = !weights.empty() && weights.size() == records.size();
  if (!weights.empty() && !weighted) {
    if (!curve.Message.empty()) curve.Message += " ";
    curve.Message += "The weights (" + Int(static_cast<long long>(weights.size())) + ") do not match the " +
                     Int(n) + " records: the windows are analysed without weights.";
  }
  const std::size_t dim = records.empty() ? 0 : records[0].size();
  // A window never reaches a quality of 1 or more before its last component, so every point would
  // equal the field count; the message says so up front.
  if (dimension && s.Quality >= 1.0 && passes > 0) {
    if (!curve.Message.empty()) curve.Message += " ";
    curve.Message += "A quality of 1 or more is reached only by all components: every window counts all " +
                     Int(static_cast<long long>(dim)) + " fields.";
  }
  const auto count = static_cast<std::size_t>(passes);
  curve.X.resize(count);
  curve.Y.resize(count);
  std::size_t done = 0;
  // Blocks of kWindowsPerBlock windows: the cancel flag is read and progress is reported only
  // between blocks, so a cancel takes effect once the running block has finished.
  while (done < count) {
    if (cancel != nullptr && cancel->load()) {
      curve.Cancelled = true;
      break;
    }
    const std::size_t end = std::min(count, done + kWindowsPerBlock);
    ParallelFor(end - done, [&](std::size_t lo, std::size_t hi) {
      // Window i is global index done + i. Each index is written by exactly one worker into its
      // own slot of X and Y, so the workers share no written data.
      for (std::size_t i = done + lo; i < done + hi; ++i) {
        const std::size_t first = static_cast<std::size_t>(S - 1) + i;
        const std::span<const TArray1D> rows(records.data() + first, static_cast<std::size_t>(W));
        std::span<const double> w;
        if (weighted) w = std::span<const double>(weights.data() + first, static_cast<std::size_t>(W));
        // The seed depends only on the window's index, not on the thread or block that measures
        // it, so the curve is the same for any number of threads.
        const std::uint32_t windowSeed = seed ^ (static_cast<std::uint32_t>(i) * 2654435761u);
        const TArray1D shares =
            dimension ? ExplainedShares(rows, w, static_cast<int>(dim), s.Quality, windowSeed)
                      : ExplainedShares(rows, w, s.Components, 2.0, windowSeed);
        // The point sits W div 2 before the pass's S + W + k. With S = 1, W = 10 and i = 0 that is
        // x = 6, for the window of records 0 .. 9.
        curve.X[i] = static_cast<double>(S + W + static_cast<long long>(i) - W / 2);
        curve.Y[i] = dimension ? ComponentsForShares(shares, s.Quality) : ShareOfComponents(shares, s.Components);
      }
    }, 16);
    done = end;
    // X and Y already have the full length here; only their first done entries are filled, which
    // is what the progress handler is told.
    if (progress) progress(curve, static_cast<int>(done));
  }
  // After a cancel this drops the slots of windows that were never measured; otherwise done equals
  // count and nothing changes.
  curve.X.resize(done);
  curve.Y.resize(done);
  return curve;
}

}  // namespace tessavo
