// The selection window driven as the user does: marking rows by conditions,
// at random and by colour, "Auto" colours with the notice's answers, the
// value lists and the percentile fill-in, the swatches, and the record
// layer of the current map following the marks.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QtTest>

#include "../core/tablefixture.h"
#include "../workspace/screenshots.h"
#include "../workspace/scripteddialogs.h"
#include "controls/espinedit.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/marking.h"
#include "core/model/project.h"
#include "tools/fmSelectData.h"
#include "tools/fmSelectionNotification.h"
#include "ui_fmSelectData.h"
#include "ui_fmSelectionNotification.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/colordialog.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/selectionstyle.h"

using namespace tessavo;

namespace {

constexpr int kRows = 12;

}  // namespace

class SelectDataTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TfrmMainWnd> w_;
  Ui::fmSelectData* f_ = nullptr;
  QStringList notices_;
  // The button that answers the next notices ("OK", "Stop" or the third).
  QString answer_ = "btOK";

  // Rows: name "r<i>", kind K0..K2, x = i + 0.5, n = i (row 3 has no x).
  TEDataSet& MakeTable(int rows = kRows) {
    w_->Add(0);
    TScript& s = Project->AddScript("S");
    TArray2S cells;
    for (int r = 0; r < rows; ++r)
      cells.push_back({"r" + std::to_string(r), "K" + std::to_string(r % 3),
                       r == 3 ? "" : std::to_string(r) + ".5", std::to_string(r)});
    auto t = tessavo::MakeTable({"name", "kind", "x", "n"}, cells);
    t->FieldTypes = {ftString, ftString, ftFloat, ftInteger};
    s.AddTable(std::move(t));
    s.CurrentTable = 0;
    Project->CurrentScript = 0;
    GetCurrentObjects();
    fmSelectData->show();
    return *s.Tables[0];
  }

  // Answers every notice that opens while Body runs.
  template <class Body>
  void Answering(Body body) {
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [this] {
      auto* notice = qobject_cast<TfmSelectionNotification*>(QApplication::activeModalWidget());
      if (notice == nullptr || !notice->isVisible()) return;
      notices_ << notice->Form().Label1->text();
      notice->findChild<QPushButton*>(answer_)->click();
    });
    timer.start(5);
    body();
  }
  void Select() { Answering([this] { f_->Include->click(); }); }

  void Choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    if (i < 0) qFatal("no item %s", qPrintable(text));
    box->setCurrentIndex(i);
    emit box->activated(i);
  }

  TArray1I MarkedRows(const TEDataSet& t) { return RowsMarked(t, true); }

