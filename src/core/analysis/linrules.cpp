/*
 * Trains, evaluates and counts a cascade of linear rules over a data set's records or over the
 * marked rows of another table. Train gathers the records that are complete in the rule's own
 * fields into a matrix, with one extra column for the previous rule's output. It hands that matrix
 * to TrainLinearRule and stores the weights, margin and counts only when learning succeeds. Test
 * and TestOnTable give each record or row its own outcome slot in parallel, then SetCounts tallies
 * the slots serially. The machine owns the rules through unique_ptr; each rule's Previous points
 * at the rule before it, so Evaluate recurses down the chain.
 */
#include "core/analysis/linrules.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "core/numtext.h"
#include "core/io/table.h"
#include "core/model/dataset.h"
#include "core/numerics/parallel.h"
#include "core/numerics/solvers.h"

namespace tessavo {

namespace {

// Outcome of one record or row in a test.
enum : std::uint8_t { kNotCounted = 0, kTP, kTN, kFP, kFN };

// An output of exactly 0 is on the negative side: s = 0 gives FN for a class record and TN for
// another.
std::uint8_t Outcome(double s, bool inClass) {
  if (s > 0) return inClass ? kTP : kFP;
  return inClass ? kFN : kTN;
}

// A denominator of 0 or less gives 0.
double Ratio(std::int32_t a, std::int32_t b) { return b > 0 ? static_cast<double>(a) / b : 0.0; }

// Both checks run before any record is read, since the tests index Targets by record.
const TArray2D& CheckedRecords(const TLRuleMachine& m) {
  if (!m.TrainData) throw TessavoError("Linear rules: there is no data set.");
  if (m.Targets.size() != m.TrainData->size())
    throw TessavoError("Linear rules: the class targets do not match the records of the data set.");
  return *m.TrainData;
}

// The data set's Dimension wins (a negative one counts as 0); without a data set the width of the
// first record is used, and 0 when there are no records.
std::size_t FieldCount(const TLRuleMachine& m) {
  if (m.DataSet) return static_cast<std::size_t>(std::max(m.DataSet->Dimension, 0));
  return m.TrainData && !m.TrainData->empty() ? (*m.TrainData)[0].size() : 0;
}

// A field outside X counts as a gap, just like a missing value.
bool Present(const TArray1D& x, std::int32_t f) {
  return f >= 0 && static_cast<std::size_t>(f) < x.size() && !IsMissing(x[static_cast<std::size_t>(f)]);
}

}  // namespace

TLRule::TLRule(TLRuleMachine& machine, TArray1I fields, const TLRule* previous)
    : Fields(std::move(fields)), Previous(previous), Machine(&machine) {}

// n caps the fields at the available weights, so a shorter weight vector uses only the first
// fields. The previous rule's term needs a weight past the field weights: with Fields {2, 5} and
// weights (b, w1, w2, wp), s = b + w1·x2 + w2·x5 + wp·Previous(x). Previous applies its own
// DiscreteAnswer.
double TLRule::Evaluate(const TArray1D& x) const {
  if (RuleWeights.empty()) return 0.0;
  double s = RuleWeights[0];
  const std::size_t n = std::min(Fields.size(), RuleWeights.size() - 1);
  for (std::size_t i = 0; i < n; ++i)
    if (Present(x, Fields[i])) s += RuleWeights[i + 1] * x[static_cast<std::size_t>(Fields[i])];
  if (Previous && RuleWeights.size() >= Fields.size() + 2) s += RuleWeights.back() * Previous->Evaluate(x);
  if (DiscreteAnswer) s = s > 0 ? 1.0 : -1.0;
  return s;
}

// Each term is written with a trailing "+". Before a negative weight that "+" is popped, so
// whatever FormatCellNumber writes for the negative number joins the terms. The last pop removes
// the final "+". A weight without a known field name is written bare.
std::string TLRule::GetFormula() const {
  if (RuleWeights.empty()) return std::string();
  std::string text = FormatCellNumber(RuleWeights[0]) + "+";
  for (std::size_t i = 1; i < RuleWeights.size(); ++i) {
    if (RuleWeights[i] < 0) text.pop_back();
    std::string name;
    if (Previous && i == RuleWeights.size() - 1) {
      name = "*";
    } else if (i - 1 < Fields.size() && Machine && Machine->DataSet) {
      const TArray1S& names = Machine->DataSet->FieldNames;
      const std::int32_t f = Fields[i - 1];
      if (f >= 0 && static_cast<std::size_t>(f) < names.size()) name = names[static_cast<std::size_t>(f)];
    }
    text += FormatCellNumber(RuleWeights[i]) + name + "+";
  }
  text.pop_back();
  return text;
}

void TLRule::SetRates() {
  Sn = Ratio(TP, TP + FN);
  Sp = Ratio(TP, TP + FP);
}

// kNotCounted adds to none of the four counts, so rows that were skipped are not counted anywhere.
void TLRule::SetCounts(const std::vector<std::uint8_t>& outcome) {
  TP = TN = FP = FN = 0;
  for (std::uint8_t o : outcome) {
    TP += o == kTP;
    TN += o == kTN;
    FP += o == kFP;
    FN += o == kFN;
  }
  SetRates();
}

// Walks the Previous chain and then sorts and removes duplicates; e.g. {3, 1} on top of {1, 4}
// gives {1, 3, 4}.
TArray1I TLRule::CascadeFields() const {
  TArray1I all;
  for (const TLRule* r = this; r; r = r->Previous) all.insert(all.end(), r->Fields.begin(), r->Fields.end());
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

// Every check and the learning itself come before any member changes, so a throw leaves the rule's
// old weights and counts as they were.
void TLRule::Train() {
  const TArray2D& records = CheckedRecords(*Machine);
  const std::size_t dim = FieldCount(*Machine);
  if (Fields.empty() && !Previous) throw TessavoError("A linear rule needs at least one field.");
  for (std::int32_t f : Fields)
    if (f < 0 || static_cast<std::size_t>(f) >= dim)
      throw TessavoError("Linear rules: the data set has no field " + std::to_string(f) + ".");
  if (Machine->NumIt < 1) throw TessavoError("Linear rules: the number of iterations must be at least 1.");

  const TArray1I& targets = Machine->Targets;
  const std::size_t n = records.size();
  const auto inClass = [&](std::size_t r) { return targets[r] >= 1; };
  std::size_t k1 = 0;
  for (std::size_t r = 0; r < n; ++r) k1 += inClass(r) ? 1 : 0;
  // These two checks count all records; the two after the gap filter count only the records that
  // were used.
  if (k1 == 0) throw TessavoError("No record of the data set belongs to the class.");
  if (k1 == n) throw TessavoError("Every record of the data set belongs to the class: nothing to separate.");

  // Records with a gap in one of the rule's own fields are left out.
  std::vector<std::size_t> used;
  used.reserve(n);
  std::size_t used1 = 0;
  for (std::size_t r = 0; r < n; ++r) {
    bool complete = true;
    for (std::int32_t f : Fields) complete = complete && Present(records[r], f);
    if (!complete) continue;
    used.push_back(r);
    used1 += inClass(r) ? 1 : 0;
  }
  if (used1 == 0)
    throw TessavoError("No record of the class has values in every field of the rule.");
  if (used1 == used.size())
    throw TessavoError("No record outside the class has values in every field of the rule.");

  // The previous rule's output takes the last column, matching the weight layout bias, fields,
  // previous.
  const std::size_t cols = Fields.size() + (Previous ? 1 : 0);
  TArray2D matrix(used.size(), TArray1D(cols));
  TArray1I labels(used.size());
  // Each index writes only its own matrix row and label, so the chunks of 1024 never overlap.
  // Previous evaluates the full record, skipping its own gaps.
  ParallelFor(used.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const TArray1D& x = records[used[i]];
      TArray1D& row = matrix[i];
      for (std::size_t j = 0; j < Fields.size(); ++j) row[j] = x[static_cast<std::size_t>(Fields[j])];
      if (Previous) row[cols - 1] = Previous->Evaluate(x);
      labels[i] = inClass(used[i]) ? 1 : 0;
    }
  }, 1024);

