// The table window: a multiple-document child window that shows the tables
// of the current script, one page per table (tabs at the bottom), each as a
// grid: row numbers in the colours of the rows' marks (white when
// unmarked), unmarked rows greyed, records of the current data set's
// selection in their selection colours, the data set's used fields in bold
// and its added columns after the table's fields. A right click on a row
// number marks or unmarks the row; a right click elsewhere opens the
// command menu (PopupMenu1): selection, marks, sorts, "Syncronize",
// "Change table", "Add columns", "Transpose" and the exports "In Excel"
// and "In CSV".
//
// A grid is a QTableView over TTableGridModel, which reads the table's
// cells in place through TTableGrid (core/model/tablegrid.h): a table of
// 10^6 rows costs one integer per row. It exists at most once (form object
// frmTable, nullptr while it does not exist); the main window creates and
// rebuilds it when it refills its tables panel, and closing it frees it.
// Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/tablegrid.h"

class QAction;
class QMenu;

namespace Ui {
class frmTable;
}

namespace tessavo {

class TEDataSet;

// The cells of one grid: rows and columns without the header row and the
// row-number column, which are the view's headers.
class TTableGridModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TTableGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  TTableGrid& Grid() { return grid_; }
  const TTableGrid& Grid() const { return grid_; }
  // Refills from the table and, when it was made from that table, the
  // current data set (resets the model).
  void Fill(const TEDataSet* table, const TData* data);
  // The grid's rows changed order (sort, moved row): everything is shown again.
  void RowsReordered();
  // Brings the selection colours in line with the current data set.
  void RefreshRecords();
  // The table the grid shows, or nullptr once it no longer exists.
  TEDataSet* LiveTable() const;
  // The data set whose selections the page shows and acts on: the current
  // one while it exists and was made from the page's table, else nullptr
  // (another table's records have nothing to do with these rows).
  TData* PageDataSet() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  TTableGrid grid_;
  std::uint64_t serial_ = 0;  // of the table shown
  TRecordLookup lookup_;
};

// One page's grid.
class TMyStringGrid : public QTableView {
  Q_OBJECT
public:
  explicit TMyStringGrid(QWidget* parent = nullptr);
  TTableGridModel* GridModel() const { return model_; }

  // The grid rows (1-based, the header row being 0) of the selection
  // rectangle, from its top to its bottom; none without a selection.
  std::vector<int> RangeRows() const;
  // The grid column (0 the row numbers) of the selection's left edge as
  // shown, or -1.
  int RangeLeftColumn() const;
  // The grid columns in the order shown, the row numbers first.
  std::vector<int> ShownColumns() const;

signals:
  // A right click: grid column and row (-1 outside the cells), screen position.
  void RightClicked(int col, int row, QPoint globalPos);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TTableGridModel* model_;
};

class TfrmTable : public QWidget {
  Q_OBJECT
public:
  explicit TfrmTable(QWidget* parent = nullptr);  // FormCreate
  ~TfrmTable() override;                          // FormDestroy

  Ui::frmTable& Form() { return *ui_; }
  QMenu* PopupMenu1() const { return popupMenu1_; }

  // "Table - " and the name of the table whose page is shown.
  void ShowPageCaption();
  // Removes every page with its grid, the last page first.
  void ClearPages();
  // Adds a page for the table, filled, and makes it the active page.
  void AddTablePage(TEDataSet* table);
  // Refills the grid from the table and the current data set.
  void FillGrid(TMyStringGrid* grid, TEDataSet* table);
  // The grid of the visible page, or nullptr.
  TMyStringGrid* CurrentGrid() const;
  // Repaints the active page's grid; with Mode 1 refills it from CurTable
  // first.
  void RefreshGrid(int mode);

  // Handlers.
  void GridMouseDown(TMyStringGrid* grid, int col, int row, QPoint globalPos);
  void DBPageControlChange(int index);
  void PopupMenu1Popup();
  void N1Click(QAction* item);  // Select, Deselect, Reverse selection
  void N8Click();               // Mark
  void N6Click();               // Unmark
  void N10Click();              // Sort ascending
  void N11Click();              // Sort descending
  void itSelectedOnTopClick();  // Sort by colors
  void N5Click();               // Syncronize
  void N14Click();              // Change table
  void Addcolumns1Click();
  void N13Click();  // Transpose
  void Excel1Click();
  void CSV1Click();

  void SortByColumn(int col, bool ascending);
  void SortByColor();

protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose

private:
  void Repaint(TMyStringGrid* grid);
  std::vector<int> RangeTableRows(TMyStringGrid* grid) const;

  std::unique_ptr<Ui::frmTable> ui_;
  QMenu* popupMenu1_ = nullptr;
  bool rebuilding_ = false;
};

// The table window, or nullptr.
extern TfrmTable* frmTable;

// Frees the table window (with its MDI frame) when it exists.
void FreeTableWindow();
// The tables panel's part: without a current table the window is freed;
// otherwise it is created (or its pages removed), gets one page per table
// of the current script, shows the current table's page and is shown.
void RebuildTableWindow();
// Makes page index of the table window the active one, without telling the
// main window back (the tree already shows that table); nothing when there is
// no window or no such page.
void ShowTablePage(int index);

}  // namespace tessavo