private slots:
  void init() {
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    f_ = &fmSelectData->Form();
    SetCommandErrorHandler([this](const QString& m) { w_->IgnoreException(m); });
    notices_.clear();
    answer_ = "btOK";
  }
  void cleanup() {
    w_.reset();
    SetColorChooser({});
  }

  void windowLayoutAndDefaults() {
    MakeTable();
    QCOMPARE(fmSelectData->windowTitle(), QString("Points and classes selection"));
    QVERIFY(fmSelectData->windowFlags() & Qt::WindowStaysOnTopHint);
    QStringList fields;
    for (int i = 0; i < f_->cbsFieldAttr1->count(); ++i) fields << f_->cbsFieldAttr1->itemText(i);
    QCOMPARE(fields, (QStringList{"name", "kind", "x", "n"}));
    QStringList conds;
    for (int i = 0; i < f_->cbsCond1->count(); ++i) conds << f_->cbsCond1->itemText(i);
    QCOMPARE(conds, (QStringList{"", "=", "<>", "<", ">", "<=", ">=", "cont"}));
    QCOMPARE(f_->cbV1->itemText(0), QString("75"));
    QCOMPARE(f_->cbV1->count(), 6 + 98);
    QCOMPARE(f_->cbPointType->count(), 8);
    QCOMPARE(f_->cbPointType->itemText(7), QString("nc"));
    QCOMPARE(f_->cbPointType->currentIndex(), 0);
    QVERIFY(f_->RadioButton1->isChecked());
    QVERIFY(!f_->sePerc->isEnabled());
    QVERIFY(!f_->cbColor->isEnabled());
    QVERIFY(!f_->sbAuto->isEnabled());
    QCOMPARE(f_->sePerc->Value(), 100.0);
    QCOMPARE(f_->sePointSize->Value(), 2.0);
    QVERIFY(f_->cbBrdColor->isChecked());
    QVERIFY(!f_->cbFillColor->isChecked());
    QCOMPARE(fmSelectData->FillColor(), clNavy);
    f_->RadioButton2->click();
    QVERIFY(f_->sePerc->isEnabled());
    QVERIFY(!f_->cbsFieldAttr1->isEnabled());
    fmSelectData->grab().save("/tmp/tessavo_selectdata.png");
    // Closing raises the main window's button.
    w_->Form().tbbTableSelect->setChecked(true);
    f_->btClose->click();
    QVERIFY(!fmSelectData->isVisible());
    QVERIFY(!w_->Form().tbbTableSelect->isChecked());
  }

  // The notice opens above the selection window that raised it, though
  // that window stays on top of the others.
  void noticeOpensAboveTheSelectionWindow() {
    w_->show();
    MakeTable();
    fmSelectData->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fmSelectData));
    bool above = false, seen = false;
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
      auto* notice = qobject_cast<TfmSelectionNotification*>(QApplication::activeModalWidget());
      if (notice == nullptr || !notice->isVisible()) return;
      seen = true;
      // A few ticks for the notice to reach the screen, then a picture.
      if (++ticks < 20) return;
      testing::SaveScreenShot("selection-window-with-notice");
      const QWindow* handle = notice->windowHandle();
      above = handle->flags().testFlag(Qt::WindowStaysOnTopHint) &&
              handle->transientParent() == fmSelectData->windowHandle();
      notice->findChild<QPushButton*>("btOK")->click();
    });
    timer.start(5);
    f_->RadioButton2->click();
    f_->Include->click();
    QVERIFY(seen);
    QVERIFY(above);
  }

  void conditionsMarkAndUnmark() {
    TEDataSet& t = MakeTable();
    for (auto& mark : t.Marks) mark[TPointMark::Marked] = 0;
    SetColorChooser([](const QColor&) { return QColor(255, 0, 0); });
    f_->fillColor->click();  // red; the border follows ("not" checked)
    QCOMPARE(fmSelectData->FillColor(), clRed);
    QCOMPARE(fmSelectData->BorderColor(), clRed);
    f_->cbPointType->setCurrentIndex(4);
    f_->sePointSize->SetValue(7);
    Choose(f_->cbsFieldAttr1, "x");
    QVERIFY(f_->sbAuto->isEnabled());
    Choose(f_->cbsCond1, "<");
    f_->cbsValue1->setEditText("5");
    Select();
    // Rows 0, 1, 2, 4 (row 3 has a gap).
    QCOMPARE(MarkedRows(t), (TArray1I{0, 1, 2, 4}));
    QCOMPARE(notices_, (QStringList{"4 records marked"}));
    QCOMPARE(t.Marks[1], (TArray1I{1, 4, 7, 0x0000FF, 0x0000FF, 1, 0, 0}));
    QCOMPARE(t.Marks[5][TPointMark::FillColor], TPointMark::kDefaultColor);
    // OR with a second condition.
    Choose(f_->cbsFieldAttr2, "kind");
    Choose(f_->cbsCond2, "=");
    f_->cbsValue2->setEditText("K2");
    f_->rbsOr->setChecked(true);
    Select();
    QCOMPARE(MarkedRows(t), (TArray1I{0, 1, 2, 4, 5, 8, 11}));
    // Deselect takes only the marked flag away.
    f_->Exclude->click();
    QCOMPARE(MarkedRows(t), TArray1I{});
    QCOMPARE(t.Marks[1], (TArray1I{0, 4, 7, 0x0000FF, 0x0000FF, 1, 0, 0}));
    QCOMPARE(notices_.size(), 2);  // no notice for "Deselect"
  }

  void randomMarkingCounts() {
    TEDataSet& t = MakeTable();
    f_->RadioButton2->click();
    f_->cbPointType->setCurrentIndex(7);  // "nc": shape and size stay
    for (int r = 0; r < kRows; ++r) t.Marks[r][TPointMark::Marked] = r < 4 ? 1 : 0;
    // 50 % of the 8 unmarked rows: 4 of them, never one already marked.
    f_->sePerc->SetValue(50);
    Select();
    QCOMPARE(MarkedRows(t).size(), std::size_t(8));
    for (int r = 0; r < 4; ++r) QCOMPARE(t.Marks[r][TPointMark::FillColor], TPointMark::kDefaultColor);
    QCOMPARE(notices_.last(), QString("4 records marked"));
    for (const auto& mark : t.Marks) {
      QCOMPARE(mark[TPointMark::Shape], 1);
      QCOMPARE(mark[TPointMark::Size], 4);
    }
    // 100 % without "Including selected": every unmarked row; then none left.
    f_->sePerc->SetValue(100);
    Select();
    QCOMPARE(MarkedRows(t).size(), std::size_t(kRows));
    Select();
    QCOMPARE(notices_.last(), QString("0 records marked"));
    // With "Including selected" 100 % styles every row.
    f_->cbIncChecked->setChecked(true);
    SetColorChooser([](const QColor&) { return QColor(0, 255, 0); });
    f_->fillColor->click();
    Select();
    QCOMPARE(notices_.last(), QString("12 records marked"));
    QCOMPARE(RowsOfColor(t, 0x00FF00).size(), std::size_t(kRows));
    // Deselect 25 % of the 12 marked rows: 3.
    f_->sePerc->SetValue(25);
    f_->Exclude->click();
    QCOMPARE(MarkedRows(t).size(), std::size_t(9));
    // 0 % marks none.
    f_->sePerc->SetValue(0);
    Select();
    QCOMPARE(notices_.last(), QString("0 records marked"));
  }

  void selectionByColor() {
    TEDataSet& t = MakeTable();
    for (int r = 0; r < kRows; ++r) {
      t.Marks[r][TPointMark::FillColor] = r % 2 == 0 ? 0x0000FF : 0x00FF00;
      t.Marks[r][TPointMark::BorderColor] = r < 6 ? 0x111111 : 0x222222;
    }
    f_->RadioButton3->click();
    QCOMPARE(fmSelectData->ColorList(), (std::vector<TColorClass>{{0x0000FF, 0x111111}, {0x00FF00, 0x111111}}));
    QCOMPARE(f_->cbColor->count(), 2);
    QVERIFY(f_->cbColor->isEnabled());
    f_->cbColor->setCurrentIndex(1);
    SetColorChooser([](const QColor&) { return QColor(0, 0, 255); });
    f_->fillColor->click();
    Select();
    QCOMPARE(notices_.last(), QString("6 records marked"));
    QCOMPARE(RowsOfColor(t, 0xFF0000), (TArray1I{1, 3, 5, 7, 9, 11}));
    // The list is rebuilt and the item chosen again.
    QCOMPARE(f_->cbColor->currentIndex(), 1);
    QCOMPARE(fmSelectData->ColorList()[1].Fill, 0xFF0000);
    // Deselect by the red item: only rows whose border is the listed one too.
    f_->cbColor->setCurrentIndex(0);
    f_->Exclude->click();
    QCOMPARE(MarkedRows(t), (TArray1I{1, 3, 5, 6, 7, 8, 9, 10, 11}));
  }

  // Every notice of an "Auto" run belongs to the selection window and stays
  // on top like it, so that a window manager shows each one above it.
  void noticesOpenAboveTheSelectionWindow() {
    MakeTable();
    Choose(f_->cbsFieldAttr1, "kind");
    QStringList seen;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
      auto* notice = qobject_cast<TfmSelectionNotification*>(QApplication::activeModalWidget());
      if (notice == nullptr || !notice->isVisible()) return;
      const QWindow* handle = notice->windowHandle();
      seen << QStringLiteral("%1 %2 %3")
                  .arg(notice->parentWidget() == fmSelectData)
                  .arg(notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                  .arg(handle != nullptr && handle->transientParent() == fmSelectData->windowHandle());
      notice->findChild<QPushButton*>("btOK")->click();
    });
    timer.start(5);
    f_->sbAuto->click();
    QCOMPARE(seen, (QStringList{"1 1 1", "1 1 1", "1 1 1"}));
  }

  void autoColoursEveryValueAndTheNoticeAnswers() {
    TEDataSet& t = MakeTable();
    Choose(f_->cbsFieldAttr1, "kind");
    QStringList values;
    for (int i = 0; i < f_->cbsValue1->count(); ++i) values << f_->cbsValue1->itemText(i);
    QCOMPARE(values, (QStringList{"K0", "K1", "K2"}));
    Answering([this] { f_->sbAuto->click(); });
    QCOMPARE(notices_, (QStringList{"4 records marked", "4 records marked", "4 records marked"}));
    for (int r = 0; r < kRows; ++r)
      QCOMPARE(t.Marks[r][TPointMark::FillColor], AutoColor(r % 3, 3));
    QCOMPARE(f_->cbsCond1->currentText(), QString("="));
    // "Do not show notification": no more notices until shown again.
    notices_.clear();
    answer_ = "btNoNotice";
    Answering([this] { f_->sbAuto->click(); });
    QCOMPARE(notices_.size(), 1);
    QVERIFY(fmSelectData->NoticeOff());
    // "Stop" ends the run after its value.
    fmSelectData->hide();
    fmSelectData->show();
    QVERIFY(!fmSelectData->NoticeOff());
    Choose(f_->cbsFieldAttr1, "kind");
    for (auto& mark : t.Marks) mark[TPointMark::FillColor] = 0;
    notices_.clear();
    answer_ = "btStop";
    Answering([this] { f_->sbAuto->click(); });
    QCOMPARE(notices_.size(), 1);
    QCOMPARE(RowsOfColor(t, AutoColor(0, 3)), (TArray1I{0, 3, 6, 9}));
    QCOMPARE(RowsOfColor(t, 0), (TArray1I{1, 2, 4, 5, 7, 8, 10, 11}));
    QVERIFY(fmSelectData->Stopped());
    // "Stop" ended that run only: the next "Auto", without showing the
    // window again, goes over every value.
    notices_.clear();
    answer_ = "btOK";
    Answering([this] { f_->sbAuto->click(); });
    QCOMPARE(notices_, (QStringList{"4 records marked", "4 records marked", "4 records marked"}));
    for (int r = 0; r < kRows; ++r)
      QCOMPARE(t.Marks[r][TPointMark::FillColor], AutoColor(r % 3, 3));
    QVERIFY(!fmSelectData->Stopped());
  }

  void theListsFollowTheCurrentTable() {
    MakeTable();
    Choose(f_->cbsFieldAttr1, "kind");
    Choose(f_->cbsFieldAttr2, "x");
    f_->cbV2->setEditText("50");
    QVERIFY(f_->sbAuto->isEnabled());
    QCOMPARE(f_->cbsValue1->count(), 3);
    // A new project: nothing of the old table is left to run over.
    {
      testing::ScopedScriptedQuestions questions;
      questions->Answers = {TAnswer::No};
      w_->Form().miNew->trigger();
    }
    GetCurrentObjects();
    QVERIFY(Project != nullptr && CurTable == nullptr);
    for (QComboBox* box : {f_->cbsFieldAttr1, f_->cbsFieldAttr2, f_->cbsValue1, f_->cbsValue2}) {
      QCOMPARE(box->count(), 0);
      QCOMPARE(box->currentText(), QString());
    }
    QCOMPARE(f_->cbV2->currentText(), QString());
    QVERIFY(!f_->sbAuto->isEnabled());
    Answering([this] { f_->sbAuto->click(); });
    QVERIFY(notices_.isEmpty());
    // A table loaded into it: its own fields, no field chosen yet.
    TScript& s = Project->AddScript("S");
    Project->CurrentScript = 0;
    auto cities = tessavo::MakeTable({"city", "pop"}, {{"A", "1"}, {"B", "2"}});
    cities->FieldTypes = {ftString, ftInteger};
    s.AddTable(std::move(cities));
    s.CurrentTable = 0;
    w_->UpdateMenus();
    QStringList fields;
    for (int i = 0; i < f_->cbsFieldAttr1->count(); ++i) fields << f_->cbsFieldAttr1->itemText(i);
    QCOMPARE(fields, (QStringList{"city", "pop"}));
    QCOMPARE(f_->cbsFieldAttr1->currentIndex(), -1);
    QVERIFY(!f_->sbAuto->isEnabled());
    Choose(f_->cbsFieldAttr1, "city");
    QVERIFY(f_->sbAuto->isEnabled());
    Answering([this] { f_->sbAuto->click(); });
    QCOMPARE(notices_, (QStringList{"1 records marked", "1 records marked"}));
    // The same table kept: the lists stay as the user left them.
    w_->UpdateMenus();
    QCOMPARE(f_->cbsFieldAttr1->currentText(), QString("city"));
    QVERIFY(f_->sbAuto->isEnabled());
  }

  void percentFillIn() {
    MakeTable();
    Choose(f_->cbsFieldAttr1, "x");
    Choose(f_->cbsCond1, "<");
    f_->cbV1->setEditText("25");
    // Sorted: the gap, then 0.5, 1.5, 2.5, 4.5, ...; k = 3, then N - 6.
    QCOMPARE(f_->cbsValue1->currentText(), QString("2.50000"));
    Choose(f_->cbsCond1, ">=");
    f_->cbV1->setEditText("50");
    QCOMPARE(f_->cbsValue1->currentText(), QString("6.50000"));
    // Nothing changes for a percent beyond the list.
    f_->cbV1->setEditText("0");
    QCOMPARE(f_->cbsValue1->currentText(), QString("6.50000"));
  }

  void percentFillInOfAnIntegerFieldMarksItsRecords() {
    MakeTable();
    Choose(f_->cbsFieldAttr1, "n");
    Choose(f_->cbsCond1, "<");
    f_->cbV1->setEditText("50");
    QCOMPARE(f_->cbsValue1->currentText(), QString("6.00000"));
    Choose(f_->cbsCond1, "=");
    Select();
    f_->cbsValue1->setEditText("6");
    Select();
    Choose(f_->cbsCond1, "<=");
    f_->cbsValue1->setEditText("6.00000");
    Select();
    QCOMPARE(notices_, (QStringList{"1 records marked", "1 records marked", "7 records marked"}));
  }

  void swatchesAndTheirNotBoxes() {
    MakeTable();
    // "not" on the border: a new fill colour is the border's too.
    SetColorChooser([](const QColor&) { return QColor(255, 0, 0); });
    f_->fillColor->click();
    QCOMPARE(fmSelectData->BorderColor(), clRed);
    // Without it the border keeps its own colour.
    f_->cbBrdColor->click();
    QVERIFY(!f_->cbBrdColor->isChecked());
    SetColorChooser([](const QColor&) { return QColor(0, 255, 0); });
    f_->fillColor->click();
    QCOMPARE(fmSelectData->FillColor(), clLime);
    QCOMPARE(fmSelectData->BorderColor(), clRed);
    // The border swatch: the fill follows only with its own "not" checked.
    SetColorChooser([](const QColor&) { return QColor(0, 0, 255); });
    f_->brdColor->click();
    QCOMPARE(fmSelectData->BorderColor(), clBlue);
    QCOMPARE(fmSelectData->FillColor(), clLime);
    f_->cbFillColor->click();  // checking it copies the border colour
    QCOMPARE(fmSelectData->FillColor(), clBlue);
    SetColorChooser([](const QColor&) { return QColor(255, 255, 0); });
    f_->brdColor->click();
    QCOMPARE(fmSelectData->FillColor(), clYellow);
    f_->cbBrdColor->click();  // checking it copies the fill colour
    QCOMPARE(fmSelectData->BorderColor(), clYellow);
    // A cancelled dialog changes nothing.
    SetColorChooser([](const QColor&) { return std::nullopt; });
    f_->fillColor->click();
    QCOMPARE(fmSelectData->FillColor(), clYellow);
    // The marking settings the table window takes.
    f_->cbPointType->setCurrentIndex(7);
    f_->sePointSize->SetValue(3.5);
    const TMarkStyle style = CurrentMarkStyle();
    QVERIFY(style.KeepShape);
    QCOMPARE(style.Size, 3.5);
    QCOMPARE(style.FillColor, std::int32_t(clYellow));
    QVERIFY(style.FillNot && style.BorderNot);
  }

  void emptyTableReportsNothingMarked() {
    MakeTable(0);
    Select();
    QCOMPARE(notices_, (QStringList{"0 records marked"}));
  }

  void theRecordLayerFollowsTheMarks() {
    TEDataSet& t = MakeTable();
    TScript& s = *Project->Scripts[0];
    TData& d = s.AddData("D");
    d.Table = &t;
    d.Dimension = 2;
    d.RecordCount = kRows;
    for (int r = 0; r < kRows; ++r) {
      d.Values.push_back({double(r), double(r % 3)});
      d.RecordRows.push_back(r);
    }
    d.FieldNames = {"x", "n"};
    TMap& m = d.AddMap("M");
    for (const char* l : {"Datasets", "Net", "Colorings", "Objects"}) m.AddLayer(l);
    m.CurrentLayer = 0;
    m.RecreateView();
    s.CurrentData = 0;
    d.CurrentMap = 0;
    GetCurrentObjects();
    QCOMPARE(CurMap, &m);
    SetColorChooser([](const QColor&) { return QColor(255, 0, 0); });
    f_->fillColor->click();
    Choose(f_->cbsFieldAttr1, "n");
    Choose(f_->cbsCond1, ">=");
    f_->cbsValue1->setEditText("10");
    Select();
    const TVisPoint& p = *m.Layers[0]->Points;
    QCOMPARE(p.FillColors.size(), std::size_t(kRows));
    auto red = [&](int r) { return p.FillColors[r][0] > 0.99 && p.FillColors[r][1] == 0 && p.FillColors[r][2] == 0; };
    QVERIFY(red(10) && red(11));
    QVERIFY(!red(9));
  }
};

QTEST_MAIN(SelectDataTest)
#include "selectdata_test.moc"