  TArray1D w;
  int tp = 0, tn = 0, fp = 0, fn = 0;
  double margin = 0;
  TrainLinearRule(matrix, labels, w, tp, tn, fp, fn, Machine->NumIt, Machine->Step, margin);
  // The learner starts from the bisector of the class means; where they are
  // equal in every column it has no direction and answers the zero rule,
  // which would put every record on the negative side without a word.
  if (std::all_of(w.begin(), w.end(), [](double v) { return v == 0.0; })) {
    std::string names;
    for (std::int32_t f : Fields) {
      const TArray1S* all = Machine->DataSet ? &Machine->DataSet->FieldNames : nullptr;
      const std::size_t k = static_cast<std::size_t>(f);
      names += (names.empty() ? "" : ", ") + (all && k < all->size() ? "\"" + (*all)[k] + "\"" : std::to_string(f));
    }
    if (Previous) names += std::string(names.empty() ? "" : ", ") + "the previous rule's output";
    throw TessavoError("The class and the other records have equal means in " + names +
                       ": no linear rule can be learned from " + (cols > 1 ? "them." : "it."));
  }
  // Reached only after the zero-rule check, so a rule whose means are equal keeps its former
  // state.
  RuleWeights = std::move(w);
  Margin = margin;
  TP = tp;
  TN = tn;
  FP = fp;
  FN = fn;
  SetRates();
}

