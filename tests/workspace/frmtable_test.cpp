// The table window: pages built by the tables panel, what a grid shows (row
// numbers in mark colours, greyed unmarked rows, selection colours, bold
// used fields, added columns), right clicks, and every command of its menu
// on a small table: selection, marks, sorts, "Syncronize" with the
// selection remapped, "Change table" failing and succeeding, "Add columns",
// "Transpose", "In CSV" (byte for byte, columns as shown) and "In Excel"
// (the workbook read back by openpyxl).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QStyle>
#include <QtTest>
#include <cmath>
#include <memory>

#include "recordingopener.h"
#include "core/io/table.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "scripteddialogs.h"
#include "ui_frmMainWnd.h"
#include "ui_frmTable.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmTable.h"
#include "workspace/qtcolor.h"
#include "workspace/selectionstyle.h"
#include "workspace/xlappl.h"

using namespace tessavo;

namespace {

QString Bytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return QString::fromUtf8(f.readAll());
}

}  // namespace

class TableWindowTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::unique_ptr<TfrmMainWnd> w_;
  QStringList opened_;

  // Script A with table t.tvt (n float width 5, name string width 12; five
  // rows) and u.tvt, and data set D1 on t using n, with records for rows
  // 0, 2, 3 and 4 (values as in the table, no normalisation step).
  void MakeProject() {
    w_->Add(0);
    Project->AddScript("A");
    w_->Add(1);
    TScript& a = *Project->Scripts[0];
    auto t = std::make_unique<TEDataSet>();
    t->Name = "t.tvt";
    t->FieldNames = {"n", "name"};
    t->FieldTypes = {ftFloat, ftString};
    t->FieldCount = 2;
    t->ColWidths = {5, 12};
    t->Cells = TArray2S{{"3", "b"}, {"", "B"}, {"10", "a"}, {"2", " 12 "}, {"7", "x"}};
    t->RowCount = 5;
    t->ResetMarks();
    a.AddTable(std::move(t));
    w_->Add(3);
    auto u = std::make_unique<TEDataSet>();
    u->Name = "u.tvt";
    u->FieldNames = {"z"};
    u->FieldTypes = {ftFloat};
    u->FieldCount = 1;
    u->ColWidths = {3};
    u->Cells = TArray2S{{"1"}};
    u->RowCount = 1;
    u->ResetMarks();
    a.AddTable(std::move(u));
    w_->Add(3);
    a.CurrentTable = 0;
    a.AddData("D1");
    w_->Add(2);
    TData& d = D1();
    d.Table = a.Tables[0].get();
    d.FieldNames = {"n"};
    d.UseFlags = {1, 0};
    d.Dimension = 1;
    d.LogFlags = d.HypTanFlags = d.UnitIntFlags = d.SigFlags = {0};
    d.NormStatLow.assign(4, {0});
    d.NormStatHigh.assign(4, {0});
    d.Values = {{3}, {10}, {2}, {7}};
    d.RecordRows = {0, 2, 3, 4};
    d.RecordCount = 4;
    a.CurrentData = 0;
    GetCurrentObjects();
  }
  TData& D1() { return *Project->Scripts[0]->DataSets[0]; }
  TEDataSet& T() { return *Project->Scripts[0]->Tables[0]; }
  TMyStringGrid* Grid() { return frmTable->CurrentGrid(); }
  TTableGridModel* Model() { return Grid()->GridModel(); }
  QString Cell(int gridRow, int gridCol) { return QString::fromStdString(Model()->Grid().Text(gridRow, gridCol)); }
  QStringList Column(int gridCol) {
    QStringList out;
    for (int r = 1; r < Model()->Grid().RowCount(); ++r) out << Cell(r, gridCol);
    return out;
  }
  QVariant CellRole(int gridRow, int gridCol, int role) {
    return Model()->data(Model()->index(gridRow - 1, gridCol - 1), role);
  }
  // Selects grid rows top..bottom in grid column col.
  void SelectRange(int top, int bottom, int col = 1) {
    QItemSelection s(Model()->index(top - 1, col - 1), Model()->index(bottom - 1, col - 1));
    Grid()->selectionModel()->select(s, QItemSelectionModel::ClearAndSelect);
  }
  QAction* Item(const char* name) { return frmTable->PopupMenu1()->findChild<QAction*>(name); }
  // The right click on grid row Row's number.
  void RightClickRowNumber(int row) {
    QHeaderView* v = Grid()->verticalHeader();
    const QPoint at(5, v->sectionViewportPosition(row - 1) + 3);
    QTest::mousePress(v->viewport(), Qt::RightButton, {}, at);
  }
  void ShowWindow() {
    w_->UpdateSB(2);
    QVERIFY(frmTable != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(frmTable));
  }

