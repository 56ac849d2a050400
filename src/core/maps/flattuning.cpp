// Flat tuning of a rectangular map: every node moves to the weighted mean of
// the records projected into its window in internal coordinates.
#include <cmath>
#include <typeinfo>

#include "core/grids/grids.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/parallel.h"
#include "core/numerics/vectors.h"

namespace tessavo {

void TMap::FlatTuning() {
  if (!Grid || typeid(*Grid) != typeid(TRectangularGrid) || Grid->GridDimension != 2)
    throw TessavoError("Flat tuning needs a flat rectangular map.");
  const int R = Grid->NumRow, C = Grid->NumCol;
  const std::size_t N = static_cast<std::size_t>(Grid->NodeCount());
  if (R < 1 || C < 1 || N != static_cast<std::size_t>(R) * static_cast<std::size_t>(C) ||
      Grid->Nodes2D.size() != N)
    throw TessavoError("The map's node count does not match its rows and columns; it cannot be tuned.");
  if (Data == nullptr || Data->Values.empty()) throw TessavoError("The map's data set has no records.");
  RefreshProjections();
  const TArray2D& p = Projections;
  const TArray2D& x = Data->Values;
  const std::size_t M = std::min(p.size(), x.size());
  const double hx = 1.0 / R, hy = 1.0 / C;
  TArray2D& nodes = Grid->Nodes;
  const TArray2D& g = Grid->Nodes2D;

  // Nodes are independent; each sums its records in record order.
  ParallelFor(N, [&](std::size_t begin, std::size_t end) {
    TArray1D a, w;
    for (std::size_t k = begin; k < end; ++k) {
      TArray1D& node = nodes[k];
      a.assign(node.size(), 0.0);
      w.assign(node.size(), 0.0);  // the weight of the records present in each coordinate
      for (std::size_t r = 0; r < M; ++r) {
        if (p[r].size() < 3 || !(std::fabs(p[r][0] - g[k][0]) <= hx) || !(std::fabs(p[r][1] - g[k][1]) <= hy)) continue;
        const double s = SqrDistance(p[r], g[k]);
        const double wr = hx * hy - s * s;
        const TArray1D& rec = x[r];
        for (std::size_t c = 0; c < node.size() && c < rec.size(); ++c) {
          if (IsMissing(rec[c])) continue;
          a[c] += wr * rec[c];
          w[c] += wr;
        }
      }
      for (std::size_t c = 0; c < node.size(); ++c)
        if (w[c] != 0.0) node[c] = a[c] / w[c];
    }
  }, 1);
  ProjectionsValid = 0;
}

}  // namespace tessavo
