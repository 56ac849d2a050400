// A data set with one map whose view shows a point object at chosen window
// positions, for the tests of the PostScript plot and the HTML page: an
// orthographic view W x H pixels with a half-height of one scene unit, so a
// window position (X from the left, Y from the top) has an exact place.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "../tablefixture.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/scene/scene.h"
#include "core/io/textio.h"
#include "core/scene/vismap.h"

namespace tessavo {

// The lines as a written file has them, each ended by CR LF.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) AppendLine(out, l);
  return out;
}

struct PlotFixture {
  std::unique_ptr<TEDataSet> Table;
  TData Data;
  TMap* Map = nullptr;
  TVisPoint Points;
  int W, H;

  // One point per window position; the table has `rows` rows of the given
  // fields (cells "r<row>f<field>"), record i on table row recordRows[i].
  PlotFixture(int w, int h, const std::vector<std::pair<int, int>>& at, const TArray1I& recordRows, int rows,
              const TArray1S& fields = {"a", "b"})
      : W(w), H(h) {
    TArray2S cells(static_cast<std::size_t>(rows), TArray1S(fields.size()));
    for (int r = 0; r < rows; ++r)
      for (std::size_t f = 0; f < fields.size(); ++f)
        cells[static_cast<std::size_t>(r)][f] = "r" + std::to_string(r) + "f" + std::to_string(f);
    Table = MakeTable(fields, cells);
    Data.Table = Table.get();
    Data.RecordRows = recordRows;
    Data.RecordCount = static_cast<int>(recordRows.size());
    Map = &Data.AddMap("m");
    TVisMap& v = *Map->VisMap;
    v.Orthogonal = 1;
    v.Distance = -1 / 0.0875;  // half-height 1
    v.SetupView(0, 0, w, h);
    for (const auto& [x, y] : at)
      Points.Points.push_back({(x - w / 2.0) / (h / 2.0), (h - y) / (h / 2.0) - 1, 0});
    const std::size_t n = at.size();
    Points.Shapes.assign(n, 1);
    Points.Sizes.assign(n, 4);
    Points.FillColors.assign(n, {0, 0, 0});
    Points.EdgeColors.assign(n, {0, 0, 0});
    Points.Flags = {TArray1I(n, 1), TArray1I(n, 1)};
    Points.Visible = 1;
    v.AddObject(&Points);
    for (std::size_t i = 0; i < n; ++i) {
      int x = 0, y = 0;
      EXPECT_TRUE(Points.GetWindowPos(static_cast<int>(i), x, y));
      EXPECT_EQ(std::make_pair(x, y), at[i]) << "point " << i;
    }
  }
  ~PlotFixture() { Map->VisMap->Objects.Clear(); }

  // Table row r's mark: shape, size, fill and border colours.
  void Mark(int row, int shape, int size, std::int32_t fill, std::int32_t border) {
    TArray1I& m = Table->Marks[static_cast<std::size_t>(row)];
    m[TPointMark::Shape] = shape;
    m[TPointMark::Size] = size;
    m[TPointMark::FillColor] = fill;
    m[TPointMark::BorderColor] = border;
  }
};

}  // namespace tessavo
