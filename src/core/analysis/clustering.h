// Clusterings of the records of a data set: k-means, clusters by class (the
// fill colour of each record's point mark), clusters by map node, assignment
// to given centres, and single-linkage agglomerative clustering stopped by a
// distance threshold or by a number of clusters. Also the class palette
// (ClassList) that the histograms and several tool windows number classes by.
//
// Result layout shared by every clustering: Members holds one list of record
// indices per cluster (ascending, or in joining order for the hierarchical
// clusterings) and Centres one centre vector per cluster, row i for list i.
// Distances go through Distance (vectors.h) with the metric selector 0
// squared Euclidean, 1 city-block; missing components are skipped by the
// distances (which run over the components present in both vectors), and a
// centre's component is the mean of the members' present values, missing
// only when no member has one.
//
// The routines work on plain arrays: Data is the data set's normalised
// matrix [record][field]; the class routines take the table's point marks
// [row][TPointMark::kSize] and the data set's record-to-row map. Arguments
// that a routine does not use are kept so that all clusterings share one
// argument shape.
//
// Threading: call from the user-interface thread; the per-record work of
// k-means, of the partitions and of the distance matrix runs on all cores
// with results identical to a serial run. Nothing throws, except that the
// hierarchical clusterings throw TessavoError when their distance matrix
// would take more than half the physical memory; degenerate cases are
// patched (an empty cluster is re-seeded at random, a record with no centre
// stays in no list). The random draws come from the shared generator
// (random.h), which is never re-seeded here.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/comtypes.h"

