// What the linear separation machine window computes and writes: the
// protocol lines of its tests, the search for the single field that
// separates best, and the scatter chart of a rule with its separating line.
// The window (tools/fmLinearMachine.*) reads its controls, calls these and
// shows the results.
//
// Number texts: fixed(w, d) is FormatFixed (d decimals, padded on the left to
// w characters); counts are plain integers. A percentage whose denominator
// is 0 is written as 0, like the rule's Sn and Sp.
//
// Threading: user-interface thread (the rules train on all cores).
#pragma once

#include <string>

#include "core/analysis/linrules.h"
#include "core/comtypes.h"
#include "core/scene/wincolor.h"

namespace tessavo {

class TData;
class TEDataSet;

// The four protocol lines of a tested rule: its formula;
// "TP=" TP " TN=" TN " (" fixed(4,2) of TP/(TP+FN)·100 "%)";
// "FP=" FP " FN=" FN " (" fixed(4,2) of TN/(TN+FP)·100 "%)";
// "Overall=" fixed(4,2) of (TP+TN)/all·100 "%".
TArray1S RuleTestLines(const TLRule& rule);

// The chart title of a rule: "TP=.. TN=.. xx.xx% FP=.. FN=.. xx.xx% Ov=xx.xx%
// Sn=xx.xx% Sp=xx.xx%".
std::string RuleChartTitle(const TLRule& rule);

// Find the best: for each candidate field in order, a trial rule on that
// field alone is added to Machine (trained, chained to the last rule),
// scored by e = FP/(TP+FP) + FN/(TN+FN) (a term whose denominator is 0 left
// out) and removed again. The lowest error wins; an error equal to the best
// within 1e-8 wins when its rule's margin is larger. Then a rule on the
// winning field is added for good. With Protocol, Lines gets
// "Starting find the best..." and one line per improvement. A field whose
// trial rule cannot be trained is passed over (with Protocol, its refusal
// is written as a line); when none can, the first refusal passes on and
// the machine is unchanged. Returns the index of the winning candidate.
int FindBestField(TLRuleMachine& machine, const TArray1I& fields, const TArray1S& names, bool protocol,
                  TArray1S& lines);

// The scatter chart of a rule: one point per record (or table row) in the
// class series or the other series, with its label, and the 100 points of
// the separating line.
struct TRuleChart {
  TArray2D ClassPoints;   // (x, y) per point of the class
  TArray2D OtherPoints;   // (x, y) per other point
  TArray1S ClassLabels;   // one per class point
  TArray1S OtherLabels;   // one per other point
  TArray2D Line;          // (x, y) of the separating line; empty when it cannot be drawn
  std::string Title;      // RuleChartTitle
  double MinX = 1e10, MaxX = -1e10, MinY = 1e10, MaxY = -1e10;  // over the points placed
};

// The chart point of record vector X for Rule: x = X[Fields[0]]; y = the
// previous rule's output when the rule has one, else X[Fields[last]] when
// it has two or more fields, else 0. False when x or y is a gap.
bool RuleChartPoint(const TLRule& rule, const TArray1D& x, double& px, double& py);

// The separating line W0 + W1 x + W[last] y = 0 as 100 points over the
// chart's extents (a vertical line from y = -1 for a rule of one field and
// no previous rule). Points that are not finite (W1 or W[last] 0 where the
// line divides by it) leave the line empty.
void SeparatingLine(const TLRule& rule, TRuleChart& chart);

// The chart of Rule over the records of Data: a record with Targets[r] > 0
// is a class point; its label is the trimmed cell of its table row in
// column LabelColumn (empty when there is none).
TRuleChart RuleChart(const TLRule& rule, const TData& data, const TArray1I& targets, int labelColumn);

// The chart of Rule over the marked rows of Table, their record vectors
// read as TLRule::TestOnTable does; a row whose fill colour is ClassColor
// is a class point, a row with a cell that is not a number is passed over.
TRuleChart TableChart(const TLRule& rule, const TData& data, const TEDataSet& table, TColor classColor,
                      int labelColumn);

}  // namespace tessavo
