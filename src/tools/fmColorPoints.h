// "Object analysis": clusters the records of the current data set by seven
// methods and colours them per cluster ("Clustering"), sizes them by a value
// ("Values analysis"), separates one mark colour from the others by a linear
// function ("LDA") and fits a field as a linear function of data fields
// ("LR"). Results go back as the data set's selection (colours and sizes),
// added table columns, point marks, merge links, additional spheres and the
// data set's discriminant and regression functions, which the map colourings
// "LDA" and "LRA" draw.
//
// Created at start-up, shown and hidden by the main window's "Analysis of
// objects" button; stays on top. The computing is core's
// (core/analysis/objectanalysis.h). K-means and the hierarchical clusterings
// run on a worker thread on a copy of the records, with a progress bar;
// "Cancel" stops them and leaves the marks as they were. Every result is
// kept with its data set (TResultOwner): another data set, or this one with
// other records or fields, never sees it. Main thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "core/analysis/objectanalysis.h"

namespace Ui {
class fmColorPoints;
}

class QMenu;

namespace tessavo {

class TECheckListBox;
class TEDataSet;

class TfmColorPoints : public QDialog {
  Q_OBJECT
public:
  explicit TfmColorPoints(QWidget* parent = nullptr);
  ~TfmColorPoints() override;

  Ui::fmColorPoints& Form() { return *ui_; }
  QMenu* PopupMenu1() const { return popup_; }

  // The fields the commands keep (see the header comment).
  TArray1I ClusterColors;  // one colour per row of the colour table
  TArray2I Clusters;
  TArray2D Centres;
  double ClusterThreshold = 0.3;
  TArray1D RecordValues;
  TArray1I ValueFieldIndices;
  TArray1I ClassColors;
  TArray1D LdaCoefs;
  TArray1D LrCoefs;
  TArray1D LrTargets;

  // Whether a clustering is running on the worker.
  bool ClusteringRunning() const { return run_ != nullptr; }

  // Handlers of the clustering page.
  void FormShow();
  // Called by the main window when the current objects move: what belongs
  // to a data set that is no longer current leaves the window.
  void FollowCurrentObjects();
  void cbMethodChange();
  void seClustNumChange();
  void sgTintsMouseDown(int row, int column);
  void ClusterAnalizeClick();
  void CancelClick();
  void NumToTableClick();
  void SpeedButton4Click();
  void RemColClick();
  void SpeedButton24Click();
  void btCloseClick();
  // Handlers of the other pages.
  void rbPrizClick();
  void rbMSEClick();
  void cbPriznChange();
  void ValueAnalizeClick();
  void RemSizeClick();
  void ValToTableClick();
  void SpeedButton12Click();
  void SpeedButton13Click();
  void SpeedButton14Click();
  void SpeedButton15Click();
  void SpeedButton17Click();
  void seQualChange();
  void SpeedButton19Click();
  void SpeedButton20Click();
  void InExcel1Click();
  void N1Click() {}

  // Updates the two quality labels and returns the number of errors.
  int CalcRegressionError();
  // LrCoefs[0] + sum of LrCoefs[j + 1] x[j].
  double CalcRegressionFunc(const TArray1D& x) const;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  struct TRun;
  int Method() const;
  int ClusterCount() const;
  void SetClusterCount(int n);
  void PaintTints();
  void ShowStatistics();
  void ClearClusterResult();
  void StartClustering(TClusterJob job);
  void FinishClustering(const std::shared_ptr<TRun>& run);
  void ApplyClustering(TClusterOutcome outcome);
  void ShowRunning(bool running);
  void StopRun();
  void Redraw();
  void AddColumn(const std::string& name, TArray1S cells);
  TArray1I ChosenFields(TECheckListBox* list) const;
  int ValueKind() const;
  void MarkRegression();
  void FillLists();
  // Fills "Field value" with the numeric fields of the shown table.
  void FillValueFields();
  // The table of the current data set (the current table without one).
  const TEDataSet* ShownTable() const;
  bool CurrentResults();
  // Clears what the window shows of another data set's results and fills
  // the lists anew when the current data set is not the one shown.
  void SyncShown();

  std::unique_ptr<Ui::fmColorPoints> ui_;
  QMenu* popup_ = nullptr;
  TResultOwner clusterOwner_, valuesOwner_, ldaOwner_, lrOwner_;
  int valuesKind_ = 0;
  std::shared_ptr<TRun> run_;
  QTimer progress_;
  QTimer watch_;
  TResultOwner shown_;
  bool placed_ = false;
};

}  // namespace tessavo
