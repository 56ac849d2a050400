// Initialisation of an elastic map: grid, work arrays, basis, node placement
// and noise.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/grids/grids.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/pca.h"
#include "core/numerics/random.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

// The constants of the placement formulas.
constexpr double kPi = 3.1415926;
constexpr double kTwoPi = 6.2831852;
constexpr double kTubeRadius = 0.2;

// What a map costs per node at most while it is fitted, besides 8 bytes per
// node and data coordinate in each of a few copies of the nodes: the node
// rows, internal coordinates, edges, ribs and simplices, the sparse elastic
// and system matrices and their builders, the taxons and solve arrays.
constexpr double kBytesPerNode = 1536;
constexpr double kBytesPerNodeCoordinate = 48;

// Bytes the process can still take: the system's available memory, narrowed
// by a control-group limit; 0 when neither can be read.
double FreeMemoryBytes() {
  double free = 0;
  {
    std::ifstream in("/proc/meminfo");
    std::string key, unit;
    double kb = 0;
    while (in >> key >> kb) {
      std::getline(in, unit);
      if (key == "MemAvailable:") {
        free = kb * 1024.0;
        break;
      }
    }
  }
  auto readNumber = [](const char* path, double& v) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text)) return false;
    const char* b = text.data();
    const auto [end, ec] = std::from_chars(b, b + text.size(), v);
    return ec == std::errc() && end == b + text.size();
  };
  double limit = 0, used = 0;
  if (readNumber("/sys/fs/cgroup/memory.max", limit) && readNumber("/sys/fs/cgroup/memory.current", used)) {
    const double left = std::max(0.0, limit - used);
    free = free > 0 ? std::min(free, left) : left;
  }
  return free;
}

// Refuses a grid of nodes x dimension before anything is allocated for it
// when memory cannot hold its fit.
void CheckGridFitsInMemory(std::int64_t nodes, int dimension) {
  const double need = static_cast<double>(nodes) * (kBytesPerNode + kBytesPerNodeCoordinate * std::max(dimension, 1));
  const double free = FreeMemoryBytes();
  if (free > 0 && need > free)
    throw TessavoError("A map grid of " + std::to_string(nodes) + " nodes needs about " +
                       std::to_string(static_cast<long long>(need / 1048576.0)) + " MB of memory; only " +
                       std::to_string(static_cast<long long>(free / 1048576.0)) + " MB are free.");
}

// Smallest norm of the orthogonalised second basis vector that is kept; a
// smaller one comes from a nearly parallel draw and is drawn again.
constexpr double kMinBasisNorm = 1e-6;
constexpr int kBasisDraws = 1000;

// Row k of the components as a vector of dim entries; zeros where the
// components have no such row or column.
TArray1D ComponentRow(const TArray2D& components, std::size_t k, std::size_t dim) {
  TArray1D row(dim, 0.0);
  if (k < components.size())
    for (std::size_t c = 0; c < dim && c < components[k].size(); ++c) row[c] = components[k][c];
  return row;
}

// node := m + f1·b1 + f2·b2 + f3·b3, coordinate by coordinate.
void Place(TArray1D& node, const TArray1D& m, double f1, const TArray1D& b1, double f2, const TArray1D& b2,
           double f3, const TArray1D& b3) {
  for (std::size_t c = 0; c < node.size(); ++c) node[c] = m[c] + f1 * b1[c] + f2 * b2[c] + f3 * b3[c];
}

// Means of the present values of every field (0 for a field without any),
// each summed in record order. One pass over the records: the rows are
// separate blocks of memory, so walking them once beats a pass per field.
TArray1D PresentMeans(const TArray2D& values, std::size_t dim) {
  TArray1D sum(dim, 0.0);
  std::vector<std::size_t> count(dim, 0);
  for (const TArray1D& row : values) {
    const std::size_t n = std::min(dim, row.size());
    for (std::size_t c = 0; c < n; ++c)
      if (!IsMissing(row[c])) {
        sum[c] += row[c];
        ++count[c];
      }
  }
  for (std::size_t c = 0; c < dim; ++c) sum[c] = count[c] > 0 ? sum[c] / static_cast<double>(count[c]) : 0.0;
  return sum;
}

int DefaultComponents(const TArray2D& data, const TArray1D& weights, int count, TArray2D& components,
                      TArray1D& mean) {
  return PrincipalComponents(data, components, mean, count, weights);
}

}  // namespace

bool OrthogonalDirection(const TArray1D& u, const TArray1D& v, TArray1D& w) {
  const double k = SqrNorm(u) / VecDot(u, v);
  TArray1D r(u.size(), 0.0);
  for (std::size_t c = 0; c < u.size(); ++c) r[c] = u[c] - v[c] * k;
  const double norm = std::sqrt(SqrNorm(r));
  if (!std::isfinite(norm) || norm <= kMinBasisNorm) return false;
  for (double& x : r) x /= norm;
  w = std::move(r);
  return true;
}

