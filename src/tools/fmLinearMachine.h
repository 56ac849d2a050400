// The linear separation machine window "Linear separation machine": a
// cascade of linear rules (core/analysis/linrules.h) that separates the
// records of one mark colour of the current table from the others, built on
// fields the user picks or by searching the single field that separates
// best, tested on the current data set or on another table of the current
// script, with a protocol in the memo and a scatter chart per rule with its
// separating line (core/analysis/linmachine.h computes the texts and charts).
//
// Created once at start-up (form object fmLinearMachine) and shown modally
// by the main window. The rules live as long as the window and stay while it
// is hidden; showing it again with another data set (or one whose fields
// changed) starts with no rules, since theirs name fields of the old one.
// Refusals (no field chosen, a class of one side only, equal class means, a
// table without a field the rules use) go to the main window's status bar;
// the memo holds the protocol.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

#include "core/analysis/linmachine.h"
#include "core/analysis/linrules.h"
#include "core/model/context.h"

class QGraphicsSimpleTextItem;
class QScatterSeries;
class QLineSeries;
class QValueAxis;

namespace Ui {
class fmLinearMachine;
}

namespace tessavo {

class TfmLinearMachine : public QDialog {
  Q_OBJECT
public:
  explicit TfmLinearMachine(QWidget* parent = nullptr);
  ~TfmLinearMachine() override;

  Ui::fmLinearMachine& Form() { return *ui_; }
  TLRuleMachine& Machine() { return *machine_; }
  // The class colours of the current table, the items of cbColor.
  const TArray1I& ClassColors() const { return classColors_; }
  // The chart shown last (points, labels, line, title).
  const TRuleChart& ShownChart() const { return chart_; }

  void FormShow();
  void tbbInsertRecordClick();
  void tbbZoomInClick();
  void tbbUndoClick();
  void tbbCancelClick();
  void tbbReplaceClick();
  void tbbFindNext2Click();
  void tbbDeleteRecordClick();
  void lbRulesClick();
  void cbLabelChange();

  void ReadSettings();
  void RefreshLists();
  void ShowRule(int index);
  void ShowTableTest(const TEDataSet& table);

  // The label of point Index of the class series (Class) or the other series.
  QString SeriesGetMarkText(bool inClass, int index) const;
  // A click on a bubble: its label as the chart's hint at the cursor.
  void SeriesHint(bool inClass, const QPointF& point);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormCreate();
  void AddMemo(const TArray1S& lines);
  void DrawChart();
  void PlaceLabels();
  void SelectLastRule();

  std::unique_ptr<Ui::fmLinearMachine> ui_;
  std::unique_ptr<TLRuleMachine> machine_;
  TArray1I classColors_;
  TRuleChart chart_;
  TColor chartClassColor_ = 0;
  // The data set the rules were built on, with its field names then.
  TObjectRef<TData> rulesData_;
  TArray1S rulesFields_;
  QLineSeries* series2_ = nullptr;
  QScatterSeries* series4_ = nullptr;
  QScatterSeries* series5_ = nullptr;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  std::vector<QGraphicsSimpleTextItem*> labels_;
  QStringList memoLines_;  // the lines written into the memo since it was cleared
};

}  // namespace tessavo
