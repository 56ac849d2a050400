/*
 * Builds what the linear separation machine window shows from the rules of linrules.h: the
 * protocol text and title of a tested rule, a search that tries each candidate field as a
 * temporary last rule of the machine, and scatter charts. RuleChartPoint places one record vector
 * on the chart, AddPoint sorts it into the class or other series and widens the extents, and
 * SeparatingLine then draws the rule's line across those extents. The chart must therefore be
 * filled with points before SeparatingLine runs. FindBestField changes the machine by adding rules
 * and removing them again.
 */
#include "core/analysis/linmachine.h"

#include <cmath>
#include <optional>

#include "core/numtext.h"
#include "core/io/table.h"
#include "core/model/dataset.h"

namespace tessavo {

namespace {

// A zero denominator gives 0 instead of a division by zero; e.g. Percent(3, 4) = 75.
double Percent(std::int32_t a, std::int32_t b) { return b != 0 ? 100.0 * a / b : 0.0; }

std::string Fixed42(double v) { return FormatFixed(v, 2, 4); }
std::string Fixed22(double v) { return FormatFixed(v, 2, 2); }

std::string Int(std::int32_t v) { return std::to_string(v); }

// FP / (TP + FP) + FN / (TN + FN), a term whose denominator is 0 left out.
double SearchError(const TLRule& r) {
  double e = 0;
  if (r.TP + r.FP != 0) e += static_cast<double>(r.FP) / (r.TP + r.FP);
  if (r.TN + r.FN != 0) e += static_cast<double>(r.FN) / (r.TN + r.FN);
  return e;
}

// An empty label stands for no table, a record without a table row (-1) or no label column.
std::string Label(const TEDataSet* table, std::int32_t row, int column) {
  if (table == nullptr || row < 0 || column < 0) return std::string();
  return std::string(TrimText(table->Cells.Cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column))));
}

// The extents start at ±1e10 in TRuleChart, so the first point placed sets all four of them.
void AddPoint(TRuleChart& c, bool inClass, double x, double y, std::string label) {
  (inClass ? c.ClassPoints : c.OtherPoints).push_back({x, y});
  (inClass ? c.ClassLabels : c.OtherLabels).push_back(std::move(label));
  c.MinX = std::min(c.MinX, x);
  c.MaxX = std::max(c.MaxX, x);
  c.MinY = std::min(c.MinY, y);
  c.MaxY = std::max(c.MaxY, y);
}

}  // namespace

TArray1S RuleTestLines(const TLRule& r) {
  const std::int32_t all = r.TP + r.TN + r.FP + r.FN;
  return {r.GetFormula(),
          "TP=" + Int(r.TP) + " TN=" + Int(r.TN) + " (" + Fixed42(Percent(r.TP, r.TP + r.FN)) + "%)",
          "FP=" + Int(r.FP) + " FN=" + Int(r.FN) + " (" + Fixed42(Percent(r.TN, r.TN + r.FP)) + "%)",
          "Overall=" + Fixed42(Percent(r.TP + r.TN, all)) + "%"};
}

std::string RuleChartTitle(const TLRule& r) {
  const std::int32_t all = r.TP + r.TN + r.FP + r.FN;
  return "TP=" + Int(r.TP) + " TN=" + Int(r.TN) + " " + Fixed42(Percent(r.TP, r.TP + r.FN)) + "% FP=" + Int(r.FP) +
         " FN=" + Int(r.FN) + " " + Fixed42(Percent(r.TN, r.TN + r.FP)) + "% Ov=" +
         Fixed42(Percent(r.TP + r.TN, all)) + "%" + " Sn=" + Fixed42(r.Sn * 100) + "% Sp=" + Fixed42(r.Sp * 100) +
         "%";
}

