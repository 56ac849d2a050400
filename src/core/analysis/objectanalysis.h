// The computing half of the "Object analysis" window: the clustering page
// (colour table, the seven methods behind one job that a worker thread can
// run, cluster statistics, the cluster columns and the centroid spheres),
// the values page (one value per record turned into marker sizes), the
// discriminant page (a linear function that separates one mark colour from
// the others) and the regression page (a field as a linear function of data
// fields), with every text the pages show.
//
// Marks are handed back as groups of records that share one colour and one
// size (TMarkGroup), so the window makes one TData::SelectRecords call per
// group; -1 keeps the record's own point-mark colour or size.
//
// Threading: RunClustering may run on a worker thread, on a job that owns
// copies of everything it reads; everything else runs in the user-interface
// thread (per-record work on all cores, results identical to a serial run).
// Errors: refusals throw TessavoError with the reason and change nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/clustering.h"
#include "core/comtypes.h"
#include "core/io/dbtables.h"  // IsNumericFieldType
#include "core/scene/wincolor.h"

namespace tessavo {

class TData;
class TNetGrid;

// ---- which data set a result belongs to ----

// A result of the window is kept with its data set (address and serial) and
// the data set's sizes: a result shown or used for another data set, or for
// this one after its records or fields changed, would be stale.
struct TResultOwner {
  const TData* Data = nullptr;
  std::uint64_t Serial = 0;
  int Records = 0;
  int Fields = 0;

