// The computations of the map analysis window.
#include "core/analysis/mapanalyze.h"

#include <algorithm>
#include <cmath>

#include "core/io/dbtables.h"
#include "core/numtext.h"
#include "core/io/rwfile.h"
#include "core/io/table.h"
#include "core/grids/grids.h"
#include "core/grids/projecting.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"

namespace tessavo {

namespace {

// Holds only for 0 <= i < n, so a negative index and one past the end both fail; the signed test
// comes first so the cast never sees a negative value.
bool InRange(std::int64_t i, std::size_t n) { return i >= 0 && static_cast<std::size_t>(i) < n; }

int RowOf(const TArray1I& recordRows, int record) {
  // A record outside recordRows gets row -1, which TableNumber then turns into a missing value, so
  // callers need no check of their own.
  return InRange(record, recordRows.size()) ? recordRows[static_cast<std::size_t>(record)] : -1;
}

// Component I of V, 0 where it is missing or not there.
double Present(const TArray1D& v, std::size_t i) {
  // Present makes a short vector and a missing component both count as 0 in the sums of
  // MovedNodes.
  return i < v.size() && !IsMissing(v[i]) ? v[i] : 0.0;
}

}  // namespace

double TableNumber(const TEDataSet& table, int row, int field) {
  // A negative row, a row past the table or a negative field gives a missing value rather than a
  // lookup.
  if (!InRange(row, table.Cells.size()) || field < 0) return MissingValue();
  // Blanks around the text are trimmed first, so a cell of only blanks counts as empty.
  const std::string_view cell = TrimText(table.Cells.Cell(static_cast<std::size_t>(row), static_cast<std::size_t>(field)));
  if (cell.empty()) return MissingValue();
  const std::optional<double> x = ParseDouble(cell);
  // A parse that yields infinity or NaN is treated like text that is no number.
  return x && std::isfinite(*x) ? *x : MissingValue();
}

TValueFields FindValueFields(const TEDataSet& table, const TArray1I& recordRows) {
  TValueFields f;
  for (std::size_t j = 0; j < table.FieldTypes.size(); ++j) {
    // Only float fields become value fields; every other field type is passed over and takes no
    // index among the value fields.
    if (table.FieldTypes[j] != ftFloat) continue;
    f.Columns.push_back(static_cast<std::int32_t>(j));
    // A float field with no name entry still gets a value field, with an empty name, so Names
    // stays parallel to Columns.
    f.Names.push_back(j < table.FieldNames.size() ? table.FieldNames[j] : std::string());
    // A field with no present value keeps lo = 1e10 and hi = -1e10, so its Min is above its Max.
    double lo = 1e10, hi = -1e10;
    for (std::int32_t row : recordRows) {
      const double x = TableNumber(table, row, static_cast<int>(j));
      if (IsMissing(x)) continue;
      if (x < lo) lo = x;
      if (x > hi) hi = x;
      // Low and High gather the extremes over all value fields together, for DotValue's useMaximal
      // scale.
      if (x < f.Low) f.Low = x;
      if (x > f.High) f.High = x;
    }
    f.Min.push_back(lo);
    f.Max.push_back(hi);
  }
  return f;
}

std::string DefaultXText(int fieldCount) {
  std::string text;
  // Three fields give " 0 1 2", which GraphXCoordinates reads back as x = 0, 1, 2.
  for (int i = 0; i < fieldCount; ++i) text += " " + std::to_string(i);
  return text;
}

TArray1D GraphXCoordinates(std::string_view text, int fieldCount) {
  // Tokens come as TRWFile::SplitLine splits the text; token i belongs to value field i.
  const TArray1S tokens = TRWFile::SplitLine(text);
  TArray1D x(static_cast<std::size_t>(std::max(fieldCount, 0)));
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<double>(i);
    // A missing, unparsable or non-finite token leaves x[i] = i; for example, with text " 0 2.5 x"
    // and three fields the result is {0, 2.5, 2}.
    if (i < tokens.size())
      if (const std::optional<double> v = ParseDouble(tokens[i]); v && std::isfinite(*v)) x[i] = *v;
  }
  return x;
}

TArray1I RecordsToShow(const TArray1I& selected, const TArray1I& hovered, int recordCount) {
  TArray1I shown;
  shown.reserve(selected.size() + hovered.size());
  // Selected records come before hovered ones and duplicates are kept, so a record both selected
  // and hovered is shown twice.
  for (const TArray1I* list : {&selected, &hovered})
    for (std::int32_t r : *list)
      if (r >= 0 && r < recordCount) shown.push_back(r);
  return shown;
}