// The lambda falls back to the field number when Names is shorter than Fields.
int FindBestField(TLRuleMachine& m, const TArray1I& fields, const TArray1S& names, bool protocol,
                  TArray1S& lines) {
  if (fields.empty()) throw TessavoError("There is no field left to search.");
  const auto name = [&](std::size_t i) { return i < names.size() ? names[i] : std::to_string(fields[i]); };
  // SearchError is at most 2, so the first field that trains always beats the starting 1e10.
  double bestError = 1e10, bestMargin = 0;
  std::size_t best = 0;
  bool anyTrained = false;
  std::optional<TessavoError> firstRefusal;
  if (protocol) lines.push_back("Starting find the best...");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    try {
      m.AddRule({fields[i]});
    } catch (const TessavoError& e) {
      if (!firstRefusal) firstRefusal = e;
      if (protocol) lines.push_back(name(i) + ": " + e.what());
      continue;
    }
    // AddRule has just appended the trial rule, so it is the last one; it is removed again at the
    // end of the loop.
    const TLRule& trial = *m.Rules.back();
    const double e = SearchError(trial);
    anyTrained = true;
    if (e < bestError) {
      bestError = e;
      best = i;
      bestMargin = trial.Margin;
      if (protocol) lines.push_back("Er=" + Fixed22(bestError) + " " + name(i));
    }
    // Right after an improvement, bestMargin already equals this trial's margin, so the tie branch
    // cannot fire for the same field.
    if (std::abs(e - bestError) < 1e-8 && trial.Margin > bestMargin) {
      const std::string previous = name(best);
      const double previousMargin = bestMargin;
      bestError = e;
      best = i;
      bestMargin = trial.Margin;
      if (protocol)
        lines.push_back("Er=" + Fixed22(bestError) + " " + name(i) + "(" + Fixed22(trial.Margin) + ")" +
                        " better than " + previous + "(" + Fixed22(previousMargin) + ")");
    }
    m.RemoveLast();
  }
  // Reached only when every AddRule call threw, so firstRefusal is set and no rule was left
  // behind.
  if (!anyTrained) throw *firstRefusal;
  // The winner is trained again as the machine's new last rule; its Previous is the same rule the
  // trials were chained to.
  m.AddRule({fields[best]});
  return static_cast<int>(best);
}

// A field outside X reads as MissingValue; the point is refused when either coordinate is not
// finite.
bool RuleChartPoint(const TLRule& rule, const TArray1D& x, double& px, double& py) {
  const auto component = [&](std::int32_t f) {
    return f >= 0 && static_cast<std::size_t>(f) < x.size() ? x[static_cast<std::size_t>(f)] : MissingValue();
  };
  px = rule.Fields.empty() ? 0.0 : component(rule.Fields.front());
  if (rule.Previous != nullptr)
    py = rule.Previous->Evaluate(x);
  else if (rule.Fields.size() >= 2)
    py = component(rule.Fields.back());
  else
    py = 0;
  return std::isfinite(px) && std::isfinite(py);
}

// The line is cleared first and filled only at the end, so any non-finite point leaves it empty.
// With weights (1, 2) the branch for two weights gives x = -0.5 and y from -1 in steps of 0.02 up
// to 0.98. With (1, 1, -1) and x extents 0 to 10, x runs 0, 0.1, …, 9.9 and y = x + 1.
void SeparatingLine(const TLRule& rule, TRuleChart& c) {
  c.Line.clear();
  const TArray1D& w = rule.RuleWeights;
  if (w.size() < 2) return;
  const double last = w.back();
  TArray2D line;
  for (int k = 0; k < 100; ++k) {
    double x = 0, y = 0;
    if (w.size() == 2) {
      x = -w[0] / w[1];
      y = -1 + 0.02 * k;
    } else if (last != 0) {
      x = c.MinX + k * (c.MaxX - c.MinX) / 100;
      y = (-w[1] * x - w[0]) / last;
    } else {
      y = c.MinY + k * (c.MaxY - c.MinY) / 100;
      x = -w[0] / w[1];
    }
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    line.push_back({x, y});
  }
  c.Line = std::move(line);
}

// A record beyond Targets goes to the other series; a record beyond RecordRows gets row -1 and
// thus an empty label.
TRuleChart RuleChart(const TLRule& rule, const TData& data, const TArray1I& targets, int labelColumn) {
  TRuleChart c;
  c.Title = RuleChartTitle(rule);
  const TArray2D& values = data.Values;
  for (std::size_t r = 0; r < values.size(); ++r) {
    double x = 0, y = 0;
    if (!RuleChartPoint(rule, values[r], x, y)) continue;
    const std::int32_t row = r < data.RecordRows.size() ? data.RecordRows[r] : -1;
    AddPoint(c, r < targets.size() && targets[r] > 0, x, y, Label(data.Table, row, labelColumn));
  }
  SeparatingLine(rule, c);
  return c;
}

// The reader throws like TestOnTable when the table lacks a cascade field. Rows it cannot read are
// skipped, and X is reused because Read reassigns it.
TRuleChart TableChart(const TLRule& rule, const TData& data, const TEDataSet& table, TColor classColor,
                      int labelColumn) {
  TRuleChart c;
  c.Title = RuleChartTitle(rule);
  const TTableRecordReader reader(data, table, rule.CascadeFields());
  TArray1D x;
  for (std::size_t r = 0; r < reader.Rows(); ++r) {
    bool inClass = false;
    if (!reader.Read(r, classColor, x, inClass)) continue;
    double px = 0, py = 0;
    if (!RuleChartPoint(rule, x, px, py)) continue;
    AddPoint(c, inClass, px, py, Label(&table, static_cast<std::int32_t>(r), labelColumn));
  }
  SeparatingLine(rule, c);
  return c;
}

}  // namespace tessavo
