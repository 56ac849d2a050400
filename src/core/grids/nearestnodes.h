// The nearest node of many records: the one search behind the elastic-map
// fit, the projection of records onto a map, node clusters and node hit
// counts.
//
// The rule: the nearest node of a record is the node with the smallest sum of
// (x_c - y_c)² over the coordinates c the record has (and that lie below the
// node dimension), the first of equally near nodes. Each sum is taken in
// coordinate order, so the result equals, bit for bit, that of a plain serial
// loop over nodes and coordinates. Node components are expected to be
// present; a node with a missing one takes part through not-a-number sums,
// which never win (callers that must skip such components, as the one-record
// routines of projecting.h do, look at TNodeColumns::Complete first).
//
// A complete record walks the tree of boxes of TNodeColumns, nearer half
// first, and sums in full only the nodes whose lower bound is within reach
// of the least sum found so far (with a slack far above the bound's
// rounding, so that no node as near is ever ruled out). Records with gaps,
// non-finite or huge values sum every node. Where the bound rules out little (nodes
// scattered in many fields), many records at once (NearestColumns,
// AssignToNodes) take a second way to the same answers: the products of a
// few records with every node, summed side by side as one small matrix
// product, give each distance up to a rounding whose bound is known; only the
// nodes within twice that bound of the smallest get their plain sum taken,
// and the smallest of those plain sums wins. The products only decide which
// sums are taken.
//
// Threading: a TNodeColumns is built once and only read afterwards, so any
// number of threads may search it at once, each with its own scratch space.
// AssignToNodes spreads the records over all cores itself. Nothing throws.
#pragma once

#include <cstddef>
#include <vector>

#include "core/comtypes.h"

namespace tessavo {

// The corners of a box of node positions in the bound's terms (tail, then
// the heads) and its place in the tree of boxes: two halves, or one block of
// nodes. A tree over b blocks takes 2b - 1 boxes, a box's first half follows
// it and its second half follows the first half's boxes.
inline constexpr int kNodeBoxDims = 4;  // the tail and up to three heads
struct TNodeBox {
  double Low[kNodeBoxDims] = {};
  double High[kNodeBoxDims] = {};
  int Child[2] = {-1, -1};  // the boxes of the two halves (none in a leaf)
  int Block = -1;           // a leaf's block of nodes, -1 in the others
};

// Node vectors prepared for the nearest-node search: laid out in blocks of
// coordinates (Values), and their positions in a few directions along which
// the nodes spread most (the head) with the length of the rest (the tail).
// The head and tail of a record give a cheap lower bound of its squared
// distance to every node, so that only the few nodes the bound cannot rule
// out get their distance summed in full. The bound only decides which sums
// are taken; the sums themselves are the plain ones.
//
// Where the bound is kept, the nodes are laid out in another order than
// their own: halved again and again along the widest side of their box of
// tails and heads, so that the 16 nodes of a block lie close together, and
// the boxes of the halves make a tree that rules out whole parts of the map
// at once. Order and Position translate; equally near nodes still go to the
// first by the nodes' own order.
struct TNodeColumns {
  std::vector<double> Values;  // [block][coordinate][node in block]
  std::vector<int> Order;      // [place in the layout] the node kept there
  std::vector<int> Position;   // [node] its place in the layout
  int Nodes = 0;
  int Dimension = 0;     // the length of the first node; longer nodes are cut
  int Stride = 0;        // the node count rounded up to whole blocks
  bool Complete = true;  // every node has Dimension finite components

  // Head length k; 0 where no bound is kept: nodes with gaps, non-finite,
  // near overflow (NodeScale at 1e300 or above) or all equal.
  int Directions = 0;
  std::vector<double> Basis;     // [k][Dimension] orthonormal directions
  std::vector<double> Centre;    // [Dimension] mean of the nodes
  // The tail then the k heads of the nodes, zeros for the missing heads and
  // an infinite tail for the padding: [block][kNodeBoxDims][node in block].
  std::vector<double> Sketch;
  double NodeScale = 0;          // largest squared length of a node or the centre
  std::vector<TNodeBox> Boxes;   // the tree of boxes, its root first

  // The nodes less the centre, laid out as Values, with their squared
  // lengths (padding nodes infinitely long) for the search by products.
  std::vector<double> Centred;   // [block][coordinate][node in block]
  std::vector<double> Lengths;   // [Stride]
  double LongestLength = 0;      // the largest of Lengths over the nodes
  bool Products = false;         // the nodes allow the search by products

  explicit TNodeColumns(const TArray2D& nodes);
};

// Work space of one thread for NearestColumn and NearestColumns, sized for
// one TNodeColumns. It also remembers, from one range of records to the
// next, whether the bound has lately been of use: where its searches cost
// more than the products with every node, the products take over for a
// while, longer each time the bound fails again.
struct TNearestScratch {
  std::vector<double> Acc, Diff;
  std::vector<int> Present;
  // The search by products: a few records less the centre, their products
  // with the nodes and the nodes any of them may be nearest to.
  std::vector<double> Tile, TileProducts;
  std::vector<int> Found;
  int BoundsOff = 0;    // tiles still to search by products alone
  int BoundsRetry = 0;  // tiles to leave the bound off after it fails again
  explicit TNearestScratch(const TNodeColumns& nodes);
};

// Sums at or above this never win: a record whose every sum is this large (or
// not a number) has no nearest node by the rule.
inline constexpr double kNoNearestNode = 1e100;

// The nearest node of record x (any length: coordinates beyond the node
// dimension are ignored, absent ones count as missing) and its sum in
// sqrDist. When no sum is below kNoNearestNode the answer is node 0 with its
// own sum; with no nodes at all it is -1 with sqrDist 0.
int NearestColumn(const TNodeColumns& nodes, const TArray1D& x, TNearestScratch& scratch, double& sqrDist);

// NearestColumn for records begin..end-1 of data, in the calling thread:
// nearest[r] and sqrDist[r] for each such r (the arrays are indexed by record,
// not from begin).
void NearestColumns(const TNodeColumns& nodes, const TArray2D& data, std::size_t begin, std::size_t end,
                    TNearestScratch& scratch, int* nearest, double* sqrDist);

// NearestColumn for every record of data, on all cores (blocks of records
// taken by the threads as they come free, one scratch space per thread):
// nearest[r] and sqrDist[r] get one entry per record (node 0 and 0 when there
// are no nodes).
void AssignToNodes(const TNodeColumns& nodes, const TArray2D& data, TArray1I& nearest, TArray1D& sqrDist);

namespace detail {
// Whether the products may use fused multiply-adds where the processor has
// them (the default); tests turn them off to check the other kernel too.
void AllowFusedProducts(bool allowed);
}  // namespace detail

}  // namespace tessavo
