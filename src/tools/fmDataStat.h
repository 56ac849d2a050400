// "Calc Statistics": statistics of the current data set on seven pages
// ("Common", "Distances", "Correlations", "PCA", "Histograms", "Objects",
// "t-test"), each a grid of texts or a chart, copied to a spreadsheet by
// "In Excel". A right click on a bar of either chart offers "Select on map",
// which adds the records behind the bar to the data set's selection.
//
// Created at start-up, shown and hidden by the main window's button
// `tbbTableStatistic`; stays on top. Every number and text comes from core
// (core/analysis/datastat.h); the window keeps the results with the data set
// they were computed for and drops them as soon as another data set (or the
// same one with other values) is current. Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/analysis/datastat.h"
#include "core/model/context.h"

class QChart;
class QGraphicsSimpleTextItem;
class QChartView;
class QMenu;
class QTableView;

namespace Ui {
class fmDataStat;
}

namespace tessavo {

class TXLApplication;

// A grid of texts for a QTableView: the text and the font colour of each
// cell come from functions (so a large grid is formatted only where it is
// seen); the first rows and columns are fixed (drawn as headers).
class TTextGridModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using TextOf = std::function<std::string(int row, int col)>;
  using ColorOf = std::function<std::int32_t(int row, int col)>;  // kGridOwnColor: the grid's own (fixed cells too)
  using BackOf = std::function<std::int32_t(int row, int col)>;   // -1: none

  explicit TTextGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void Set(int rows, int cols, TextOf text, int fixedRows, int fixedCols, ColorOf color = {}, BackOf back = {});
  void SetTexts(TArray2S texts, int fixedRows, int fixedCols, ColorOf color = {}, BackOf back = {});
  void Clear();
  std::string Text(int row, int col) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : cols_; }
  QVariant data(const QModelIndex& index, int role) const override;

private:
  int rows_ = 0, cols_ = 0, fixedRows_ = 0, fixedCols_ = 0;
  TArray2S texts_;
  TextOf text_;
  ColorOf color_;
  BackOf back_;
};

class TfmDataStat : public QDialog {
  Q_OBJECT
public:
  explicit TfmDataStat(QWidget* parent = nullptr);
  ~TfmDataStat() override;

  Ui::fmDataStat& Form() { return *ui_; }
  QChart* HistogramChart() const { return chart1_; }
  QChart* DistanceChart() const { return chart2_; }
  const TBarChart& HistogramBars() const { return bars_; }
  // The texts of the marks above the histogram's bars ("Show Y values").
  QStringList HistogramMarks() const;
  const TBarChart& DistanceDiagram() const { return distBars_; }
  // The spreadsheet link of the last "In Excel" (nullptr before one).
  const TXLApplication* Spreadsheet() const { return xl_.get(); }

  // Handlers.
  void FormShow();
  void CalculateClick();
  void PageControlChange();
  void WndState();
  void ToExelClick();
  void sbDistForObjClick();
  void Button2Click();  // Compare
  void Button1Click();  // TS analysis
  void CalcCommon();
  void CalcDist();
  void CalcCorr();
  void CalcMGK();
  void CalcTTest();
  void TabSheet5Show();
  void TabSheet6Show();
  void TabSheet7Show();
  void seIntChange();
  void cbFieldsClick();
  void cbFieldMarkChange();
  void TableGridClick(int row);
  // A mouse click on bar `bar` of series `series` of a chart: the right
  // button remembers them and pops up that chart's menu.
  void HistogramBarClick(int series, int bar, Qt::MouseButton button);
  void DiagramBarClick(int series, int bar, Qt::MouseButton button);
  void N1Click();  // "Select on map" of a histogram bar
  void N2Click();  // "Select on map" of a distance bar
  // Called by the main window when the current objects move.
  void FollowCurrentObjects();
  QMenu* PopupMenu1() const { return popup1_; }
  QMenu* PopupMenu2() const { return popup2_; }

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;  // FormClose
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Recomputes the current objects and forgets every result that belongs to
  // another data set (or to this one before its values changed).
  void DropStaleResults();
  void ClearResults();
  // "Common" lists the current data set's fields (empty without one).
  void ListFields();
  // The widths of "Common"'s columns: 90 at least, results' texts whole.
  void CommonWidths();
  void Own();
  // "Calculation took..." on the PCA page while its results stand, else
  // the window's own caption.
  void ShowCaption();
  void RefreshHistograms();
  void PlaceMarks();
  void DrawBars(QChart* chart, const TBarChart& bars, bool labels, const QString& title, bool histogram);
  void SelectOnMap(const TArray1I& records);
  TTextGridModel* ModelOf(QTableView* view) const;

  std::unique_ptr<Ui::fmDataStat> ui_;
  std::unique_ptr<TXLApplication> xl_;
  TTextGridModel *grid1_, *grid2_, *grid3_, *grid4_, *grid5_, *verGrid_, *tableGrid_;
  QChart* chart1_ = nullptr;
  QChart* chart2_ = nullptr;
  QMenu* popup1_ = nullptr;
  QMenu* popup2_ = nullptr;
  bool placed_ = false;
  QString timing_;  // the caption of the last components run

  // The data set the results belong to, and its values' digest then.
  TObjectRef<TData> owner_;
  std::uint64_t ownerDigest_ = 0;
  // The data set whose fields "Common" lists before any result, and them.
  TObjectRef<TData> listed_;
  TArray1S listedNames_;
  TCommonStat common_;
  bool hasCommon_ = false;
  TPairDistances distances_;
  std::size_t distanceRecords_ = 0;
  TArray1I distanceRows_;
  TArray2D correlations_;
  // The histograms of the current table, for "Objects".
  TObjectRef<TEDataSet> histTable_;
  TObjectRef<TEDataSet> fieldsTable_;  // the table the field boxes list
  TArray2D ranges_, counts_, classRanges_;
  TArray3D classCounts_;
  TArray1I classList_;
  TBarChart bars_;
  int barsField_ = -1, barsBins_ = 0;
  bool barsUnified_ = false;
  TBarChart distBars_;
  int distRecord_ = -1;
  int clickSeries_ = -1, clickBar_ = -1;
  // The bar under the mouse in each chart.
  int hoverSeries_[2] = {-1, -1}, hoverBar_[2] = {-1, -1};
  // The marks above the histogram's bars and the top of each bar.
  std::vector<QGraphicsSimpleTextItem*> marks_;
  TArray1D markTops_;
};

}  // namespace tessavo