// Gaps are not filtered here; Evaluate skips their terms, so every record gets an outcome.
void TLRule::Test() {
  const TArray2D& records = CheckedRecords(*Machine);
  const TArray1I& targets = Machine->Targets;
  std::vector<std::uint8_t> outcome(records.size());
  ParallelFor(records.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) outcome[r] = Outcome(Evaluate(records[r]), targets[r] >= 1);
  }, 1024);
  SetCounts(outcome);
}

// The reader is built before any slot is written, so a missing field throws with the counts
// unchanged. Rows the reader refuses stay kNotCounted. X is per chunk because Read overwrites it.
void TLRule::TestOnTable(const TEDataSet& table) {
  const TData* data = Machine->DataSet;
  if (!data) throw TessavoError("Linear rules: there is no data set.");
  const TTableRecordReader reader(*data, table, CascadeFields());
  const std::size_t rows = reader.Rows();
  std::vector<std::uint8_t> outcome(rows, kNotCounted);
  ParallelFor(rows, [&](std::size_t b, std::size_t e) {
    TArray1D x;
    for (std::size_t r = b; r < e; ++r) {
      bool inClass = false;
      if (!reader.Read(r, Machine->ClassColor, x, inClass)) continue;
      outcome[r] = Outcome(Evaluate(x), inClass);
    }
  }, 512);
  SetCounts(outcome);
}

// Every field is checked, probed for statistics and found by name before anything is read, so a
// bad field fails at construction.
TTableRecordReader::TTableRecordReader(const TData& data, const TEDataSet& table, const TArray1I& fields)
    : data_(data), table_(table), dim_(static_cast<std::size_t>(std::max(data.Dimension, 0))) {
  for (std::int32_t f : fields) {
    const std::size_t k = static_cast<std::size_t>(f);
    if (f < 0 || k >= data.FieldNames.size())
      throw TessavoError("Linear rules: the data set has no field " + std::to_string(f) + ".");
    (void)data.TransformValue(f, 0.0);  // throws when the field has no statistics
    const int c = table.FieldIndex(data.FieldNames[k]);
    if (c < 0) throw TessavoError("The table \"" + table.Name + "\" has no field \"" + data.FieldNames[k] + "\".");
    columns_.emplace_back(k, static_cast<std::size_t>(c));
  }
}

// Rows beyond either list cannot be read, so the shorter of the two lists sets the count.
std::size_t TTableRecordReader::Rows() const { return std::min(table_.Cells.size(), table_.Marks.size()); }

