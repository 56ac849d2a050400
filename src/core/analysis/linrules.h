// Linear rules: a cascade of linear decision rules that separate the records
// of one class (the records whose table row has a chosen point-mark fill
// colour) from all other records. Each rule is a linear function of a few
// data fields and, from the second rule on, of the output of the rule before
// it; rules are trained by TrainLinearRule (numerics/solvers.h), evaluated on
// the data set's records or on the rows of another table, counted as true and
// false positives and negatives, and written as formulas. The linear
// separation machine window drives them.
//
// A record is on the positive side of a rule when the rule's output is above
// 0; an output of exactly 0 counts as negative.
//
// Gaps: Evaluate skips the terms of missing components. Training leaves out
// the records that have a gap in one of the rule's own fields (their terms
// would make every weight undefined); its counts are those of the records it
// used. Tests count every record.
//
// Errors: AddRule, Test and TestOnTable throw TessavoError and change nothing
// when they cannot work: no data set, targets that do not match the records,
// a field outside the data set, a class without a record or with every
// record, no complete record on one side, class means that are equal in every
// column of the rule (the learner finds no direction: the message names the
// fields), another table that lacks a field the rules need.
//
// Threading: user-interface thread; the per-record work runs on all cores
// (ParallelFor) with results identical to a serial run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/comtypes.h"
#include "core/scene/wincolor.h"

namespace tessavo {

class TData;
class TEDataSet;
class TLRuleMachine;

class TLRule {
public:
  // A rule on the given data fields of Machine's data set, chained to
  // Previous (nullptr for the first rule). Not trained yet: no weights.
  TLRule(TLRuleMachine& machine, TArray1I fields, const TLRule* previous);
  TLRule(const TLRule&) = delete;
  TLRule& operator=(const TLRule&) = delete;

  TArray1I Fields;        // data-field indices, in the order given
  TArray1D RuleWeights;   // bias, one weight per field, the previous rule's weight last (if any)
  std::uint8_t DiscreteAnswer = 0;  // the output is reduced to +1 / -1
  const TLRule* Previous = nullptr;
  std::int32_t TP = 0, TN = 0, FP = 0, FN = 0;  // counts of the last training or test
  double Sn = 0;      // TP / (TP + FN); 0 when nothing is in the class
  double Sp = 0;      // TP / (TP + FP); 0 when nothing is on the positive side
  double Margin = 0;  // the margin TrainLinearRule reported for the weights
  TLRuleMachine* Machine = nullptr;

  // The rule's output for record vector X (normalised units): bias plus the
  // weighted present fields, plus the weighted output of the previous rule;
  // +1 or -1 with DiscreteAnswer. A component past the end of X is missing.
  double Evaluate(const TArray1D& x) const;

  // The rule as a text: each weight by FormatCellNumber followed by its
  // field's name ("*" for the previous rule's output), joined by "+" except
  // before a negative weight, e.g. 0.5+1.25Height-0.3Weight.
  std::string GetFormula() const;

  // Trains the weights on the machine's records and targets and sets the
  // margin and the counts. Throws TessavoError (rule unchanged) as above.
  void Train();
  // Counts the machine's records by their targets.
  void Test();
  // Counts the marked rows of Table, whose fields are found by name: a row
  // is in the class when its fill colour is the machine's ClassColor; a row
  // with a needed cell that is not a number counts nowhere. Throws
  // TessavoError (counts unchanged) when Table lacks a field the cascade up
  // to this rule uses.
  void TestOnTable(const TEDataSet& table);

  // Every field index this rule and the rules before it use, ascending.
  TArray1I CascadeFields() const;

private:
  void SetRates();
  // The counts from one outcome per record or row (kNotCounted, kTP, kTN,
  // kFP, kFN in linrules.cpp), then the rates.
  void SetCounts(const std::vector<std::uint8_t>& outcome);
};

class TLRuleMachine {
public:
  TLRuleMachine() = default;
  TLRuleMachine(const TLRuleMachine&) = delete;
  TLRuleMachine& operator=(const TLRuleMachine&) = delete;

  // The rules in order, owned. A rule's Previous points into this list, so
  // only the last rule may be removed (RemoveLast, Clear).
  std::vector<std::unique_ptr<TLRule>> Rules;
  const TArray2D* TrainData = nullptr;  // the data set's Values [record][field]
  const TData* DataSet = nullptr;       // field names and value transforms
  TArray1I Targets;                     // 1 for a record of the class, 0 for another
  std::uint8_t DiscreteAnswer = 0;      // copied into every new rule
  std::int32_t NumIt = 100;             // iterations of the learner
  double Step = 1;                      // step of the learner (it sets its own)
  TColor ClassColor = 0;                // fill colour of the class

  // Makes Data the machine's data set (TrainData is its Values).
  void SetDataSet(const TData& data);
  // ClassColor := Color and Targets from the fill colours of the point marks
  // of the data set's records in its table.
  void SetClass(TColor color);

  // Creates a rule on Fields chained to the current last rule, trains it,
  // gives it the machine's DiscreteAnswer and appends it. When training is
  // refused the error passes on and the list is unchanged.
  TLRule& AddRule(const TArray1I& fields);
  void TestAll();
  // Checks first that Table has every field the rules use, then tests each.
  void TestAllOnTable(const TEDataSet& table);
  void RemoveLast();
  void Clear();
};

// The record vectors of another table's rows for a data set: the columns of
// the given data fields are found by name, and each cell (blanks trimmed) is
// converted and carried into the data set's units with TransformValue; an
// empty cell is a gap. Throws TessavoError when the table lacks one of the
// fields (naming it) or a field has no statistics.
class TTableRecordReader {
public:
  TTableRecordReader(const TData& data, const TEDataSet& table, const TArray1I& fields);
  // The rows that can be read (cells and marks both there).
  std::size_t Rows() const;
  // X (the data set's dimension, gaps where no field is read) for Row, and
  // whether its fill colour is ClassColor. False for a row that is not
  // marked or has a cell that is not a number. Thread-safe.
  bool Read(std::size_t row, TColor classColor, TArray1D& x, bool& inClass) const;

private:
  const TData& data_;
  const TEDataSet& table_;
  std::size_t dim_;
  std::vector<std::pair<std::size_t, std::size_t>> columns_;  // (data field, table column)
};

// 1 for each record of Data whose table row's point mark has fill colour
// Color, else 0 (also for a record whose row has no mark).
TArray1I ClassTargets(const TData& data, TColor color);

}  // namespace tessavo
