// Principal components of data with gaps and per-record weights.
//
// One straight line at a time is fitted by alternating least squares (each
// record's position along the line, then the line itself); the fitted line is
// removed from working residuals and the next one is fitted. Missing values
// (IsMissing) take no part in the sums. Weights are used only when they hold
// exactly one entry per record and their total is not zero; otherwise every
// record has weight 1.
//
// Threading: the routines run in the calling thread and spread their
// per-record and per-field loops over all cores with ParallelFor; every sum
// keeps its order, so results do not depend on the number of threads. The
// interactive count prompt is driven from the calling thread only, so an
// interactive run must be started from the user-interface thread.
#pragma once

#include <cstdint>
#include <span>

#include <string>

#include "core/comtypes.h"

namespace tessavo {

// The user's side of an interactive principal-component run (Count -1): a
// small window that asks how many components to compute and then shows the
// progress while they are computed. The GUI implements it; tests fake it.
class ComponentPrompt {
public:
  virtual ~ComponentPrompt() = default;

  // Shows the prompt modally and waits: the count box runs from 1 to
  // fieldCount, the field count is shown as text and the progress is 0.
  // Returns true when the user confirmed the count ("Calculate"), false when
  // the window was closed any other way; false abandons the run.
  virtual bool AskCount(int fieldCount) = 0;
  // Shows the prompt again without waiting (and repaints it) while the
  // components are computed.
  virtual void ShowRunning() = 0;
  // Sets the progress bar, 0..100.
  virtual void SetProgress(int percent) = 0;
  // The count currently in the count box. Read afresh before every
  // component, so the user may change it while the run goes on.
  virtual int CurrentLimit() = 0;
  // Lets the user interface handle its pending events (keeps the window
  // responsive between components). Called before every component of an
  // interactive run. The caller's data must outlive the run, so an
  // implementation should not let the user close or change it meanwhile.
  virtual void ProcessEvents() = 0;
  // Hides the prompt at the end of the run.
  virtual void Hide() = 0;
  // The count the user asked for, read once the run has ended: the count in
  // the box, or more when the user typed a count above the fields that the
  // box then brought down to them (a caller says what was used).
  virtual int AskedCount() { return CurrentLimit(); }
};

// The prompt that PrincipalComponents uses when it is called with Count -1
// and no prompt of its own. The main window installs its dialog at start-up
// (nullptr removes it). Without any prompt a Count -1 run counts as abandoned.
void SetComponentPrompt(ComponentPrompt* prompt);
ComponentPrompt* GetComponentPrompt();

// What a run that was asked for more components than the data has says:
// "" when asked is at most fields, else "A components asked for; the data
// set has F fields, so F were computed."
std::string ComponentCountNote(int asked, int fields);
// What the prompt says when a count left from a wider data set is brought
// down to the fields of this one: "" when it fits, else "The count A is
// more than the F fields of this data set: F are asked for."
std::string ComponentLimitNote(int count, int fields);

// What PrincipalComponents returns (and the Count that asks the user) when
// the prompt was closed without "Calculate": Components stay all zero, Mean
// is still computed. Callers that need components stop on it.
inline constexpr int kAskComponentCount = -1;
inline constexpr int kComponentsAbandoned = -1;

// One alternating least-squares step on the line a + t b: every record's
// position t, then b and a refitted (weighted) from the positions. When all
// positions are equal the line cannot be refitted and b, a stay as they were.
void ComponentStep(const TArray2D& data, TArray1D& b, TArray1D& a, const TArray1D& weights);

// Iterates ComponentStep from the given b and a until the relative changes of
// b and a add up to NumericAccuracy or less (at most 101 steps). b comes back
// with unit length and a non-negative first entry; a is the fitted offset.
void FirstComponent(const TArray2D& data, TArray1D& b, TArray1D& a, const TArray1D& weights);

// Fills components (N rows of N: the first count rows are fitted components,
// the others unit axis vectors) and mean (weighted mean; a field missing in
// any record has a missing mean). count is reduced to N; kAskComponentCount
// asks the user through prompt (or the installed prompt when prompt is
// nullptr). Returns the number of components asked for: count, the confirmed
// count of the prompt, or kComponentsAbandoned. data is not changed.
int PrincipalComponents(const TArray2D& data, TArray2D& components, TArray1D& mean, int count,
                        const TArray1D& weights, ComponentPrompt* prompt = nullptr);

// Coordinates of every point on components rows i1, i2, i3: one row of three
// per point. Plain (what every caller asks for): each coordinate is the
// projection on its component counted over the fields the point has;
// otherwise the three are solved together (Cramer's rule) unless their Gram
// matrix is nearly singular. A point without any present field, or a
// component row that does not exist, gives missing coordinates.
void ComponentCoordinates(const TArray2D& points, TArray2D& coords, const TArray1D& mean,
                          const TArray2D& components, int i1, int i2, int i3, bool plain);
// The plain projections of one point on components i1, i2, i3.
void PointComponentCoordinates(const TArray1D& point, const TArray1D& mean, const TArray2D& components,
                               int i1, int i2, int i3, TArray1D& coords);

// Fits components one after another until the explained share of the variance
// reaches threshold (none when threshold <= 0; at most the dimension) and
// returns their number. The row entries of rows are replaced by residuals.
int ComponentsForVariance(TArray2D& rows, const TArray1D& weights, double threshold);
// The explained share of the variance of k components (k is limited to
// 0..dimension). The row entries of rows are replaced by residuals.
double ExplainedVariance(TArray2D& rows, int k, const TArray1D& weights);

// The explained shares that ComponentsForVariance and ExplainedVariance add
// up, component after component, for one block of records (a window of a
// series): shares[k] is the share of the first k + 1 components. rows and
// weights are only read and the shared generator is not drawn from, so
// blocks may be measured on several threads at once. Complete rows take the
// exact components (the eigenvectors of their weighted covariance, each
// explaining its unweighted variance); rows with gaps run the method's
// iteration from starts drawn by a generator of their own seeded by seed.
// At most maxCount components (limited to the dimension); the list ends
// early once a share reaches stopShare. Empty when the rows have nothing to
// explain (no rows, no fields, all rows alike).
TArray1D ExplainedShares(std::span<const TArray1D> rows, std::span<const double> weights, int maxCount,
                         double stopShare, std::uint32_t seed);
// What ComponentsForVariance answers for shares of all the components at
// that threshold (none when threshold <= 0; all of them when no share
// reaches it), and what ExplainedVariance answers for k components.
int ComponentsForShares(const TArray1D& shares, double threshold);
double ShareOfComponents(const TArray1D& shares, int k);

}  // namespace tessavo