double DotValue(const TValueFields& fields, int k, double x, bool useMaximal) {
  if (IsMissing(x) || !InRange(k, fields.Min.size())) return MissingValue();
  const double lo = fields.Min[static_cast<std::size_t>(k)], hi = fields.Max[static_cast<std::size_t>(k)];
  // The negated test also treats a NaN range as flat, giving 0 instead of dividing by it; for
  // example, min 2, max 6 and x = 5 give 0.75 otherwise.
  if (!(std::fabs(hi - lo) >= 1e-10)) return 0.0;
  // useMaximal places every field on the one scale Low..High, so dots of different fields can be
  // compared.
  if (useMaximal) return (x - fields.Low) / (fields.High - fields.Low);
  return (x - lo) / (hi - lo);
}

TArray2S DotPlotTexts(const TEDataSet& table, const TArray1I& recordRows, const TValueFields& fields,
                      const TArray1I& records, bool useMaximal) {
  // Rows are value fields and columns are shown records, in the order RecordsToShow gave them.
  TArray2S texts(fields.Columns.size(), TArray1S(records.size()));
  for (std::size_t k = 0; k < fields.Columns.size(); ++k)
    for (std::size_t m = 0; m < records.size(); ++m) {
      // Records map to table rows through recordRows; a record without a row reads as missing.
      const double x = TableNumber(table, RowOf(recordRows, records[m]), fields.Columns[k]);
      texts[k][m] = FormatCellNumber(DotValue(fields, static_cast<int>(k), x, useMaximal));
    }
  return texts;
}

int DotPlotCellSize(int available, int first, int count, int defaultSize) {
  if (count <= 0) return defaultSize;
  // The 5 keeps a margin at the far edge; for example, available 400, first 100 and count 10 give
  // (400 - 100 - 5) / 10 = 29, which a default of 20 caps to 20.
  const int size = std::max(1, (available - first - 5) / count);
  return std::min(size, defaultSize);
}

std::vector<TGraphLine> GraphLines(const TEDataSet& table, const TArray1I& recordRows,
                                   const TValueFields& fields, const TArray1D& xCoordinates,
                                   const TArray1I& records) {
  // Each shown record gets a line even when all its values are missing; such a line is simply
  // empty.
  std::vector<TGraphLine> lines(records.size());
  for (std::size_t m = 0; m < records.size(); ++m)
    for (std::size_t k = 0; k < fields.Columns.size(); ++k) {
      const double y = TableNumber(table, RowOf(recordRows, records[m]), fields.Columns[k]);
      // A missing value drops that field's point, so lines of different records can hold different
      // numbers of points.
      if (IsMissing(y)) continue;
      // Fields beyond the given x coordinates fall back to their own index k.
      lines[m].X.push_back(k < xCoordinates.size() ? xCoordinates[k] : static_cast<double>(k));
      lines[m].Y.push_back(y);
    }
  return lines;
}

bool TriangleCorners(const TMap& map, TArray3D& corners) {
  corners.clear();
  // Corners come from the net layer's points (layer 1) as the view placed them, so the grid, that
  // layer and the view must all exist.
  if (!map.Grid || map.LayerCount() < 2 || !map.VisMap || !map.Layers[1]->Points) return false;
  const TNetGrid& g = *map.Grid;
  const TArray2D& points = map.Layers[1]->Points->Points;
  const TVisMap& view = *map.VisMap;
  // The two-disc picture of a spherical grid draws three points per triangle.
  const bool perTriangle = map.ViewType == kViewInternal && dynamic_cast<const TSphericalGrid*>(&g) != nullptr;
  // Each corner starts missing, so one whose point is absent, too short or not projected stays
  // missing, and MapPointsAt skips its triangle.
  corners.assign(g.Triangles.size(), TArray2D(3, TArray1D(2, MissingValue())));
  for (std::size_t t = 0; t < g.Triangles.size(); ++t)
    for (std::size_t k = 0; k < 3 && k < g.Triangles[t].size(); ++k) {
      // In the per-triangle layout, corner k of triangle t is point 3t + k; otherwise it is the
      // grid's node index.
      const std::int64_t p = perTriangle ? static_cast<std::int64_t>(3 * t + k) : g.Triangles[t][k];
      if (!InRange(p, points.size())) continue;
      const TArray1D& q = points[static_cast<std::size_t>(p)];
      if (q.size() < 3) continue;
      double wx = 0, wy = 0;
      if (!view.Project(q[0], q[1], q[2], wx, wy)) continue;
      corners[t][k] = {wx, wy};
    }
  // True even when some corners stayed missing; false only when one of the needed parts of the map
  // is absent.
  return true;
}