  void Set(const TData* data);
  void Clear() { *this = TResultOwner(); }
  bool Holds(const TData* data) const;
};

// ---- clustering ----

// The items of the method list, in order.
enum TClusterMethod : int {
  cmKMeans = 0,
  cmByColors = 1,
  cmByNodes = 2,
  cmHierarchical = 3,
  cmHierarchicalByCount = 4,
  cmBySelectedObjects = 5,
  cmSeparateSelected = 6,
};

// Whether a method may take long enough to run on a worker thread.
bool ClusteringRunsLong(int method);

// The colour table of n clusters: row i is RainbowColor(i / (n - 1)) (a
// single cluster takes position 0, blue). Empty for n < 1.
TArray1I RainbowClusterColors(int n);
// One colour per node: BivariateColor of the node's first two internal
// coordinates (those of three-dimensional grids too), each scaled onto 0..1
// over all nodes; a coordinate without range gives 0.
TArray1I NodeClusterColors(const TNetGrid& grid);

// Everything a clustering reads. The window fills it from the current data
// set; a worker thread runs it on these copies alone.
struct TClusterJob {
  int Method = cmKMeans;
  int Count = 3;           // k of k-means and of the hierarchical count
  int Metric = 0;          // 0 squared Euclidean, 1 city-block
  double Threshold = 0.3;  // the threshold fraction of "Hierarchical"
  bool Show = false;       // redraw after every merge
  TArray2D Data;           // the normalised records
  TRecordBlock Block;      // k-means: the records in one block (then Data may stay empty)
  TArray1D Weights;        // k-means record weights (empty: none)
  TArray2I Marks;          // by colours: the table's point marks
  TArray1I RecordRows;     // by colours: record -> table row
  const TNetGrid* Grid = nullptr;  // by nodes (main thread only)
  TArray2D Centres;        // given centres of the two partition methods
};

struct TClusterOutcome {
  TArray2I Members;   // one list of records per cluster
  TArray2D Centres;   // one centre per cluster
  TArray2I MergeLinks;
  double Threshold = 0;  // the threshold a hierarchical clustering gives back
  int Count = 0;         // clusters made (the new value of the count box)
};

// Runs the job's method. Control (may be null) reports progress and stops
// a long run (TClusteringStopped); Messages and Redraw as in clustering.h.
TClusterOutcome RunClustering(const TClusterJob& job, ClusterMessages* messages = nullptr,
                              MergeRedraw* redraw = nullptr, TClusterControl* control = nullptr);

// The centres of "By selected objects": the first geometry row of every
// visible additional object of the data set, in list order, converted field
// by field to normalised units.
TArray2D SelectedObjectCentres(const TData& data);
// The centres of "Separate selected in cluster": Centres plus the mean of
// the selected records; when Centres is empty, the mean of the selected
// records and the mean of all others. Throws when no record is selected or
// every record is.
TArray2D SeparateSelectedCentres(const TArray2D& data, const TArray1I& selected, const TArray2D& centres);

// What the colour table and its label show after a clustering.
struct TClusterStatistics {
  TArray1S RowTexts;          // per cluster "n/s", s = fixed(6, 5) of the root of the spread; "" when empty
  std::string DeviationText;  // "Class-class deviation = " + fixed(6, 6)
  int NonEmpty = 0;           // clusters with members
};
TClusterStatistics ClusterStatistics(const TArray2D& data, const TArray2I& members, int metric);
// "3 of 3 clusters have records" (what the window says under the table).
std::string NonEmptyText(int nonEmpty, int count);

// The "Class" column: the 1-based number of the last cluster holding each
// record, right-aligned in two characters; "" for records in no cluster.
TArray1S ClusterNumberColumn(const TArray2I& members, int records);
// The "Dist." column: fixed(10, 5) of the Euclidean distance between the
// record and the centre of the last cluster holding it; "" for records in
// no cluster or in a cluster without a centre.
TArray1S ClusterDistanceColumn(const TArray2D& data, const TArray2I& members, const TArray2D& centres);

// The spheres of "Centroids as objects", one per centre.
struct TSphereSpec {
  std::string Name;
  TArray1D Centre;  // in table units
  double Radius = 0;
  TColor Color = 0;
};
// Radius (n_i - m) 0.1 / v + 0.2, at least 0.05 (m, v: mean and variance of
// the cluster sizes; 0.2 when all sizes are equal).
std::vector<TSphereSpec> CentroidSpheres(const TData& data, const TArray2I& members, const TArray2D& centres,
                                         const TArray1I& colors);

// ---- marks ----

struct TMarkGroup {
  std::int32_t Color = -1;
  std::int32_t Size = -1;
  TArray1I Records;
};
// Applies the groups to the data set's selection in mode "add".
void ApplyMarks(TData& data, const std::vector<TMarkGroup>& groups);
// One group per cluster i with colour colors[i] and size -1 (clusters
// without a colour row are skipped).
std::vector<TMarkGroup> ClusterMarks(const TArray2I& members, const TArray1I& colors);

// ---- values analysis ----

enum TValueKind : int {
  vkNodeDistance = 0,        // "Distance from node"
  vkProjectionDistance = 1,  // "Distance from proj."
  vkInstability = 2,         // "Projection unstability"
  vkField = 3,               // "Field value"
  vkWeight = 4,              // "Weight"
};

// One value per record. The distance kinds need a grid of the data set's
// dimension (else TessavoError); "Field value" reads table column Column of
// the record's row (an empty cell is missing, another text that is no
// number throws naming the row); "Weight" gives the data set's weights, 0
// without them.
TArray1D RecordValuesOf(const TData& data, int kind, const TNetGrid* grid, int column);

// The minimum, maximum and mean (over present values) and the linear size
// map a v + b onto minSize..maxSize.
struct TValueScale {
  double Min = 0, Max = 0, Mean = 0;
  double A = 0, B = 0;
};
TValueScale ValueScale(const TArray1D& values, double minSize, double maxSize);
// Sizes RoundHalfEven(a v + b) per record, colour -1; missing values stay
// unmarked.
std::vector<TMarkGroup> ValueMarks(const TArray1D& values, const TValueScale& scale);
// "MSE", "MSPE", "ProjUnst", or an empty name for the field and weight kinds.
std::string ValueColumnName(int kind);
// fixed(6, 4) per record, "" for a missing value.
TArray1S ValueColumn(const TArray1D& values);

// ---- linear functions (discriminant and regression) ----

// "name (fixed(8, 6))", the text of a check-list item with its coefficient.
std::string FunctionItemText(const std::string& name, double value);
// The two spreadsheet cells of an item: the text before the first "(" and
// the text between it and the first ")" after it; both empty without them.
std::pair<std::string, std::string> SplitFunctionItem(const std::string& item);

// bias + sum of coefs[j + 1] x[j] over the fields whose coefficient is not
// 0; missing when such a field is missing.
double LinearScore(const TArray1D& coefs, const TArray1D& x);
// fixed(8, 6) of LinearScore per record, "" when missing.
TArray1S ScoreColumn(const TData& data, const TArray1D& coefs);

// ---- discriminant ----

struct TDiscriminant {
  TArray1D Coefs;    // bias, then one weight per data field (0 for fields not chosen)
  TArray1D Weights;  // as learned: bias, then one per chosen field
  int TP = 0, TN = 0, FP = 0, FN = 0;
  int Used = 0;      // records trained on (complete in the chosen fields)
};
// The number of records with a value in every chosen field (the records the
// discriminant and the regression learn from); refuses as TrainDiscriminant.
int CompleteRecordCount(const TData& data, const TArray1I& fields);
// The window's note on the records a rule was learned without: "" when every
// record was used, else "N of M records left out: they have no value in a
// chosen field."
std::string LeftOutText(int records, int used);
// Learns the function separating the records with target 1 from the others
// on the chosen fields (TrainLinearRule). Records with a missing value in a
// chosen field are left out. Refuses no field, a field index outside the
// data, a class without records, fewer than one iteration and data on which
// no rule can be learned (every count 0), so that a score is never shown for
// a rule that was not trained.
TDiscriminant TrainDiscriminant(const TData& data, const TArray1I& targets, const TArray1I& fields, int iterations,
                                double step);
// The three labels after training (errors per true class).
std::array<std::string, 3> DiscriminantTrainTexts(int tp, int tn, int fp, int fn);
// Counts of the stored function on the records: s > 0 and t = 1 TP, s > 0 and
// t = 0 FP, s <= 0 and t = 0 TN, else FN (records with a missing score left
// out).
void TestDiscriminant(const TData& data, const TArray1D& coefs, const TArray1I& targets, int& tp, int& tn,
                      int& fp, int& fn);
// The three labels after a test (errors per side of the function).
std::array<std::string, 3> DiscriminantTestTexts(int tp, int tn, int fp, int fn);
// The marks: s > 0 the class colour, else black; records answered rightly
// keep their size, the others grow by RoundHalfEven(10 |s|).
std::vector<TMarkGroup> DiscriminantMarks(const TData& data, const TArray1D& coefs, const TArray1I& targets,
                                          TColor classColor);

// ---- regression ----

// The number in table column Column of each record's row; a cell that is
// empty or no number throws naming the row.
TArray1D RegressionTargets(const TData& data, int column);
// LinearRegression of the targets on the chosen fields (tolerance 1e-5),
// as intercept first and one coefficient per data field. Records with a
// missing value in a chosen field are left out. Refuses no field, fewer
// records than coefficients, a constant argument and an argument that is a
// linear combination of the others (naming the field), and a solve that
// does not reach the tolerance or gives a value that is not finite.
TArray1D FitRegression(const TData& data, const TArray1D& targets, const TArray1I& fields,
                       const TArray1S& names);
// |t_r - f(x_r)| per record; missing where the score is.
TArray1D RegressionErrors(const TData& data, const TArray1D& coefs, const TArray1D& targets);
// The sample standard deviation (divisor n - 1) / 5; 0 for fewer than two.
double DefaultQuality(const TArray1D& targets);
// Max - min of the targets.
double TargetRange(const TArray1D& targets);
struct TRegressionQuality {
  std::string RangeText;  // fixed(4, 2) of quality / R 100 + " % from ampl."
  std::string ErrorText;  // "number of errors = " + count + " (" + fixed(6, 4) + " %)"
  int Errors = 0;
};
TRegressionQuality RegressionQuality(const TArray1D& errors, double quality, double range);
// Errors above quality grow by RoundHalfEven(50 e / R); the others keep their
// size; colour -1; missing errors stay unmarked.
std::vector<TMarkGroup> RegressionMarks(const TData& data, const TArray1D& errors, double quality, double range);


}  // namespace tessavo