void TMap::AllocateWorkArrays() {
  if (!Grid) return;
  const int n = Grid->NodeCount();
  const auto N = static_cast<std::size_t>(n);
  NodeCount = n;
  if (n > 0) Grid->Dimension = static_cast<std::int32_t>(Grid->Nodes[0].size());
  TaxonSizes.assign(N, 0);
  Taxons.assign(N, TArray1I{});
  SystemMatrix = TSparseMatrix(n);
  RHS.assign(N, 0.0);
  Solution.assign(N, 0.0);
}

void TMap::PrepareBasis() {
  if (!Data) return;
  const int dim = Data->Dimension < 0 ? 0 : Data->Dimension;
  const auto D = static_cast<std::size_t>(dim);
  Randomize();
  TArray1D u, v, w(D, 0.0);
  RandomUnitVector(dim, u);
  bool made = dim < 2;  // one dimension has no second direction
  for (int draw = 0; !made && draw < kBasisDraws; ++draw) {
    RandomUnitVector(dim, v);
    made = OrthogonalDirection(u, v, w);
  }
  if (!made) {
    // Every draw was parallel to u: take the axis along which u is
    // shortest and remove u from it.
    std::size_t axis = 0;
    for (std::size_t c = 1; c < D; ++c)
      if (std::fabs(u[c]) < std::fabs(u[axis])) axis = c;
    for (std::size_t c = 0; c < D; ++c) w[c] = (c == axis ? 1.0 : 0.0) - u[axis] * u[c];
    const double norm = std::sqrt(SqrNorm(w));
    for (double& x : w) x /= norm;
  }
  Basis1 = u;
  Basis2 = w;
  Mean = PresentMeans(Data->Values, D);
  MeanCopy = Mean;
}

void TMap::BuildElasticMatrices() {
  if (Grid) Grid->BuildElasticMatrices();
}

