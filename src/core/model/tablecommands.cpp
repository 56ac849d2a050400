/*
 * Commands that move content between a script's tables and its data sets. SyncDataFromTable
 * rebuilds a data set's records from the marked rows of its table and carries the selection, added
 * columns, weights, merge links and map annotations over to the new record numbers.
 * TransposeToTable turns a data set into a transposed table of formatted numbers. ChangeTable
 * reloads a table from a file and keeps the flags of fields whose names survive.
 * AddColumnsFromTable copies a table's columns into added columns, row by row. Rows and records
 * are linked through RecordRows, which gives each record the table row it came from.
 */
#include "core/model/tablecommands.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "core/io/table.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/model/tablegrid.h"
#include "core/numerics/parallel.h"

namespace tessavo {

namespace {

// A row counts as marked only when it has a non-empty mark whose Marked slot is non-zero.
bool RowMarked(const TEDataSet& t, std::size_t r) {
  return r < t.Marks.size() && !t.Marks[r].empty() && t.Marks[r][TPointMark::Marked] != 0;
}

// For each table row below rows, the last record that came from it, or -1.
std::vector<std::int32_t> RecordOfRow(const TArray1I& recordRows, std::size_t rows) {
  // Example: recordRows {4, 2, 4} with 6 rows gives out[4]=2, out[2]=1 and -1 elsewhere. A later
  // record from the same row overwrites an earlier one, and rows at or past the limit are ignored.
  std::vector<std::int32_t> out(rows, -1);
  for (std::size_t i = 0; i < recordRows.size(); ++i) {
    const std::int32_t r = recordRows[i];
    if (r >= 0 && static_cast<std::size_t>(r) < rows) out[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(i);
  }
  return out;
}

}  // namespace

// Works in two phases: everything is computed into locals, and d and its maps are assigned only at
// the end, so a thrown error leaves d unchanged. Returns the number of map annotations dropped
// because their record vanished.
int SyncDataFromTable(TData& d) {
  if (d.Table == nullptr) throw TessavoError("The data set has no table");
  for (const auto& m : d.Maps)
    if (m->Fitting.load()) throw TessavoError("A map of the data set is being fitted");
  const TEDataSet& t = *d.Table;
  const std::size_t dim = d.FieldNames.size();
  std::vector<int> col(dim);
  // Each data-set field is looked up in the table by name. A field that is not found gives -1, and
  // its cells then read as empty, i.e. as gaps.
  for (std::size_t f = 0; f < dim; ++f) col[f] = t.FieldIndex(d.FieldNames[f]);

  const std::size_t rows = static_cast<std::size_t>(std::max(t.RowCount, 0));
  // Candidate rows: the marked ones.
  std::vector<std::int32_t> marked;
  for (std::size_t r = 0; r < rows; ++r)
    if (RowMarked(t, r)) marked.push_back(static_cast<std::int32_t>(r));

  TArray2D values(marked.size());
  std::vector<std::uint8_t> keep(marked.size(), 1);
  std::vector<std::int32_t> badField(marked.size(), -1);
  const bool excludeGaps = d.ExcludeGaps != 0;
  ParallelFor(marked.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const std::size_t r = static_cast<std::size_t>(marked[i]);
      TArray1D& v = values[i];
      // Every value starts as missing, so a gap field stays missing in the record.
      v.assign(dim, MissingValue());
      bool gap = false;
      for (std::size_t f = 0; f < dim; ++f) {
        std::string_view cell;
        if (col[f] >= 0 && r < t.Cells.size()) cell = t.Cells.Cell(r, static_cast<std::size_t>(col[f]));
        // An empty cell is a gap: the field keeps the missing value, and the record is dropped
        // only when ExcludeGaps is set.
        if (cell.empty()) {
          gap = true;
          continue;
        }
        const std::optional<double> x = ParseDouble(cell);
        // The failing column is noted and the row abandoned. The error is raised after the
        // parallel loop, because each worker writes only its own slots.
        if (!x) {
          badField[i] = col[f];
          break;
        }
        // TransformValue applies the data set's per-field transformation; a missing result also
        // counts as a gap.
        v[f] = d.TransformValue(static_cast<int>(f), *x);
        if (IsMissing(v[f])) gap = true;
      }
      if (gap && excludeGaps) keep[i] = 0;
    }
  }, 1024);
  // Scans in row order, so the message names the first marked row with an unparsable cell.
  for (std::size_t i = 0; i < marked.size(); ++i)
    if (badField[i] >= 0) {
      const std::size_t r = static_cast<std::size_t>(marked[i]);
      const std::size_t f = static_cast<std::size_t>(badField[i]);
      // Row numbers in the message are 1-based.
      throw TessavoError("\"" + std::string(t.Cells.Cell(r, f)) + "\" in row " + std::to_string(r + 1) + ", field \"" +
                         (f < t.FieldNames.size() ? t.FieldNames[f] : std::string()) +
                         "\" is not a valid floating point value");
    }