TArray2D MapPointsAt(const TNetGrid& grid, const TArray3D& corners, double x, double y) {
  // The grid's nodes are used as they are, so the point comes out in the grid's current data
  // space.
  return MapPointsAt(grid.Triangles, grid.Nodes, corners, x, y);
}

TArray2D MapPointsAt(const TArray2I& triangles, const TArray2D& nodes, const TArray3D& corners, double x,
                     double y) {
  TArray2D points;
  const TArray1D cursor{x, y};
  // Only triangles that have both a corner entry and a node triple are tried.
  const std::size_t n = std::min(corners.size(), triangles.size());
  for (std::size_t t = 0; t < n; ++t) {
    const TArray1I& tri = triangles[t];
    const TArray2D& c = corners[t];
    if (tri.size() < 3 || c.size() < 3) continue;
    bool placed = true;
    for (std::size_t k = 0; k < 3; ++k)
      placed = placed && c[k].size() >= 2 && !IsMissing(c[k][0]) && !IsMissing(c[k][1]) &&
               InRange(tri[k], nodes.size());
    if (!placed) continue;
    double u = 0, v = 0;
    // A nonzero result from ProjectToTriangle skips the triangle; on a zero result, u and v place
    // the cursor inside the projected triangle.
    if (ProjectToTriangle(cursor, c[0], c[1], c[2], u, v) != 0) continue;
    TArray1D p;
    // The same u and v applied to the triangle's data-space nodes give the map point under the
    // cursor.
    PointFromBarycentric(nodes[static_cast<std::size_t>(tri[0])], nodes[static_cast<std::size_t>(tri[1])],
                         nodes[static_cast<std::size_t>(tri[2])], u, v, p);
    // Points are kept in triangle order, so where the map folds over itself one window point
    // yields several map points.
    points.push_back(std::move(p));
  }
  return points;
}

TArray2S MapValueRows(const TData& data, const TArray2D& points) {
  const std::size_t fields = data.FieldNames.size();
  // Column 0 of each row holds the field name, and column p + 1 holds the value of point p.
  TArray2S rows(fields, TArray1S(points.size() + 1));
  for (std::size_t f = 0; f < fields; ++f) {
    rows[f][0] = data.FieldNames[f];
    for (std::size_t p = 0; p < points.size(); ++p) {
      // A point shorter than the field list reads as missing for the remaining fields.
      const double v = f < points[p].size() ? points[p][f] : MissingValue();
      double x = MissingValue();
      try {
        // InverseTransform takes the internal value back to the table's scale.
        x = data.InverseTransform(static_cast<int>(f), v);
      } catch (const TessavoError&) {  // statistics that do not fit: the value as it stands
        x = v;
      }
      rows[f][p + 1] = FormatCellNumber(x);
    }
  }
  return rows;
}

// One bar unit is 1/50 of a full turn; for example, position 25 gives about pi and position 50
// about 2 pi.
double MoveAngle(int position) { return position / 50.0 * 2 * 3.1415926; }

