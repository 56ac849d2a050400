// The records of a data set as a time series: a window of W consecutive
// records slides along them one record at a time, and each position gives
// one point of a curve, either the effective dimension of the window (the
// number of principal components that explain a given share of its
// variance) or the share explained by a given number of first components.
//
// With S = From (records counted from 1), F = To and W = Width, pass k
// (k = 0, 1, ... while S + W + k < F) analyses the records S - 1 + k ..
// S - 2 + k + W (counted from 0) and plots its value at x = S + W + k -
// (W div 2). Passes stop before a window would reach past the last record.
//
// Threading: the windows are measured on all cores (ExplainedShares, pca.h);
// the result does not depend on the number of threads. The caller may run
// the analysis on a thread of its own: progress is reported from that thread
// and cancel is read between blocks of windows. The records are only read.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "core/comtypes.h"

namespace tessavo {

enum class TSeriesMeasure {
  EffectiveDimension,  // "Effective dimension": components for "Quality"
  ExplainedShare,      // "Part of ": the share of the first components
};

struct TSeriesSettings {
  int From = 1;    // S, the first record of the first window, from 1
  int To = 0;      // F
  int Width = 0;   // W, records per window
  TSeriesMeasure Measure = TSeriesMeasure::EffectiveDimension;
  double Quality = 0.8;  // share the effective dimension explains
  int Components = 1;    // number of first components of the explained share
};

// The chart titles of the two measures.
inline constexpr const char* kEffectiveDimensionTitle = "Effective dimension of window";
inline constexpr const char* kExplainedShareTitle = "Part of pric.comp.";

struct TSeriesCurve {
  TArray1D X, Y;        // one point per pass, in pass order
  std::string Title;    // the measure's chart title
  std::string Message;  // why fewer windows were measured than asked, or
                        // why the weights were left out; empty when neither
  bool Cancelled = false;
};

// Passes the settings ask for, before the records bound them.
int RequestedPasses(const TSeriesSettings& settings);

// Called with the points computed so far (the first Done of the curve)
// after each block of windows.
using TSeriesProgress = std::function<void(const TSeriesCurve& curve, int done)>;

// The curve of the records (rows of equal length; missing values allowed)
// with one weight per record, or none. Weights of another length are left
// out, with a message. Settings that put a window outside the records
// measure only the windows inside (a message says so); fewer records than
// the window width, a width below 1 or a first record below 1 give no point
// and a message. seed makes the iteration of windows with gaps repeatable.
TSeriesCurve AnalyzeTimeSeries(const TArray2D& records, const TArray1D& weights, const TSeriesSettings& settings,
                               std::uint32_t seed = 0, const std::atomic<bool>* cancel = nullptr,
                               const TSeriesProgress& progress = {});

}  // namespace tessavo