bool TMap::Init(int NumComps, const TComponentSource& source) {
  // Everything that can fail is checked or built aside first, so that a
  // refused or cancelled initialisation leaves the map as it was.
  if (!Data) throw TessavoError("The map belongs to no data set.");
  // A clear stop flag, or a worker that has not yet ended its last iteration
  // after a Stop, means the nodes and matrices that would be replaced here
  // are still in use.
  const auto refuseWhileFitted = [this] {
    if (Stop.load() == 0 || Fitting.load())
      throw TessavoError("The map is being fitted; stop it before initialising it again.");
  };
  refuseWhileFitted();
  const int dim = Data->Dimension;
  if (dim < 1 || Data->RecordCount < 1 || Data->Values.size() != static_cast<std::size_t>(Data->RecordCount))
    throw TessavoError("The data set has no records to place a map in.");
  std::unique_ptr<TRectangularGrid> grid = CreateGrid(GridType);
  if (!grid) throw TessavoError("Maps of grid type " + std::to_string(static_cast<int>(GridType)) + " cannot be made.");
  if (Initialization == mMainComp && Size == 0) throw TessavoError("The size divisor of the map must not be 0.");
  if (Noise && Epsilon == 0) throw TessavoError("The noise divisor of the map must not be 0.");
  grid->NumRow = NumRow;
  grid->NumCol = NumCol;
  grid->NumDep = NumDep;
  grid->GridDimension = GridDimensionFor(GridType, NumCol, NumDep);
  grid->Dimension = dim;
  // A sphere and a circle add at most two poles to the rows x columns.
  const std::int64_t cells =
      GridSizeProduct(std::max(NumRow, 0), std::max(NumCol, 0), grid->GridDimension == 3 ? std::max(NumDep, 1) : 1);
  CheckGridFitsInMemory(cells > std::numeric_limits<std::int64_t>::max() - 2 ? cells : cells + 2, dim);
  try {
    grid->MakeGrid();
  } catch (const std::bad_alloc&) {
    throw TessavoError("There is not enough memory for the map grid.");
  }
  if (grid->NodeCount() < 1) throw TessavoError("The map grid has no nodes.");

  TArray2D components;
  TArray1D mean;
  const int got = (source ? source : TComponentSource(DefaultComponents))(Data->Values, Data->Weights, NumComps,
                                                                          components, mean);
  if (got == kComponentsAbandoned) return false;
  // An interactive component count lets the user interface run, and a fit
  // may have been started on this map meanwhile.
  refuseWhileFitted();

  Lambda = 1.0;
  Mu = 1.0;
  Relief = 0.0;
  Smoothness = 1;
  if (LayerCount() == 0) {
    AddLayer(kLayerDatasets);
    AddLayer(kLayerNet);
    AddLayer(kLayerColoring);
    AddLayer(kLayerObjects);
  } else if (LayerCount() == 1) {
    AddLayer(kLayerNet);
    AddLayer(kLayerColorings);
    AddLayer(kLayerObjects);
  }
  Components = std::move(components);
  Mean = std::move(mean);
  Grid = std::move(grid);
  // The curves of a fit of the grid replaced.
  FitCurves.clear();
  AllocateWorkArrays();
  PrepareBasis();

  TArray2D& nodes = Grid->Nodes;
  const auto D = static_cast<std::size_t>(dim);
  const auto N = nodes.size();
  if (Initialization == mRandom) {
    Randomize();
    for (TArray1D& node : nodes)
      for (double& x : node) x = ((Random(1000) / 1000.0) * 2 - 1) * 2 - 1;
  } else if (Initialization == mMainComp) {
    Basis1 = ComponentRow(Components, 0, D);
    Basis2 = ComponentRow(Components, 1, D);
    Basis3 = ComponentRow(Components, 2, D);
    const TArray1D& m = Mean;
    const TArray1D &b1 = Basis1, &b2 = Basis2, &b3 = Basis3;
    const int R = Grid->NumRow, C = Grid->NumCol, Dp = Grid->NumDep;
    const double s = 1.0 / Size;
    auto node = [&](int index) -> TArray1D& { return nodes[static_cast<std::size_t>(index)]; };
    switch (GridType) {
      case gtRectangular:
      case gtHexagonal: {
        // A direction of one node has no span (the formula would divide by 0).
        const double a = R > 1 ? 2.0 / ((R - 1) * Size) : 0.0;
        const double b = C > 1 ? 2.0 / ((C - 1) * Size) : 0.0;
        const double d = Dp > 1 ? 2.0 / ((Dp - 1) * Size) : 0.0;
        for (int k = 0; k < Dp; ++k)
          for (int i = 0; i < R; ++i)
            for (int j = 0; j < C; ++j) {
              const double row = (GridType == gtHexagonal && j % 2 == 1) ? i - 0.5 : i;
              Place(node(Grid->NodeIndex(k, i, j)), m, row * a, b1, j * b, b2, k * d, b3);
            }
        break;
      }
      case gtSpherical:
        for (int i = 0; i < R; ++i)
          for (int j = 0; j < C; ++j) {
            const double phi = kTwoPi * i / R;
            const double theta = kPi * (j + 1) / (C + 1);
            Place(node(C * i + j), m, s * std::cos(theta), b1, s * (std::sin(theta) * std::cos(phi)), b2,
                  s * (std::sin(theta) * std::sin(phi)), b3);
          }
        Place(nodes[N - 2], m, s, b1, 0, b2, 0, b3);
        Place(nodes[N - 1], m, -s, b1, 0, b2, 0, b3);
        break;
      case gtTorus:
        for (int i = 0; i < R; ++i)
          for (int j = 0; j < C; ++j) {
            const double beta = kTwoPi * i / R;
            const double alpha = kTwoPi * j / C;
            const double ring = s * (1 + kTubeRadius * std::sin(alpha));
            Place(node(C * i + j), m, ring * std::cos(beta), b1, ring * std::sin(beta), b2,
                  kTubeRadius * s * std::cos(alpha), b3);
          }
        break;
      case gtCircle:
        Place(nodes[0], m, 0, b1, 0, b2, s, b3);
        for (int i = 0; i < R; ++i)
          for (int j = 0; j < C; ++j) {
            const double phi = kTwoPi * j / C;
            const double theta = kPi * (i + 1) / (2.0 * (R + 1));
            Place(node(C * i + j + 1), m, s * (std::sin(theta) * std::cos(phi)), b1,
                  s * (std::sin(theta) * std::sin(phi)), b2, s * std::cos(theta), b3);
          }
        break;
      default:
        break;
    }
    // Move the centroid of the nodes onto the mean (for rectangular grids
    // the node count is R·C·D).
    TArray1D centroid(D, 0.0);
    for (const TArray1D& y : nodes)
      for (std::size_t c = 0; c < D; ++c) centroid[c] += y[c];
    for (double& x : centroid) x /= static_cast<double>(N);
    for (TArray1D& y : nodes)
      for (std::size_t c = 0; c < D; ++c) y[c] = y[c] - centroid[c] + m[c];
  }

  if (Noise) {
    const double sigma = std::sqrt((SqrNorm(Basis1) + SqrNorm(Basis2)) / 2);
    const double amplitude = sigma / Epsilon;
    for (TArray1D& node : nodes)
      for (double& x : node) x += (Random(1000) - 500) * amplitude / 500;
  }

  BuildElasticMatrices();
  return true;
}

}  // namespace tessavo