  TArray2D newValues;
  TArray1I newRows;
  newValues.reserve(marked.size());
  newRows.reserve(marked.size());
  for (std::size_t i = 0; i < marked.size(); ++i)
    if (keep[i]) {
      newValues.push_back(std::move(values[i]));
      newRows.push_back(marked[i]);
    }
  const std::size_t n = newRows.size();

  // Old record -> new record, through the table row.
  std::size_t span = rows;
  // span covers every table row and every row an old record refers to, so both lookups stay in
  // range even when the table has shrunk.
  for (std::int32_t r : d.RecordRows) span = std::max(span, static_cast<std::size_t>(std::max(r, 0)) + 1);
  const std::vector<std::int32_t> oldOfRow = RecordOfRow(d.RecordRows, span);
  const std::vector<std::int32_t> newOfRow = RecordOfRow(newRows, span);
  // Maps an old record to its new number through its table row. Gives -1 when the record is out of
  // range or its row produced no new record.
  auto newOfOld = [&](std::int64_t rec) -> std::int32_t {
    if (rec < 0 || static_cast<std::size_t>(rec) >= d.RecordRows.size()) return -1;
    const std::int32_t row = d.RecordRows[static_cast<std::size_t>(rec)];
    return row >= 0 && static_cast<std::size_t>(row) < span ? newOfRow[static_cast<std::size_t>(row)] : -1;
  };
  // The reverse direction: the old record that came from new record j's row, or -1 for a newly
  // marked row.
  auto oldOfNew = [&](std::size_t j) { return oldOfRow[static_cast<std::size_t>(newRows[j])]; };

  // Everything is built; from here on nothing throws but memory.
  TArray1I selRecords, selColors, selSizes;
  // Selected records whose row was not kept leave the selection; the others keep their colour,
  // size and order.
  for (std::size_t i = 0; i < d.SelRecords.size(); ++i) {
    const std::int32_t to = newOfOld(d.SelRecords[i]);
    if (to < 0) continue;
    selRecords.push_back(to);
    selColors.push_back(i < d.SelColors.size() ? d.SelColors[i] : 0);
    selSizes.push_back(i < d.SelSizes.size() ? d.SelSizes[i] : 0);
  }
  // Added values and weights follow their records. A new record with no old one gets an empty
  // string, or a weight of 1; weights stay empty when they were empty.
  TArray2S added(d.AddedValues.size(), TArray1S(n));
  for (std::size_t k = 0; k < d.AddedValues.size(); ++k)
    for (std::size_t j = 0; j < n; ++j) {
      const std::int32_t o = oldOfNew(j);
      if (o >= 0 && static_cast<std::size_t>(o) < d.AddedValues[k].size()) added[k][j] = d.AddedValues[k][static_cast<std::size_t>(o)];
    }
  TArray1D weights;
  if (!d.Weights.empty()) {
    weights.assign(n, 1.0);
    for (std::size_t j = 0; j < n; ++j) {
      const std::int32_t o = oldOfNew(j);
      if (o >= 0 && static_cast<std::size_t>(o) < d.Weights.size()) weights[j] = d.Weights[static_cast<std::size_t>(o)];
    }
  }
  TArray2I links;
  for (const TArray1I& link : d.MergeLinks) {
    // Links with fewer than two entries are skipped, and a link survives only when both of its
    // records still exist.
    if (link.size() < 2) continue;
    const std::int32_t a = newOfOld(link[0]), b = newOfOld(link[1]);
    if (a >= 0 && b >= 0) links.push_back({a, b});
  }
  std::vector<TArray2S> annotations(d.Maps.size());
  int dropped = 0;
  for (std::size_t m = 0; m < d.Maps.size(); ++m)
    for (const TArray1S& row : d.Maps[m]->Annotations) {
      if (row.size() <= static_cast<std::size_t>(kAnnotRecord)) continue;
      const std::optional<long long> rec = ParseInt64(row[kAnnotRecord]);
      if (!rec) {  // not a record number: the row stays as it is
        annotations[m].push_back(row);
        continue;
      }
      const std::int32_t to = newOfOld(*rec);
      if (to < 0) {  // its record is gone: never shown on another point
        ++dropped;
        continue;
      }
      annotations[m].push_back(row);
      annotations[m].back()[kAnnotRecord] = std::to_string(to);
    }

  // The commit: from here on, all of d's arrays describe the new records.
  d.Values = std::move(newValues);
  d.RecordRows = std::move(newRows);
  d.RecordCount = static_cast<std::int32_t>(n);
  d.SelRecords = std::move(selRecords);
  d.SelColors = std::move(selColors);
  d.SelSizes = std::move(selSizes);
  d.AddedValues = std::move(added);
  d.Weights = std::move(weights);
  d.MergeLinks = std::move(links);
  for (std::size_t m = 0; m < d.Maps.size(); ++m) {
    TMap& map = *d.Maps[m];
    map.Annotations = std::move(annotations[m]);
    // Each map's projections are marked invalid and its taxon member lists emptied (the number of
    // taxons is kept), since they held old record numbers.
    map.ProjectionsValid = 0;
    map.Taxons.assign(map.Taxons.size(), TArray1I{});
    map.TaxonSizes.assign(map.TaxonSizes.size(), 0);
  }
  return dropped;
}

}  // namespace tessavo