private slots:
  void init() {
    QDir::setCurrent(dir_.path());
    opened_.clear();
    SetDocumentOpener(std::make_unique<testing::RecordingOpener>(&opened_));
    SetMarkStyleSource(nullptr);
    SetPickStyleSource(nullptr);
    w_ = std::make_unique<TfrmMainWnd>();
    w_->resize(900, 700);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    MakeProject();
  }
  void cleanup() {
    w_.reset();
    QVERIFY(frmTable == nullptr);
    SetDocumentOpener(nullptr);
    SetMarkStyleSource(nullptr);
    SetPickStyleSource(nullptr);
  }

  void pagesFollowTheTablesPanelAndClosingFreesTheWindow() {
    QVERIFY(frmTable == nullptr);
    ShowWindow();
    QTabWidget* pages = frmTable->Form().DBPageControl;
    QVERIFY(pages->isVisible());
    QCOMPARE(pages->tabPosition(), QTabWidget::South);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabText(0), QString("t.tvt"));
    QCOMPARE(pages->tabText(1), QString("u.tvt"));
    QCOMPARE(pages->currentIndex(), 0);
    // The caption names the table whose page is shown, not the last one added.
    QCOMPARE(frmTable->windowTitle(), QString("Table - t.tvt"));
    QVERIFY(qobject_cast<QMdiSubWindow*>(frmTable->parentWidget()) != nullptr);
    // Picking the other page makes its table current.
    pages->setCurrentIndex(1);
    QCOMPARE(frmTable->windowTitle(), QString("Table - u.tvt"));
    QCOMPARE(Project->Scripts[0]->CurrentTable, 1);
    QCOMPARE(w_->Form().lbTable->currentRow(), 1);
    GetCurrentObjects();
    QCOMPARE(CurTable, Project->Scripts[0]->Tables[1].get());
    // A refill of the panel rebuilds the pages with the current one active.
    TfrmTable* first = frmTable;
    w_->UpdateSB(2);
    QCOMPARE(frmTable, first);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->currentIndex(), 1);
    // Picking a table in the object tree shows its page.
    w_->BuildObjectTree();
    w_->TDMClick(3, 0);
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(Project->Scripts[0]->CurrentTable, 0);
    w_->TDMClick(3, 1);
    QCOMPARE(pages->currentIndex(), 1);
    // Closing frees it; the next refill makes a new one.
    frmTable->parentWidget()->close();
    QTRY_VERIFY(frmTable == nullptr);
    w_->UpdateSB(2);
    QVERIFY(frmTable != nullptr);
    // Without a current table the refill frees it.
    Project->Scripts[0]->CurrentTable = 5;
    w_->UpdateSB(2);
    QVERIFY(frmTable == nullptr);
  }

  void theGridShowsTheTableMarksSelectionAndAddedColumns() {
    D1().AddedNames = {"Weights", "Annot"};
    D1().AddedValues = {{"0.5", "1", "2", "3"}, {"p", "q", "r", "s"}};
    T().Marks[1][TPointMark::Marked] = 0;  // row 2 unmarked, no record
    T().Marks[0][TPointMark::FillColor] = 0x00FF00;
    ShowWindow();
    QHeaderView* h = Grid()->horizontalHeader();
    QCOMPARE(Model()->columnCount(), 2 + 2);
    QCOMPARE(h->sectionSize(0), 35);
    QCOMPARE(h->sectionSize(1), 84);
    QCOMPARE(h->sectionSize(2), 60);  // added columns keep the default width
    QCOMPARE(Grid()->verticalHeader()->width(), 30);
    QCOMPARE(Grid()->verticalHeader()->defaultSectionSize(), 17);
    QCOMPARE(Grid()->font().pointSize(), 7);
    QCOMPARE(Model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Weights"));
    QCOMPARE(Column(2), (QStringList{"b", "B", "a", "12", "x"}));  // trimmed
    QCOMPARE(Column(3), (QStringList{"0.5", "", "1", "2", "3"}));  // row 2 has no record
    QCOMPARE(Column(4), (QStringList{"p", "", "q", "r", "s"}));
    // Used fields in bold, exact names only.
    QVERIFY(Model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    QVERIFY(Model()->headerData(1, Qt::Horizontal, Qt::FontRole).isNull());
    D1().FieldNames = {"N"};
    QVERIFY(Model()->headerData(0, Qt::Horizontal, Qt::FontRole).isNull());
    D1().FieldNames = {"n"};
    // Row numbers in the mark's fill colour, white when unmarked; unmarked
    // rows' cells in the button-face colour.
    QCOMPARE(Model()->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QString("1"));
    QCOMPARE(Model()->headerData(0, Qt::Vertical, Qt::ForegroundRole).value<QColor>(), QColor(0, 255, 0));
    QCOMPARE(Model()->headerData(1, Qt::Vertical, Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    // A light mark colour is written on a dark ground, a dark one on the
    // header's own.
    T().Marks[0][TPointMark::FillColor] = 0x00FFFF;  // yellow
    const QColor text = Model()->headerData(0, Qt::Vertical, Qt::ForegroundRole).value<QColor>();
    const QVariant ground = Model()->headerData(0, Qt::Vertical, Qt::BackgroundRole);
    QCOMPARE(text, QColor(255, 255, 0));
    QVERIFY(ground.isValid());
    auto luminance = [](const QColor& c) {
      auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
      return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    QVERIFY((luminance(text) + 0.05) / (luminance(ground.value<QColor>()) + 0.05) >= 4.5);
    T().Marks[0][TPointMark::FillColor] = 0x800000;  // navy
    QVERIFY(Model()->headerData(0, Qt::Vertical, Qt::BackgroundRole).isNull());
    T().Marks[0][TPointMark::FillColor] = 0x00FF00;
    QCOMPARE(CellRole(2, 1, Qt::ForegroundRole).value<QColor>(), QApplication::palette().color(QPalette::Button));
    QVERIFY(CellRole(1, 1, Qt::ForegroundRole).isNull());
    // A record selected in red: red cells with the text in 0xFFFF00, also on
    // an unmarked row.
    D1().SelRecords = {1};  // row 3
    D1().SelColors = {0x0000FF};
    D1().SelSizes = {5};
    T().Marks[2][TPointMark::Marked] = 0;
    Grid()->viewport()->repaint();
    QCOMPARE(CellRole(3, 1, Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
    QCOMPARE(CellRole(3, 1, Qt::ForegroundRole).value<QColor>(), ToQColor(0xFFFF00));
    QVERIFY(CellRole(4, 1, Qt::BackgroundRole).isNull());

    // A column of short values is wide enough for them: none is cut.
    T().Cells = TArray2S{{"5.1", "b"}, {"", "B"}, {"4.9", "a"}, {"7.0", " 12 "}, {"6.3", "x"}};
    T().ColWidths = {3, 12};
    frmTable->FillGrid(Grid(), &T());
    {
      const QFontMetrics fm(Grid()->font());
      const int margins = 2 * (Grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grid()) + 1);
      const int room = h->sectionSize(0) - margins - 1;
      for (const char* value : {"5.1", "4.9", "7.0", "6.3"})
        QCOMPARE(fm.elidedText(value, Qt::ElideRight, room), QString(value));
      QCOMPARE(h->sectionSize(1), 84);
    }
    T().Cells = TArray2S{{"3", "b"}, {"", "B"}, {"10", "a"}, {"2", " 12 "}, {"7", "x"}};
    T().ColWidths = {5, 12};
    frmTable->FillGrid(Grid(), &T());

    if (!qEnvironmentVariableIsEmpty("TESSAVO_SCREENSHOTS")) {
      D1().SelRecords = {1, 3};
      D1().SelColors = {0x0000FF, 0x00FFFF};
      T().Marks[3][TPointMark::FillColor] = 0x0000C0;
      T().Marks[4][TPointMark::FillColor] = 0x00FFFF;  // yellow
      frmTable->parentWidget()->resize(420, 260);
      SelectRange(4, 5, 2);
      QTest::qWait(100);
      w_->grab().save(qEnvironmentVariable("TESSAVO_SCREENSHOTS") + "/table-window.png");
    }
  }

  // The page of another table than the current data set's shows none of
  // that data set's selection colours, added columns or used fields (its
  // rows are not that data set's records), and selects nothing in it; the
  // data set's own page shows them all.
  void aPageShowsOnlyTheDataSetOfItsOwnTable() {
    SetPickStyleSource([] { return TPickStyle{0x0000FF, 6}; });
    D1().AddedNames = {"Cluster"};
    D1().AddedValues = {{"1", "2", "1", "2"}};
    D1().SelRecords = {0, 1, 2, 3};
    D1().SelColors = {0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF};
    D1().SelSizes = {5, 5, 5, 5};
    TEDataSet& u = *Project->Scripts[0]->Tables[1];
    u.FieldNames = {"n"};  // named as the field D1 uses
    u.Cells = TArray2S{{"1"}, {"2"}, {"3"}};
    u.RowCount = 3;
    u.ResetMarks();
    ShowWindow();
    QTabWidget* pages = frmTable->Form().DBPageControl;
    for (int page : {1, 0, 1}) {
      pages->setCurrentIndex(page);
      GetCurrentObjects();
      QCOMPARE(CurDataset, &D1());
      Grid()->viewport()->repaint();
      const bool own = page == 0;
      QCOMPARE(Model()->columnCount(), own ? 3 : 1);
      QCOMPARE(Model()->PageDataSet(), own ? &D1() : nullptr);
      QCOMPARE(Model()->headerData(0, Qt::Horizontal, Qt::FontRole).isNull(), !own);
      for (int row = 1; row <= 3; ++row) {
        const QVariant ground = CellRole(row, 1, Qt::BackgroundRole);
        if (!own) {
          QVERIFY2(ground.isNull(), qPrintable(QStringLiteral("row %1").arg(row)));
          QVERIFY(CellRole(row, 1, Qt::ForegroundRole).isNull());
        } else if (row != 2) {
          QVERIFY(ground.isValid());  // rows 1 and 3 are records 0 and 1
        }
      }
      frmTable->PopupMenu1Popup();
      QCOMPARE(Item("N1")->isVisible(), own);
      frmTable->PopupMenu1()->close();
    }
    // A "Select" on the other table's page leaves the data set alone.
    pages->setCurrentIndex(1);
    SelectRange(1, 3);
    Item("N1")->trigger();
    QCOMPARE(D1().SelRecords, (TArray1I{0, 1, 2, 3}));
    QCOMPARE(D1().SelColors, (TArray1I{0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF}));
    if (!qEnvironmentVariableIsEmpty("TESSAVO_SCREENSHOTS")) {
      frmTable->parentWidget()->resize(420, 260);
      QTest::qWait(100);
      w_->grab().save(qEnvironmentVariable("TESSAVO_SCREENSHOTS") + "/table-other-page.png");
    }
  }

  void aGridWhoseTableIsGoneShowsNothingAndCommandsPassOver() {
    ShowWindow();
    frmTable->Form().DBPageControl->setCurrentIndex(1);  // u.tvt
    QCOMPARE(Model()->rowCount(), 1);
    QVERIFY(Project->Scripts[0]->DeleteTable(1));  // freed behind the window's back
    Grid()->viewport()->repaint();
    QCOMPARE(Model()->rowCount(), 0);
    QVERIFY(Model()->headerData(0, Qt::Vertical, Qt::DisplayRole).isNull());
    for (const char* name : {"N8", "N6", "N10", "itSelectedOnTop"}) Item(name)->trigger();
    RightClickRowNumber(1);
    // A new project in the old one's place: nothing of the old is read.
    w_->UpdateSB(2);
    QCOMPARE(frmTable->Form().DBPageControl->count(), 1);
  }

  void refreshTableWindowRefillsWithModeOne() {
    w_->RefreshTableWindow(1);  // no window: nothing
    QVERIFY(frmTable == nullptr);
    ShowWindow();
    D1().AddedNames = {"Weights"};
    D1().AddedValues = {{"1", "2", "3", "4"}};
    w_->RefreshTableWindow(0);
    QCOMPARE(Model()->columnCount(), 2);
    w_->RefreshTableWindow(1);
    QCOMPARE(Model()->columnCount(), 3);
    QCOMPARE(Column(3), (QStringList{"1", "", "2", "3", "4"}));
  }

  void rightClicksMarkRowsAndOpenTheMenu() {
    TMarkStyle style;
    style.FillColor = 0x00FF00;
    style.Shape = 4;
    style.Size = 7;
    SetMarkStyleSource([&style] { return style; });
    ShowWindow();
    const TArray1I before = T().Marks[2];
    RightClickRowNumber(3);  // a marked row: only the flag goes
    TArray1I cleared = before;
    cleared[TPointMark::Marked] = 0;
    QCOMPARE(T().Marks[2], cleared);
    RightClickRowNumber(3);  // marked with the selection window's settings
    QCOMPARE(T().Marks[2], (TArray1I{1, 4, 7, 0x00FF00, 0x800000, 1, 0, 0}));
    style.KeepShape = true;  // "nc": shape and size stay
    style.Shape = 0;
    style.Size = 20;
    RightClickRowNumber(3);
    RightClickRowNumber(3);
    QCOMPARE(T().Marks[2][TPointMark::Shape], 4);
    QCOMPARE(T().Marks[2][TPointMark::Size], 7);

    // A right click on a cell opens the menu and leaves the selection alone.
    SelectRange(1, 2);
    QTest::mousePress(Grid()->viewport(), Qt::RightButton, {}, Grid()->visualRect(Model()->index(4, 1)).center());
    QTRY_VERIFY(frmTable->PopupMenu1()->isVisible());
    QCOMPARE(Grid()->RangeRows(), (std::vector<int>{1, 2}));
    QVERIFY(Item("N1")->isVisible());
    frmTable->PopupMenu1()->close();
    // Without a data set the selection items and "Syncronize" are hidden.
    Project->Scripts[0]->CurrentData = 7;
    frmTable->PopupMenu1Popup();
    for (const char* name : {"N1", "N2", "N3", "N7", "N5"}) QVERIFY(!Item(name)->isVisible());
    for (const char* name : {"N8", "N6", "N10", "CSV1", "Excel1", "N13"}) QVERIFY(Item(name)->isVisible());
  }

  void selectDeselectAndReverse() {
    SetPickStyleSource([] { return TPickStyle{0x0000FF, 6}; });
    ShowWindow();
    SelectRange(1, 4);  // rows 1..4: records 0, (none), 1, 2
    Item("N1")->trigger();
    QCOMPARE(D1().SelRecords, (TArray1I{0, 1, 2}));
    QCOMPARE(D1().SelColors, (TArray1I{0x0000FF, 0x0000FF, 0x0000FF}));
    QCOMPARE(D1().SelSizes, (TArray1I{6, 6, 6}));
    SelectRange(3, 3);
    Item("N2")->trigger();
    QCOMPARE(D1().SelRecords, (TArray1I{0, 2}));
    SelectRange(3, 5);  // records 1, 2, 3: 2 leaves, 1 and 3 join
    Item("N3")->trigger();
    QCOMPARE(D1().SelRecords, (TArray1I{0, 1, 3}));
    // "Select" on one record selected in the same colour deselects it.
    SelectRange(1, 1);
    Item("N1")->trigger();
    QCOMPARE(D1().SelRecords, (TArray1I{1, 3}));
  }

  void markAndUnmarkTheRange() {
    TMarkStyle style;
    style.FillColor = 0x123456;
    SetMarkStyleSource([&style] { return style; });
    ShowWindow();
    SelectRange(2, 3);
    Item("N6")->trigger();
    QCOMPARE(T().Marks[1][TPointMark::Marked], 0);
    QCOMPARE(T().Marks[2][TPointMark::Marked], 0);
    QCOMPARE(T().Marks[3][TPointMark::Marked], 1);
    SelectRange(3, 4);
    Item("N8")->trigger();  // also marks a row that is marked already
    QCOMPARE(T().Marks[2], (TArray1I{1, 0, 2, 0x123456, 0x800000, 1, 0, 0}));
    QCOMPARE(T().Marks[3], (TArray1I{1, 0, 2, 0x123456, 0x800000, 1, 0, 0}));
    QCOMPARE(T().Marks[1][TPointMark::Marked], 0);
  }

  void sortsActOnTheGridOnlyAndMarksFollowTheRowNumbers() {
    ShowWindow();
    SelectRange(1, 1, 1);
    Item("N10")->trigger();  // numeric: empty first, greatest next
    QCOMPARE(Column(1), (QStringList{"", "10", "7", "3", "2"}));
    QCOMPARE(Column(0), (QStringList{"2", "3", "5", "1", "4"}));
    Item("N11")->trigger();
    QCOMPARE(Column(1), (QStringList{"2", "3", "7", "10", ""}));
    SelectRange(1, 1, 2);
    Item("N10")->trigger();  // text by character codes, greatest first
    QCOMPARE(Column(2), (QStringList{"x", "b", "a", "B", "12"}));
    QCOMPARE(T().Cells[0][1], std::string("b"));  // the table keeps its order
    // A right click on a row number marks the row it names.
    RightClickRowNumber(1);  // shows table row 5
    QCOMPARE(T().Marks[4][TPointMark::Marked], 0);
    QCOMPARE(T().Marks[0][TPointMark::Marked], 1);
    // By colours: greatest first.
    T().Marks[2][TPointMark::FillColor] = 0xFF0000;
    Item("itSelectedOnTop")->trigger();
    QCOMPARE(Column(0).first(), QString("3"));
    // A numeric cell that is no number ends the sort before the grid changes.
    T().Cells[0][0] = "abc";
    const QStringList before = Column(0);
    SelectRange(1, 1, 1);
    Item("N10")->trigger();
    QCOMPARE(Column(0), before);
    QVERIFY(w_->statusBar()->currentMessage().contains("abc"));
    // A refill restores the table order.
    frmTable->RefreshGrid(1);
    QCOMPARE(Column(0), (QStringList{"1", "2", "3", "4", "5"}));
  }

  void aMovedRowMovesInTheGridsOrder() {
    ShowWindow();
    QHeaderView* v = Grid()->verticalHeader();
    v->moveSection(0, 2);  // as a drag of row 1's number below row 3
    QCOMPARE(Column(0), (QStringList{"2", "3", "1", "4", "5"}));
    QCOMPARE(Column(1), (QStringList{"", "10", "3", "2", "7"}));
    QCOMPARE(v->visualIndex(0), 0);  // the header itself stays in order
    QCOMPARE(Model()->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), QString("1"));
    RightClickRowNumber(3);  // names table row 1
    QCOMPARE(T().Marks[0][TPointMark::Marked], 0);
    QCOMPARE(T().Marks[2][TPointMark::Marked], 1);
  }

  void syncronizeRemapsTheSelection() {
    ShowWindow();
    D1().SelRecords = {3, 1};  // rows 5 and 3
    D1().SelColors = {0x0000FF, 0x00FF00};
    D1().SelSizes = {5, 5};
    D1().AddedNames = {"W"};
    D1().AddedValues = {{"r1", "r3", "r4", "r5"}};
    T().Marks[0][TPointMark::Marked] = 0;  // row 1 leaves, row 2 (empty n) joins
    Item("N5")->trigger();
    QCOMPARE(D1().RecordRows, (TArray1I{1, 2, 3, 4}));
    QCOMPARE(D1().RecordCount, 4);
    QVERIFY(IsMissing(D1().Values[0][0]));
    QCOMPARE(D1().Values[1][0], 10.0);
    QCOMPARE(D1().SelRecords, (TArray1I{3, 1}));
    QCOMPARE(D1().SelColors, (TArray1I{0x0000FF, 0x00FF00}));
    QCOMPARE(D1().AddedValues, (TArray2S{{"", "r3", "r4", "r5"}}));
    // A failure changes nothing.
    T().Cells[4][0] = "seven";
    Item("N5")->trigger();
    QCOMPARE(D1().RecordRows, (TArray1I{1, 2, 3, 4}));
    QCOMPARE(D1().SelRecords, (TArray1I{3, 1}));
    QVERIFY(w_->statusBar()->currentMessage().contains("seven"));
  }

  void changeTableFailsWithoutChangeAndSucceedsInPlace() {
    testing::ScopedScriptedDialogs dialogs;
    ShowWindow();
    dialogs->Answers = {dir_.filePath("missing.tvt")};
    Item("N14")->trigger();
    QCOMPARE(T().RowCount, 5);
    QCOMPARE(Column(2).first(), QString("b"));
    QVERIFY(!w_->statusBar()->currentMessage().isEmpty());
    // A good file replaces the content; the page keeps its caption.
    TEDataSet other;
    other.FieldNames = {"name", "k"};
    other.FieldTypes = {ftString, ftInteger};
    other.FieldCount = 2;
    other.Cells = TArray2S{{"q", "1"}, {"r", "2"}};
    other.RowCount = 2;
    other.ComputeColWidths();
    other.ResetMarks();
    other.SaveToFile(dir_.filePath("other.tvt").toStdString());
    dialogs->Answers = {dir_.filePath("other.tvt")};
    TEDataSet* same = &T();
    Item("N14")->trigger();
    QCOMPARE(&T(), same);
    QCOMPARE(T().RowCount, 2);
    QCOMPARE(Model()->rowCount(), 2);
    QCOMPARE(Column(1), (QStringList{"q", "r"}));
    QCOMPARE(frmTable->Form().DBPageControl->tabText(0), QString("t.tvt"));
    QCOMPARE(Project->Scripts[0]->UseFlags[0], (TArray1B{0, 0}));
    QCOMPARE(dialogs->Seen.size(), std::size_t(2));
    QVERIFY(dialogs->Seen[0].Filter.isEmpty());
  }

  void addColumnsJoinsTheFileByRowOrder() {
    testing::ScopedScriptedDialogs dialogs;
    ShowWindow();
    TEDataSet file;
    file.FieldNames = {"Class"};
    file.FieldTypes = {ftString};
    file.FieldCount = 1;
    file.Cells = TArray2S{{"c1"}, {"c2"}, {"c3"}, {"c4"}, {"c5"}};
    file.RowCount = 5;
    file.ComputeColWidths();
    file.ResetMarks();
    file.SaveToFile(dir_.filePath("cols.tvt").toStdString());
    dialogs->Answers = {dir_.filePath("cols.tvt")};
    Item("Addcolumns1")->trigger();
    QCOMPARE(D1().AddedNames, (TArray1S{"Class"}));
    QCOMPARE(D1().AddedValues[0].size(), std::size_t(4));
    QCOMPARE(Column(3), (QStringList{"c1", "", "c3", "c4", "c5"}));
    QCOMPARE(T().FieldCount, 2);  // the table itself is unchanged
  }

  void transposeAddsTheTransposedTableAsANewPage() {
    ShowWindow();
    Item("N13")->trigger();
    QVERIFY(QFile::exists(dir_.filePath("t.tvt_T.tvt")));
    TScript& a = *Project->Scripts[0];
    QCOMPARE(a.TableCount(), 3);
    QCOMPARE(a.CurrentTable, 2);
    QCOMPARE(a.Tables[2]->Name, std::string("t.tvt_T.tvt"));
    QCOMPARE(a.Tables[2]->FieldNames, (TArray1S{"Feature", "F1", "F2", "F3", "F4"}));
    QCOMPARE(frmTable->Form().DBPageControl->count(), 3);
    QCOMPARE(frmTable->Form().DBPageControl->currentIndex(), 2);
    QCOMPARE(Column(1), (QStringList{"n"}));
    QCOMPARE(Cell(1, 2), QString("3.0000"));
    QCOMPARE(w_->Form().lbTable->count(), 3);
  }

  // The transposed table's file is named by the program: one of that name
  // already there is replaced only when the user says so.
  void transposeAsksBeforeReplacingAFileOfThatName() {
    const QString file = dir_.filePath("t.tvt_T.tvt");
    {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("mine");
    }
    testing::ScopedScriptedQuestions questions;
    questions->Answers = {TAnswer::Cancel};
    ShowWindow();
    Item("N13")->trigger();
    QCOMPARE(questions->Asked, QStringList{file + " already exists. Do you want to replace it?"});
    QCOMPARE(Bytes(file), QString("mine"));
    QCOMPARE(Project->Scripts[0]->TableCount(), 2);
    questions->Answers = {TAnswer::Yes};
    Item("N13")->trigger();
    QVERIFY(Bytes(file).startsWith("# TABLENAME"));
    QCOMPARE(Project->Scripts[0]->TableCount(), 3);
  }

  void inCsvWritesTheGridAsShown() {
    testing::ScopedScriptedDialogs dialogs;
    ShowWindow();
    T().Cells[0][1] = "say \"hi\"";
    Grid()->horizontalHeader()->moveSection(1, 0);  // "name" shown first
    dialogs->Answers = {dir_.filePath("out.csv")};
    Item("CSV1")->trigger();
    QCOMPARE(Bytes(dir_.filePath("out.csv")),
             QString("\"\";\"name\";\"n\";\r\n"
                     "\"1\";\"say \"\"hi\"\"\";\"3\";\r\n"
                     "\"2\";\"B\";\"\";\r\n"
                     "\"3\";\"a\";\"10\";\r\n"
                     "\"4\";\"12\";\"2\";\r\n"
                     "\"5\";\"x\";\"7\";\r\n"));
    QCOMPARE(dialogs->Seen.front().Kind, TFileDialogKind::Save);
  }

  void inExcelWritesAWorkbookAndOpensIt() {
    ShowWindow();
    SelectRange(1, 1, 1);
    Item("N11")->trigger();  // the grid's order is what goes out
    Item("Excel1")->trigger();
    QCOMPARE(opened_.size(), 1);
    const QString book = opened_.front();
    QVERIFY(book.endsWith(".xlsx"));
    QProcess py;
    py.start("/usr/bin/python3", {"-c",
                                  "import sys, openpyxl\n"
                                  "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                  "for row in ws.iter_rows():\n"
                                  "    print('|'.join('%s:%s' % (c.data_type, '' if c.value is None else c.value) for c in row))\n",
                                  book});
    QVERIFY(py.waitForFinished(60000));
    const QString out = QString::fromUtf8(py.readAllStandardOutput());
    QCOMPARE(py.exitCode(), 0);
    QCOMPARE(out, QString("n:|s:n|s:name\n"
                          "n:4|n:2|n:12\n"
                          "n:1|n:3|s:b\n"
                          "n:5|n:7|s:x\n"
                          "n:3|n:10|s:a\n"
                          "n:2|n:|s:B\n"));
    QFile::remove(book);
  }
};

QTEST_MAIN(TableWindowTest)
#include "frmtable_test.moc"