TArray2D MovedNodes(const TArray2D& nodes, const TArray1D& mean, const TArray2D& components,
                    const TMapMove& move) {
  // Nodes of another length than the first node, and missing coordinates, are copied through
  // unchanged.
  TArray2D moved = nodes;
  if (nodes.empty()) return moved;
  const std::size_t dim = nodes[0].size();
  // The axes that exist: rows of Components of the nodes' length.
  std::vector<const TArray1D*> axis(3, nullptr);
  for (std::size_t i = 0; i < 3 && i < components.size(); ++i)
    if (components[i].size() == dim) axis[i] = &components[i];
  auto comp = [](const TArray1D* e, std::size_t j) { return Present(*e, j); };
  auto norm = [&](const TArray1D* e) {
    double s = 0;
    for (std::size_t j = 0; j < dim; ++j) s += comp(e, j) * comp(e, j);
    return std::sqrt(s);
  };

  struct TTurn {
    int a, b;
    double t;
  };
  // Each entry names the two axes spanning the plane of a turn and its angle; RotZ turns in e0 e1,
  // RotX in e1 e2 and RotY in e0 e2.
  const TTurn turns[] = {{0, 1, MoveAngle(move.RotZ)}, {1, 2, MoveAngle(move.RotX)}, {0, 2, MoveAngle(move.RotY)}};
  TArray1D shift(dim, 0.0);
  // A shift bar position p moves nodes by p / 50 units along its axis; the shift is the same for
  // every node, so it is summed once here.
  const double steps[] = {move.ShiftX / 50.0, move.ShiftY / 50.0, move.ShiftZ / 50.0};
  for (std::size_t i = 0; i < 3; ++i)
    if (axis[i])
      for (std::size_t j = 0; j < dim; ++j) shift[j] += comp(axis[i], j) * steps[i];

  // Every turn is measured from the original node p, not from the result of the turn before it;
  // the changes of the three turns are then added.
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const TArray1D& p = nodes[n];
    if (p.size() != dim) continue;
    TArray1D change(dim, 0.0);
    for (const TTurn& turn : turns) {
      const TArray1D* ea = axis[static_cast<std::size_t>(turn.a)];
      const TArray1D* eb = axis[static_cast<std::size_t>(turn.b)];
      if (!ea || !eb || turn.t == 0) continue;  // no turn: no change at all, not even a rounding
      const double na = norm(ea), nb = norm(eb);
      if (na == 0 || nb == 0) continue;
      double a = 0, b = 0;
      for (std::size_t j = 0; j < dim; ++j) {
        // a and b become the coordinates of p - mean along the unit directions of ea and eb.
        const double d = Present(p, j) - Present(mean, j);
        a += d * comp(ea, j);
        b += d * comp(eb, j);
      }
      a /= na;
      b /= nb;
      const double c = std::cos(turn.t), s = std::sin(turn.t);
      // This turns (a, b) by angle t in that plane; for example, t = pi gives a2 = -a and b2 = -b,
      // mirroring the node through the mean within the plane.
      const double a2 = a * c - b * s, b2 = a * s + b * c;
      for (std::size_t j = 0; j < dim; ++j) {
        if (IsMissing(p[j])) continue;
        const double m = Present(mean, j);
        // rest is the part of p outside the plane, which the turn leaves unchanged; comp / na
        // times a rebuilds the component along the axis.
        const double rest = p[j] - (m + comp(ea, j) * a / na + comp(eb, j) * b / nb);
        const double turned = m + comp(ea, j) * a2 / na + comp(eb, j) * b2 / nb + rest;
        // Only the in-plane difference goes into change, so turns in different planes add instead
        // of overwriting each other.
        change[j] += turned - p[j];
      }
    }
    for (std::size_t j = 0; j < dim; ++j)
      if (!IsMissing(p[j])) moved[n][j] = p[j] + shift[j] + change[j];
  }
  return moved;
}

void SubtractMap(TData& data, const TNetGrid& grid) {
  if (grid.Nodes.empty()) return;
  TArray2D coords, projections;
  // ProjectRecords gives, per record, its projection onto the grid in data space, filled in
  // parallel.
  ProjectRecords(grid, data.Values, 0, coords, &projections);
  // Records past the projections keep their values.
  for (std::size_t r = 0; r < data.Values.size() && r < projections.size(); ++r) {
    TArray1D& x = data.Values[r];
    for (std::size_t j = 0; j < x.size(); ++j) {
      const double p = j < projections[r].size() ? projections[r][j] : MissingValue();
      // A coordinate missing in either the record or its projection becomes missing, so no
      // difference is formed from half a pair.
      x[j] = IsMissing(x[j]) || IsMissing(p) ? MissingValue() : x[j] - p;
    }
  }
  // Every map of the data set is marked, because the records they were projected from have
  // changed.
  for (const auto& map : data.Maps) map->ProjectionsValid = 0;
}

void AddProjectionColumns(TMap& map) {
  if (!map.Data || !map.Grid || map.Grid->Nodes.empty()) return;
  TData& d = *map.Data;
  map.ProjectionsValid = 0;  // computed afresh, never from an older cache
  // RefreshProjections fills map.Projections, which the loop below reads.
  map.RefreshProjections();
  const std::size_t records = d.Values.size();
  TArray1S xs(records), ys(records);
  // Records with no projection entry keep empty cells in both columns.
  for (std::size_t r = 0; r < records && r < map.Projections.size(); ++r) {
    const TArray1D& p = map.Projections[r];
    // Coordinates are written with 2 decimals in a 10-character field.
    if (p.size() >= 1) xs[r] = FormatFixed(p[0], 2, 10);
    if (p.size() >= 2) ys[r] = FormatFixed(p[1], 2, 10);
  }
  // X and Y are appended as a pair, each name right before its column, so AddedNames and
  // AddedValues stay parallel; a second call adds another pair.
  d.AddedNames.push_back("X");
  d.AddedValues.push_back(std::move(xs));
  d.AddedNames.push_back("Y");
  d.AddedValues.push_back(std::move(ys));
}

}  // namespace tessavo