namespace tessavo {

// Builds a table with one row per field and one column per record. Column 0, of type ftString,
// holds the field name, and columns F1..Fn hold the values as floats. Example: 3 fields and 100
// records give 3 rows and 101 fields.
std::unique_ptr<TEDataSet> TData::TransposeToTable() const {
  auto t = std::make_unique<TEDataSet>();
  const std::size_t fields = FieldNames.size();
  const std::size_t records = Values.size();
  t->FieldCount = static_cast<int>(records + 1);
  t->RowCount = static_cast<int>(fields);
  t->FieldNames.reserve(records + 1);
  t->FieldNames.push_back("Feature");
  for (std::size_t i = 1; i <= records; ++i) t->FieldNames.push_back("F" + std::to_string(i));
  t->FieldTypes.assign(records + 1, ftFloat);
  t->FieldTypes[0] = ftString;
  t->ColWidths.assign(records + 1, 5);
  // Each row formatted on all cores.
  std::vector<TArray1S> rows(fields);
  for (std::size_t f = 0; f < fields; ++f) {
    TArray1S& row = rows[f];
    row.resize(records + 1);
    row[0] = FieldNames[f];
    // Each cell is its own string, so the ParallelFor workers write disjoint slots of the row.
    ParallelFor(records, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) {
        // A record shorter than the field list reads as missing here, so its cell prints as Nan
        // too.
        const double v = f < Values[i].size() ? Values[i][f] : MissingValue();
        row[i + 1] = IsMissing(v) || !std::isfinite(v) ? std::string("   Nan") : FormatFixed(v, 4, 6);
      }
    }, 4096);
  }
  t->Cells.reserve(fields);
  for (const TArray1S& row : rows) t->Cells.push_back(row);
  t->ResetMarks();
  return t;
}

}  // namespace tessavo

namespace tessavo {

// Reloads table Index in place, so data sets keep pointing at the same object. Each of the five
// flag entries is rebuilt field by field from the old flags, matched by name.
void ChangeTable(TScript& script, int index, const std::string& fileName, int kind) {
  if (index < 0 || index >= script.TableCount()) throw TessavoError("No table to change");
  TEDataSet& table = *script.Tables[static_cast<std::size_t>(index)];
  TEDataSet old;  // the old field names, for their flags
  old.FieldNames = table.FieldNames;
  table.LoadFromFile(fileName, kind);  // throws before anything changes
  const std::size_t t = static_cast<std::size_t>(index);
  for (TArray2B* list : {&script.UseFlags, &script.LogFlags, &script.HypTanFlags, &script.UnitIntFlags, &script.SigFlags}) {
    // Pads a flag list that is shorter than the table list, so entry Index exists.
    if (list->size() <= t) list->resize(t + 1);
    const TArray1B flags = (*list)[t];
    TArray1B now(static_cast<std::size_t>(std::max(table.FieldCount, 0)), 0);
    for (std::size_t f = 0; f < now.size() && f < table.FieldNames.size(); ++f) {
      // Example: old fields A, B, C with flags 1, 0, 1 and new fields C, A, D give 1, 1, 0; a new
      // name gets 0.
      const int o = old.FieldIndex(table.FieldNames[f]);  // first field of that name
      if (o >= 0 && static_cast<std::size_t>(o) < flags.size()) now[f] = flags[static_cast<std::size_t>(o)];
    }
    (*list)[t] = std::move(now);
  }
}

// For record i, takes the trimmed cell of row RecordRows[i] in each column. A column whose name is
// already an added name replaces those values; other columns are appended. Records with no row in
// Columns get an empty string.
void AddColumnsFromTable(TData& d, const TEDataSet& columns) {
  const std::size_t n = static_cast<std::size_t>(std::max(d.RecordCount, 0));
  // First brings AddedValues to one column per name, each with n entries, so names and values stay
  // parallel as columns are replaced or appended.
  d.AddedValues.resize(d.AddedNames.size());
  for (auto& column : d.AddedValues) column.resize(n);
  for (std::size_t f = 0; f < columns.FieldNames.size(); ++f) {
    TArray1S values(n);
    for (std::size_t i = 0; i < n && i < d.RecordRows.size(); ++i) {
      const std::int32_t r = d.RecordRows[i];
      if (r >= 0 && static_cast<std::size_t>(r) < columns.Cells.size())
        values[i] = std::string(GridTrim(columns.Cells.Cell(static_cast<std::size_t>(r), f)));
    }
    const int k = IndexOfStr(d.AddedNames, columns.FieldNames[f]);
    if (k >= 0) {
      d.AddedValues[static_cast<std::size_t>(k)] = std::move(values);
    } else {
      d.AddedNames.push_back(columns.FieldNames[f]);
      d.AddedValues.push_back(std::move(values));
    }
  }
}

}  // namespace tessavo