// X starts as all gaps, so fields the reader does not read and empty cells stay missing. Only
// spaces are trimmed. A cell that does not parse returns false with X partly filled.
bool TTableRecordReader::Read(std::size_t row, TColor classColor, TArray1D& x, bool& inClass) const {
  if (row >= Rows()) return false;
  const TArray1I& mark = table_.Marks[row];
  if (mark.size() < static_cast<std::size_t>(TPointMark::kSize) || mark[TPointMark::Marked] <= 0) return false;
  x.assign(dim_, MissingValue());
  for (const auto& [k, c] : columns_) {
    std::string_view cell = table_.Cells.Cell(row, c);  // empty past the end of the row
    while (!cell.empty() && cell.front() == ' ') cell.remove_prefix(1);
    while (!cell.empty() && cell.back() == ' ') cell.remove_suffix(1);
    if (cell.empty()) continue;  // a gap: the term is skipped
    const std::optional<double> v = ParseDouble(cell);
    if (!v) return false;
    x[k] = data_.TransformValue(static_cast<int>(k), *v);
  }
  inClass = static_cast<TColor>(mark[TPointMark::FillColor]) == classColor;
  return true;
}

// Targets are not rebuilt here; SetClass must follow, or CheckedRecords throws when the record
// counts differ.
void TLRuleMachine::SetDataSet(const TData& data) {
  DataSet = &data;
  TrainData = &data.Values;
}

// Without a data set, Targets becomes empty.
void TLRuleMachine::SetClass(TColor color) {
  ClassColor = color;
  Targets = DataSet ? ClassTargets(*DataSet, color) : TArray1I();
}

// Train runs before the push, so a refusal leaves Rules unchanged. The unique_ptr keeps each
// rule's address stable as the vector grows, so Previous pointers stay valid.
TLRule& TLRuleMachine::AddRule(const TArray1I& fields) {
  const TLRule* previous = Rules.empty() ? nullptr : Rules.back().get();
  auto rule = std::make_unique<TLRule>(*this, fields, previous);
  rule->Train();
  rule->DiscreteAnswer = DiscreteAnswer;
  Rules.push_back(std::move(rule));
  return *Rules.back();
}

// Checked once before the loop so a missing data set fails before any rule's counts change.
void TLRuleMachine::TestAll() {
  CheckedRecords(*this);
  for (auto& r : Rules) r->Test();
}

void TLRuleMachine::TestAllOnTable(const TEDataSet& table) {
  // The last rule's cascade uses every field of the list: a missing one is
  // reported before any count changes.
  if (Rules.empty()) return;
  if (!DataSet) throw TessavoError("Linear rules: there is no data set.");
  (void)TTableRecordReader(*DataSet, table, Rules.back()->CascadeFields());
  for (auto& r : Rules) r->TestOnTable(table);
}

void TLRuleMachine::RemoveLast() {
  if (!Rules.empty()) Rules.pop_back();
}

// Popping from the back keeps each removed rule the last one, so no remaining rule points at a
// freed one.
void TLRuleMachine::Clear() {
  while (!Rules.empty()) Rules.pop_back();
}

// There is one target per RecordRows entry. A missing table, a row outside Marks or a mark too
// short for a fill colour leaves the target at 0.
TArray1I ClassTargets(const TData& data, TColor color) {
  TArray1I targets(data.RecordRows.size(), 0);
  if (!data.Table) return targets;
  const TArray2I& marks = data.Table->Marks;
  for (std::size_t r = 0; r < targets.size(); ++r) {
    const std::int32_t row = data.RecordRows[r];
    if (row < 0 || static_cast<std::size_t>(row) >= marks.size()) continue;
    const TArray1I& mark = marks[static_cast<std::size_t>(row)];
    if (mark.size() > TPointMark::FillColor && static_cast<TColor>(mark[TPointMark::FillColor]) == color)
      targets[r] = 1;
  }
  return targets;
}

}  // namespace tessavo