namespace tessavo {

class TNetGrid;

// The one message of the numerical routines.
inline constexpr const char* kMaxIterationsMessage = "Maximal number of iterations exceeded.";
// KMeans gives up after this many passes.
inline constexpr int kKMeansMaxPasses = 1000;

// Where KMeans reports that it gave up. The GUI shows a message box with an
// OK button and returns when the user has closed it; tests record the text.
class ClusterMessages {
public:
  virtual ~ClusterMessages() = default;
  virtual void ShowMessage(const std::string& text) = 0;
};

// Called by the hierarchical clusterings after every merge when they are
// asked to redraw. The GUI rebuilds the current map's data-point layer, which
// draws Links (the merge links recorded so far), and renders the view,
// synchronously. Pass none when there is no current map.
class MergeRedraw {
public:
  virtual ~MergeRedraw() = default;
  virtual void Redraw(const TArray2I& Links) = 0;
};

// Progress and stop request of a clustering that runs off the user-interface
// thread. The clustering writes Done (a fraction 0..1: records joined to the
// spanning tree, merges made, or k-means passes out of the cap) and reads
// Stop between its steps; when Stop is set it throws TClusteringStopped and
// its outputs must not be used.
struct TClusterControl {
  std::atomic<bool> Stop{false};
  std::atomic<double> Done{0.0};
};

class TClusteringStopped : public TessavoError {
public:
  TClusteringStopped() : TessavoError("The clustering was cancelled.") {}
};

// Records one after another in one block, as k-means on a worker takes its
// own copy of them: record r is Data()[r * Fields .. (r + 1) * Fields). The
// block is shared by copies of it and never changed after CopyFrom.
struct TRecordBlock {
  std::size_t Records = 0, Fields = 0;
  const double* Data() const { return values_.get(); }
  // Copies data when all its rows have one length and there is at least one
  // value; else leaves the block empty and returns false.
  bool CopyFrom(const TArray2D& data);

private:
  std::shared_ptr<double[]> values_;
};

// ---- classes ----

// The distinct fill colours of the given table rows' point marks in order of
// first appearance: the position of a colour is its class number. The first
// form walks all rows of Marks, the second the rows behind the records
// (RecordRows[r] is the table row of record r). Rows without a mark are
// skipped.
TArray1I ClassList(const TArray2I& Marks);
TArray1I ClassList(const TArray2I& Marks, const TArray1I& RecordRows);

// ---- building blocks ----

// Index of the centre nearest to P (the first of equally near ones) and that
// centre itself. With no centre Index is -1 and Centre nullptr. A centre at
// an infinite or undefined distance is taken only when no centre is nearer.
void NearestCentre(const TArray2D& Centres, const TArray1D& P, int& Index, int Metric, const TArray1D*& Centre);

// One member list per centre: every record goes to its NearestCentre, lists
// in record order.
void Partition(const TArray2D& Data, const TArray2D& Centres, TArray2I& Members, int Metric);

// Centre = mean of the records listed in Members (indices outside Data are
// ignored); a component missing in any member is missing. Empty for no
// member. The centres of the clusterings are ClusterCentre; this mean is
// the one "Separate selected in cluster" takes.
void MeanOfMembers(const TArray2D& Data, const TArray1I& Members, TArray1D& Centre);

// The centre of a cluster: component by component the mean of the present
// values of the records listed in Members (indices outside Data are
// ignored), missing where no member has a value. Without gaps it is the
// plain mean, summed in member order. Empty for no member.
void ClusterCentre(const TArray2D& Data, const TArray1I& Members, TArray1D& Centre);

// Mean Distance of the members to their ClusterCentre; 0 for an empty list.
double ClusterSpread(const TArray2D& Data, const TArray1I& Members, int Metric);

// ---- the clusterings ----

// K clusters by Lloyd's iteration from K centres drawn uniformly from the
// bounding box of the data (missing components are left out of the box).
// Weights with one entry per record make the centres weighted means (per
// component over the members that have it and a weight), and an empty
// cluster (or one of zero total weight) gets a random point of the box;
// without such weights a cluster gets its ClusterCentre, or a random unit
// vector when it is empty. Shift = mean centre movement (Distance / K over the
// clusters that have members) of the last pass. The passes stop when Shift <
// NumericAccuracy, or after kKMeansMaxPasses + 1 passes, when Messages (if
// any) shows kMaxIterationsMessage and the state reached is kept. Members
// are those of the last partition and Centres the means computed from it.
// Returns the number of passes made.
int KMeans(const TArray2D& Data, int K, TArray2I& Members, double& Shift, TArray2D& Centres,
           const TArray1D& Weights, int Metric, ClusterMessages* Messages = nullptr,
           TClusterControl* Control = nullptr);

// The passes of KMeans from the given starting centres (K = their count; Lo
// and Hi are the box that re-seeds an empty weighted cluster).
int KMeansPasses(const TArray2D& Data, TArray2I& Members, double& Shift, TArray2D& Centres,
                 const TArray1D& Weights, int Metric, const TArray1D& Lo, const TArray1D& Hi,
                 ClusterMessages* Messages = nullptr, TClusterControl* Control = nullptr);

// The same on the records of a block: the results equal those on the matrix
// it was copied from, bit for bit.
int KMeansOfBlock(const TRecordBlock& Data, int K, TArray2I& Members, double& Shift, TArray2D& Centres,
           const TArray1D& Weights, int Metric, ClusterMessages* Messages = nullptr,
           TClusterControl* Control = nullptr);
int KMeansPassesOfBlock(const TRecordBlock& Data, TArray2I& Members, double& Shift, TArray2D& Centres,
                 const TArray1D& Weights, int Metric, const TArray1D& Lo, const TArray1D& Hi,
                 ClusterMessages* Messages = nullptr, TClusterControl* Control = nullptr);

// One cluster per class of ClassList(Marks, RecordRows), in list order:
// the records of that class in record order and their mean. A record whose
// row has no mark is in no cluster.
void ClassClusters(const TArray2D& Data, int K, TArray2I& Members, double& Value, TArray2D& Centres,
                   const TArray2I& Marks, const TArray1I& RecordRows);

// One cluster per node of Grid: each record goes to its NearestNode. The
// centre is the mean of the members, or the node vector for a node without
// members. The grid comes after the shared arguments, like every
// routine-specific argument.
void NodeClusters(const TArray2D& Data, int K, TArray2I& Members, double& Value, TArray2D& Centres,
                  const TNetGrid& Grid);

// One member list per given centre by SqrDistance (the first of equally near
// centres); with no centre every record stays unassigned.
void PartitionEuclidean(const TArray2D& Data, int K, TArray2I& Members, double& Value, const TArray2D& Centres);

// Single-linkage agglomerative clustering. Each step merges the two clusters
// with the smallest link distance (the smallest Distance between their
// members); of equal distances the first pair (i, j), j < i, in row order
// wins, cluster j is appended to cluster i and MergeLinks gets the closest
// record pair (a of i, b of j; the first in member order). With Redraw and a
// Redrawer the view is redrawn after recording each link.
//
// By threshold: Threshold comes in as a fraction of the largest distance
// between two records and goes out as the absolute threshold; clusters are
// merged while the smallest link distance is below it. NumClusters gets the
// number of clusters.
void HierarchicalClusteringByThreshold(const TArray2D& Data, int& NumClusters, TArray2I& Members, double& Threshold,
                                       TArray2D& Centres, TArray2I& MergeLinks, bool Redraw, int Metric,
                                       MergeRedraw* Redrawer = nullptr, TClusterControl* Control = nullptr);

// By count: merges until Count clusters remain, always at least once when
// there are two records. Threshold goes out as the link distance of the last
// merge divided by the largest record distance: the fraction at which the
// threshold variant would have stopped there (0 when there was no merge or
// all records are equal).
void HierarchicalClusteringByCount(const TArray2D& Data, int Count, TArray2I& Members, double& Threshold,
                                   TArray2D& Centres, TArray2I& MergeLinks, bool Redraw, int Metric,
                                   MergeRedraw* Redrawer = nullptr, TClusterControl* Control = nullptr);

}  // namespace tessavo
