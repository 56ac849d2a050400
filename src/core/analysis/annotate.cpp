// The computations of the annotation window.
#include "core/analysis/annotate.h"

#include <optional>
#include <string>
#include <unordered_set>

#include "core/analysis/histograms.h"
#include "core/io/dbtables.h"
#include "core/numtext.h"
#include "core/io/table.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/marking.h"

namespace tessavo {

namespace {

// Tests the sign before the cast, so a -1 row or field counts as out of range instead of wrapping
// to a huge unsigned index.
bool InRange(std::int64_t i, std::size_t n) { return i >= 0 && static_cast<std::size_t>(i) < n; }

std::string FieldName(const TEDataSet& table, std::int32_t f) {
  return InRange(f, table.FieldNames.size()) ? table.FieldNames[static_cast<std::size_t>(f)] : std::string();
}

// Gives -1 both for a row outside Marks and for a mark too short to hold a fill colour.
std::int32_t FillOf(const TEDataSet& table, std::int32_t row) {
  if (!InRange(row, table.Marks.size())) return -1;
  const TArray1I& mark = table.Marks[static_cast<std::size_t>(row)];
  return mark.size() > static_cast<std::size_t>(TPointMark::FillColor) ? mark[TPointMark::FillColor] : -1;
}

// Texts joined by "/" (each followed by it, the last one removed).
std::string Joined(const TArray1S& parts) {
  // Each part gets a trailing "/" and only the final one is dropped: {"a", "", "c"} gives "a//c",
  // and no parts give "".
  std::string text;
  for (const std::string& p : parts) text += p + "/";
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace

TArray1I AnnotationRecords(const TData& data, const TArray2S& existing, const TAnnotSettings& settings) {
  const std::size_t records = data.Values.size();
  TArray1I chosen;
  switch (settings.Points) {
    case TAnnotPoints::Random: {
      // Records that already have a row: a row too short for the record column, or whose record
      // text does not parse, marks nothing.
      std::unordered_set<long long> labelled;
      for (const TArray1S& row : existing)
        if (row.size() > static_cast<std::size_t>(kAnnotRecord))
          if (const std::optional<long long> r = ParseInt64(row[kAnnotRecord])) labelled.insert(*r);
      TArray1I candidates;
      for (std::size_t r = 0; r < records; ++r)
        if (!labelled.count(static_cast<long long>(r))) candidates.push_back(static_cast<std::int32_t>(r));
      // The count comes from all existing rows, not from the distinct labelled records: 100
      // records, 20 existing rows and Percent 50 ask for 40 of the 80 candidates.
      const int n = PercentCount(static_cast<int>(records) - static_cast<int>(existing.size()), settings.Percent);
      chosen = DrawRandomRows(std::move(candidates), n);
      break;
    }
    case TAnnotPoints::ByColor:
      if (!settings.HasColor || data.Table == nullptr) break;
      // Stops at the shorter of the records and RecordRows, so records past RecordRows are never
      // chosen by colour.
      for (std::size_t r = 0; r < records && r < data.RecordRows.size(); ++r)
        if (FillOf(*data.Table, data.RecordRows[r]) == settings.Color) chosen.push_back(static_cast<std::int32_t>(r));
      break;
    case TAnnotPoints::Selected:
      // Selected records out of range are dropped; duplicates and selection order are kept.
      for (std::int32_t r : data.SelRecords)
        if (InRange(r, records)) chosen.push_back(r);
      break;
    case TAnnotPoints::None:
      break;
  }
  return chosen;
}

std::string AnnotationText(const TEDataSet& table, int row, const TAnnotSettings& settings,
                           const TAnnotHistograms& histograms) {
  // An out-of-range row, including the -1 BuildAnnotations passes for a record without a table
  // row, gives an empty label.
  if (!InRange(row, table.Cells.size())) return std::string();
  const std::size_t r = static_cast<std::size_t>(row);
  if (settings.Text == TAnnotText::AllFields) {
    TArray1S parts;
    for (std::int32_t f : settings.Fields)
      if (InRange(f, table.FieldTypes.size())) parts.emplace_back(TrimText(table.Cells.Cell(r, static_cast<std::size_t>(f))));
    return Joined(parts);
  }
  // Only UnexpectedInClass reads cls; it is looked up for every other numeric mode as well.
  const int cls = IndexOfInt(histograms.ClassList, FillOf(table, row));
  TArray1I fields;  // the numeric fields with a value
  TArray1D scores;
  for (std::int32_t f : settings.Fields) {
    if (!InRange(f, table.FieldTypes.size()) || !IsNumericFieldType(table.FieldTypes[static_cast<std::size_t>(f)]))
      continue;
    const std::string_view cell = TrimText(table.Cells.Cell(r, static_cast<std::size_t>(f)));
    if (cell.empty()) continue;  // a missing value has no score
    const std::optional<double> x = ParseDouble(cell);
    if (!x)
      throw TessavoError("Row " + std::to_string(row + 1) + ", field " + FieldName(table, f) +
                         ": \"" + std::string(cell) + "\" is not a number");
    // For MaxValues and MinValues the score is the value itself; the two unexpected modes replace
    // it with the probability of its histogram bin.
    double score = *x;
    if (settings.Text == TAnnotText::Unexpected)
      score = HistogramProbability(histograms.Ranges, histograms.Counts, f, *x);
    else if (settings.Text == TAnnotText::UnexpectedInClass)
      score = ClassHistogramProbability(histograms.ClassRanges, histograms.ClassCounts, f, *x, cls);
    // fields and scores stay parallel, so an index from TopValues names fields[i].
    fields.push_back(f);
    scores.push_back(score);
  }
  TArray1I top;
  // Only MaxValues asks for the largest scores; MinValues and both unexpected modes take the
  // smallest, so the least probable bins are named first.
  TopValues(scores, settings.Depth, settings.Text != TAnnotText::MaxValues, top);
  TArray1S names;
  for (std::int32_t i : top)
    if (InRange(i, fields.size())) names.push_back(FieldName(table, fields[static_cast<std::size_t>(i)]));
  return Joined(names);
}

bool BuildAnnotations(const TData& data, const TArray2S& existing, const TAnnotSettings& settings,
                      TArray2S& rows) {
  rows.clear();
  // No chosen field yields false; a missing table still yields true, with no rows.
  if (settings.Fields.empty()) return false;
  if (data.Table == nullptr) return true;
  const TEDataSet& table = *data.Table;
  TAnnotHistograms h;
  constexpr int kBins = 10;
  // Histograms are built only for the unexpected modes; other modes pass empty ones, which
  // AnnotationText never reads.
  if (settings.Text == TAnnotText::Unexpected) {
    Histograms(table, h.Ranges, h.Counts, kBins);
    NormalizeHistograms(h.Counts);
  } else if (settings.Text == TAnnotText::UnexpectedInClass) {
    ClassHistograms(table, h.ClassRanges, h.ClassCounts, h.ClassList, kBins);
    NormalizeClassHistograms(h.ClassCounts);
  }
  const TArray1I records = AnnotationRecords(data, existing, settings);
  rows.reserve(records.size());
  for (std::int32_t q : records) {
    const std::int32_t row = InRange(q, data.RecordRows.size()) ? data.RecordRows[static_cast<std::size_t>(q)] : -1;
    // The annotation row is record index, font size, "Y" or "N" for the border, and the label
    // text.
    rows.push_back({std::to_string(q), std::to_string(settings.FontSize), settings.Border ? "Y" : "N",
                    AnnotationText(table, row, settings, h)});
  }
  return true;
}

void AnnotationsToTable(TData& data, const TArray2S& annotations) {
  // Every record starts with an empty text; a later annotation row for the same record overwrites
  // an earlier one.
  TArray1S texts(data.Values.size());
  for (const TArray1S& row : annotations) {
    if (row.size() <= static_cast<std::size_t>(kAnnotText)) continue;
    const std::optional<long long> r = ParseInt64(row[kAnnotRecord]);
    if (r && InRange(*r, texts.size())) texts[static_cast<std::size_t>(*r)] = row[kAnnotText];
  }
  // Each call appends another column named "Annot"; it does not replace an existing one.
  data.AddedNames.push_back("Annot");
  data.AddedValues.push_back(std::move(texts));
}

}  // namespace tessavo
