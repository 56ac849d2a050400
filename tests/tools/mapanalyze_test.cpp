// The map analysis window driven as the user does, over a map fitted from
// the map panel and shown in the map window: the pages follow the mouse,
// the moves turn the map's nodes relative to the copy taken at showing,
// "Subtract" changes the records and the map's coordinates go to the table.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <QtTest>

#include "../workspace/confirmingprompt.h"
#include "../workspace/mapproject.h"
#include "../workspace/scripteddialogs.h"
#include "controls/echecklistbox.h"
#include "controls/espinedit.h"
#include "controls/etreeview.h"
#include "core/maps/calcthread.h"
#include "tools/fmAnnot.h"
#include "ui_fmAnnot.h"
#include "core/analysis/mapanalyze.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/pca.h"
#include "core/scene/colorscales.h"
#include "tools/fmMapAnalyze.h"
#include "ui_fmMapAnalyze.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/mapview.h"
#include "../workspace/irisroad.h"

using namespace tessavo;

namespace {
constexpr int kRecords = 40;
}  // namespace

class MapAnalyzeTest : public QObject {
  Q_OBJECT

  testing::ConfirmingPrompt prompt_;
  std::unique_ptr<TfrmMainWnd> w_;
  Ui::fmMapAnalyze* f_ = nullptr;
  QStringList errors_;

  TMap& Open() {
    TMap& m = testing::MakeFittedMapProject(*w_, kRecords, 5, 5);
    for (int i = 0; i < 500 && frmMap->View()->PaintCount() == 0; ++i) QTest::qWait(10);
    if (frmMap->View()->PaintCount() == 0) qFatal("the map is never drawn");
    QTest::qWait(30);
    w_->Form().tbbMapAnalyze->setChecked(true);
    w_->tbbMapAnalyzeClick();
    if (!fmMapAnalyze->isVisible()) qFatal("the window is not shown");
    return m;
  }

  // The window point (logical pixels, y downwards) at the window centroid
  // of triangle T of the map.
  QPoint TriangleCentre(TMap& m, std::size_t t) {
    TArray3D corners;
    TriangleCorners(m, corners);
    const TArray2D& c = corners[t];
    const double x = (c[0][0] + c[1][0] + c[2][0]) / 3, y = (c[0][1] + c[1][1] + c[2][1]) / 3;
    const qreal ratio = frmMap->View()->devicePixelRatioF();
    return QPoint(qRound(x / ratio), qRound((m.VisMap->Height() - y) / ratio));
  }

private slots:
  void init() {
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    SetComponentPrompt(&prompt_);
    f_ = &fmMapAnalyze->Form();
    errors_.clear();
    SetCommandErrorHandler([this](const QString& m) {
      errors_ << m;
      w_->IgnoreException(m);
    });
    w_->resize(1000, 760);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }
  void cleanup() {
    w_.reset();
    SetComponentPrompt(nullptr);
  }

  void layoutAndDefaults() {
    Open();
    QCOMPARE(fmMapAnalyze->windowTitle(), QString("Map/value analyze"));
    QVERIFY(fmMapAnalyze->windowFlags() & Qt::WindowStaysOnTopHint);
    QStringList pages;
    for (int i = 0; i < f_->PageControl1->count(); ++i) pages << f_->PageControl1->tabText(i);
    QCOMPARE(pages, (QStringList{"Objects", "Graph", "Map values", "Move"}));
    QCOMPARE(f_->lNoPoints->text(), QString("No points correspond\nto the cursor position"));
    QCOMPARE(f_->lNoProjections->text(), QString("No projections corresponding\n     to the cursor position"));
    QVERIFY(f_->rbColor->isChecked());
    QVERIFY(!f_->cbMaxInt->isChecked());
    QVERIFY(f_->cbNormalize->isChecked());
    QVERIFY(f_->cbOnlyMean->isHidden());
    QCOMPARE(f_->ePoints->text(), QString(" 0 1 2"));
    QCOMPARE(fmMapAnalyze->ValueFields().Names, (TArray1S{"a", "b", "c"}));
    QCOMPARE(fmMapAnalyze->XCoordinates(), (TArray1D{0, 1, 2}));
    QCOMPARE(f_->tRotBarZ->minimum(), 0);
    QCOMPARE(f_->tRotBarZ->maximum(), 100);
    QCOMPARE(f_->tShiftBarX->minimum(), -100);
    QCOMPARE(f_->tShiftBarX->maximum(), 100);
    QVERIFY(f_->DotPlotGrid->isHidden());
    // Closing raises the button and drops the node copy.
    QVERIFY(!fmMapAnalyze->NodeCopy().empty());
    fmMapAnalyze->close();
    QVERIFY(!w_->Form().tbbMapAnalyze->isChecked());
    QVERIFY(fmMapAnalyze->NodeCopy().empty());
  }

  // The records under the mouse fill the dot plot and the graph.
  void hoverFillsTheObjectsAndGraphPages() {
    TMap& m = Open();
    QPoint at;
    const int record = testing::LoneRecord(m, at);
    QVERIFY(record >= 0);
    testing::SendMouseMove(frmMap->View(), at);
    QCOMPARE(fmMapAnalyze->Points(), (TArray1I{record}));
    QVERIFY(f_->DotPlotGrid->isVisibleTo(fmMapAnalyze));
    QVERIFY(f_->lNoPoints->isHidden());
    QTableWidget* g = f_->DotPlotGrid;
    QCOMPARE(g->columnCount(), 2);
    QCOMPARE(g->rowCount(), 4);
    const TData& d = *CurDataset;
    const TValueFields fields = FindValueFields(*d.Table, d.RecordRows);
    for (int k = 0; k < 3; ++k) {
      QCOMPARE(g->item(k + 1, 0)->text(), QString::fromStdString(fields.Names[static_cast<std::size_t>(k)]));
      const double x = TableNumber(*d.Table, record, k + 2);
      QCOMPARE(g->item(k + 1, 1)->text(), QString::fromStdString(FormatCellNumber(DotValue(fields, k, x, false))));
    }
    fmMapAnalyze->grab().save("/tmp/tessavo_mapanalyze_objects.png");
    // Nothing under the mouse: the label again.
    testing::SendMouseMove(frmMap->View(), QPoint(1, 1));
    QVERIFY(fmMapAnalyze->Points().empty());
    QVERIFY(f_->DotPlotGrid->isHidden());
    QVERIFY(!f_->lNoPoints->isHidden());
    // A selected record is shown in front of the hovered ones.
    CurDataset->SelRecords = {(record + 1) % kRecords};
    CurDataset->SelColors = {0};
    CurDataset->SelSizes = {1};
    f_->PageControl1->setCurrentWidget(f_->tsGraph);
    testing::SendMouseMove(frmMap->View(), at);
    QCOMPARE(f_->Chart1->chart()->series().size(), 2);
    QVERIFY(f_->lNoGraphPoints->isHidden());
    QTest::qWait(100);
    fmMapAnalyze->grab().save("/tmp/tessavo_mapanalyze_graph.png");
  }

  void mapValuesUnderTheCursor() {
    TMap& m = Open();
    f_->PageControl1->setCurrentWidget(f_->tsMapValues);
    const QPoint at = TriangleCentre(m, 5);
    testing::SendMouseMove(frmMap->View(), at);
    QVERIFY(!f_->ValGrid->isHidden());
    // What the window shows is the map's point under the cursor.
    TArray3D corners;
    QVERIFY(TriangleCorners(m, corners));
    const TVisMap& v = *m.VisMap;
    const TArray2D points = MapPointsAt(*m.Grid, corners, v.MouseX, v.Height() - v.MouseY);
    QVERIFY(!points.empty());
    const TArray2S rows = MapValueRows(*m.Data, points);
    QCOMPARE(f_->ValGrid->rowCount(), 3);
    QCOMPARE(f_->ValGrid->columnCount(), int(points.size()) + 1);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c <= int(points.size()); ++c)
        QCOMPARE(f_->ValGrid->item(r, c)->text(), QString::fromStdString(rows[r][c]));
    fmMapAnalyze->grab().save("/tmp/tessavo_mapanalyze_values.png");
    // Off the map: no values.
    testing::SendMouseMove(frmMap->View(), QPoint(1, 1));
    QVERIFY(f_->ValGrid->isHidden());
    QVERIFY(!f_->lNoProjections->isHidden());
  }

  // While a fit runs the window never reads the nodes the worker writes:
  // shown then it has no copy until a redraw of the run hands one over, the
  // map values come from the nodes of the run's last redraw, and the first
  // move stops the fit and starts from the nodes it left.
  void aRunningFitHandsTheNodesOverAtItsRedraws() {
    TMap& m = Open();
    fmMapAnalyze->hide();
    m.Eps = 0;
    m.MaxNumIter = 100000000;
    w_->Form().sbnStart->click();
    QVERIFY(IsBeingFitted(m));
    QTRY_VERIFY_WITH_TIMEOUT(m.FitCurves.size() > 2, 60000);
    f_->PageControl1->setCurrentWidget(f_->tsMapValues);
    fmMapAnalyze->show();
    QVERIFY(fmMapAnalyze->NodeCopy().empty());
    const QPoint at = TriangleCentre(m, 5);
    for (int i = 0; i < 600 && f_->ValGrid->isHidden(); ++i) {
      testing::SendMouseMove(frmMap->View(), at + QPoint(i % 2, 0));
      QTest::qWait(50);
    }
    QVERIFY(!f_->ValGrid->isHidden());
    QVERIFY(IsBeingFitted(m));
    testing::SendMouseMove(frmMap->View(), at);
    if (m.NodeCopyAt == m.HandOvers) {  // no redraw since: the values shown are of the copy
      TArray3D corners;
      QVERIFY(TriangleCorners(m, corners));
      const TVisMap& v = *m.VisMap;
      const TArray2D points = MapPointsAt(m.Grid->Triangles, m.NodeCopy, corners, v.MouseX, v.Height() - v.MouseY);
      const TArray2S rows = MapValueRows(*m.Data, points);
      QCOMPARE(f_->ValGrid->columnCount(), int(points.size()) + 1);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c <= int(points.size()); ++c)
          QCOMPARE(f_->ValGrid->item(r, c)->text(), QString::fromStdString(rows[r][c]));
    }
    f_->PageControl1->setCurrentWidget(f_->tsMove);
    fmMapAnalyze->hide();
    fmMapAnalyze->show();
    QVERIFY(fmMapAnalyze->NodeCopy().empty() || m.NodeCopyAt == m.HandOvers);
    f_->tRotBarZ->setValue(25);
    QVERIFY(!IsBeingFitted(m));
    QVERIFY(m.NodeCopy.empty());
    const TArray2D copy = fmMapAnalyze->NodeCopy();
    QCOMPARE(m.Grid->Nodes, MovedNodes(copy, m.Mean, m.Components, {0, 0, 25, 0, 0, 0}));
    f_->tRotBarZ->setValue(0);
    QCOMPARE(m.Grid->Nodes, copy);
  }

  void movesTurnTheCopyAndSubtractChangesTheRecords() {
    TMap& m = Open();
    f_->PageControl1->setCurrentWidget(f_->tsMove);
    const TArray2D copy = m.Grid->Nodes;
    QCOMPARE(fmMapAnalyze->NodeCopy(), copy);
    f_->tRotBarZ->setValue(25);
    f_->tShiftBarX->setValue(40);
    QCOMPARE(m.Grid->Nodes, MovedNodes(copy, m.Mean, m.Components, {0, 0, 25, 40, 0, 0}));
    QVERIFY(m.Grid->Nodes != copy);
    fmMapAnalyze->grab().save("/tmp/tessavo_mapanalyze_move.png");
    f_->tRotBarZ->setValue(0);
    f_->tShiftBarX->setValue(0);
    QCOMPARE(m.Grid->Nodes, copy);
    // Another showing takes a new copy with the bars at 0.
    f_->tRotBarX->setValue(30);
    fmMapAnalyze->hide();
    fmMapAnalyze->show();
    QCOMPARE(f_->tRotBarX->value(), 0);
    QCOMPARE(fmMapAnalyze->NodeCopy(), m.Grid->Nodes);

    // "Subtract": every record less its projection; projections stale.
    const TArray2D before = CurDataset->Values;
    m.RefreshProjections();
    f_->Button1->click();
    QVERIFY(CurDataset->Values != before);
    QCOMPARE(int(m.ProjectionsValid), 0);  // stale until a view needs them
    QVERIFY(errors_.isEmpty());
  }

  void projectionsToTableAndComponentsOfTheNodes() {
    TMap& m = Open();
    f_->PageControl1->setCurrentWidget(f_->tsMapValues);
    f_->Button2->click();
    f_->Button2->click();
    QCOMPARE(CurDataset->AddedNames, (TArray1S{"X", "Y", "X", "Y"}));
    QCOMPARE(CurDataset->AddedValues[0].size(), std::size_t(kRecords));
    QCOMPARE(CurDataset->AddedValues[0][0].size(), std::size_t(10));
    f_->Button3->click();
    TArray2D comps;
    TArray1D mean;
    PrincipalComponents(m.Grid->Nodes, comps, mean, 3, {});
    QCOMPARE(m.Components, comps);
    QCOMPARE(m.Mean, mean);
  }

  // Each control of the window in turn, against the core routine called with
  // what the control stands for: every move bar alone, "Use maxumal
  // interval" on the dot values, the three colour scales of the dots and
  // "Normalize" on the graph's value axis.
  void eachControlReachesTheCore() {
    TMap& m = Open();
    const TData& d = *CurDataset;
    const TValueFields fields = FindValueFields(*d.Table, d.RecordRows);
    // The fixture's fields do not all start at the common low.
    QVERIFY(fields.Min[1] != fields.Low || fields.Min[2] != fields.Low);
    // The move bars, one at a time.
    f_->PageControl1->setCurrentWidget(f_->tsMove);
    const TArray2D copy = m.Grid->Nodes;
    QSlider* bars[] = {f_->tRotBarX, f_->tRotbarY, f_->tRotBarZ, f_->tShiftBarX, f_->tShiftBarY, f_->tShiftBarZ};
    for (int i = 0; i < 6; ++i) {
      TMapMove move;
      int* part[] = {&move.RotX, &move.RotY, &move.RotZ, &move.ShiftX, &move.ShiftY, &move.ShiftZ};
      *part[i] = 30 + 5 * i;
      bars[i]->setValue(30 + 5 * i);
      QVERIFY2(m.Grid->Nodes == MovedNodes(copy, m.Mean, m.Components, move), qPrintable(bars[i]->objectName()));
      bars[i]->setValue(0);
    }
    QCOMPARE(m.Grid->Nodes, copy);

    // The dot values of three records with and without the common interval.
    f_->PageControl1->setCurrentWidget(f_->tsObjects);
    const TArray1I records = {0, 7, 13};
    fmMapAnalyze->SetPoints(records);
    for (bool maximal : {false, true}) {
      if (f_->cbMaxInt->isChecked() != maximal) f_->cbMaxInt->click();
      for (int k = 0; k < fields.Count(); ++k)
        for (std::size_t r = 0; r < records.size(); ++r) {
          const double x = TableNumber(*d.Table, d.RecordRows[static_cast<std::size_t>(records[r])],
                                       fields.Columns[static_cast<std::size_t>(k)]);
          const QTableWidgetItem* item = f_->DotPlotGrid->item(k + 1, static_cast<int>(r) + 1);
          QVERIFY(item != nullptr);
          QCOMPARE(item->text(), QString::fromStdString(FormatCellNumber(DotValue(fields, k, x, maximal))));
        }
    }
    // The colour scales.
    struct Scale {
      QRadioButton* button;
      void (*colour)(int&, int&, int&, double);
    } scales[] = {{f_->rbGR, GreenRedColor}, {f_->rbBW, BlackWhiteColor}, {f_->rbColor, RainbowColor}};
    for (const Scale& sc : scales) {
      sc.button->click();
      for (double v : {0.0, 0.2, 0.55, 1.0}) {
        int r = 0, g = 0, b = 0;
        sc.colour(r, g, b, v);
        QCOMPARE(fmMapAnalyze->DotColor(v), QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)));
      }
    }

    // "Normalize": the value axis spans all value fields; else the lines shown.
    f_->PageControl1->setCurrentWidget(f_->tsGraph);
    fmMapAnalyze->SetPoints({7});
    const std::vector<TGraphLine> lines = GraphLines(*d.Table, d.RecordRows, fields, fmMapAnalyze->XCoordinates(), {7});
    QCOMPARE(lines.size(), std::size_t(1));
    const double lo = *std::min_element(lines[0].Y.begin(), lines[0].Y.end());
    const double hi = *std::max_element(lines[0].Y.begin(), lines[0].Y.end());
    QVERIFY(lo != fields.Low || hi != fields.High);
    const auto valueAxis = [this] {
      const QList<QAbstractAxis*> axes = f_->Chart1->chart()->axes(Qt::Vertical);
      auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.front());
      return axis == nullptr ? std::pair<double, double>(0, 0) : std::pair<double, double>(axis->min(), axis->max());
    };
    QVERIFY(f_->cbNormalize->isChecked());
    QCOMPARE(valueAxis(), std::make_pair(fields.Low, fields.High));
    f_->cbNormalize->click();
    QCOMPARE(valueAxis(), std::make_pair(lo, hi));
    f_->cbNormalize->click();
    QCOMPARE(valueAxis(), std::make_pair(fields.Low, fields.High));
    // The x coordinates typed for the fields, taken at the next showing.
    f_->ePoints->setText(" 0 5 7");
    fmMapAnalyze->hide();
    fmMapAnalyze->show();
    QCOMPARE(fmMapAnalyze->XCoordinates(), (TArray1D{0, 5, 7}));
    fmMapAnalyze->SetPoints({7});
    const QList<QAbstractSeries*> series = f_->Chart1->chart()->series();
    QCOMPARE(series.size(), 1);
    const QList<QPointF> at = qobject_cast<QLineSeries*>(series.front())->points();
    QCOMPARE(at.size(), 3);
    QCOMPARE(at[1], QPointF(5, lines[0].Y[1]));
    QCOMPARE(at[2], QPointF(7, lines[0].Y[2]));
    QVERIFY(errors_.isEmpty());
  }

  // The example table's road as a user walks it: open iris.tvt, create the
  // data set, add, initialise and fit a map, then both windows over it.
  void exampleTableWalk() {
    // The open dialog makes the table's folder the current one: back after.
    struct TKeepDir {
      QString dir = QDir::currentPath();
      ~TKeepDir() { QDir::setCurrent(dir); }
    } keepDir;
    testing::ScopedScriptedDialogs dialogs;
    Ui::frmMainWnd& f = w_->Form();
    QVERIFY(testing::IrisMapByHand(*w_, dialogs) != nullptr);
    QVERIFY(CurMap != nullptr && CurMap->Grid != nullptr);
    TMap& m = *CurMap;
    f.sbnStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(m) && m.Stop != 0, 120000);
    frmMap->parentWidget()->resize(520, 520);
    QTRY_VERIFY(frmMap->View()->PaintCount() > 0);
    QTest::qWait(50);
    // The map analysis window from its button, the mouse over a record.
    f.tbbMapAnalyze->trigger();
    QVERIFY(fmMapAnalyze->isVisible());
    QCOMPARE(fmMapAnalyze->ValueFields().Names, (TArray1S{"SepalLength", "SepalWidth", "PetalLength", "PetalWidth"}));
    QPoint at;
    const int record = testing::LoneRecord(m, at);
    QVERIFY(record >= 0);
    testing::SendMouseMove(frmMap->View(), at);
    QCOMPARE(fmMapAnalyze->Points(), (TArray1I{record}));
    QCOMPARE(f_->DotPlotGrid->rowCount(), 5);
    QTest::qWait(50);
    fmMapAnalyze->grab().save("/tmp/tessavo_iris_mapanalyze.png");
    // The annotation window: the iris class of a fifth of the records.
    f.tbbAnnotate->trigger();
    QVERIFY(fmAnnot->isVisible());
    fmAnnot->Form().cbFields->SetChecked(4, true);
    fmAnnot->Form().sePerc->SetValue(20);
    fmAnnot->Form().btApply->click();
    QCOMPARE(m.Annotations.size(), std::size_t(30));
    QTest::qWait(100);
    frmMap->View()->grabFramebuffer().save("/tmp/tessavo_iris_labels.png");
    w_->grab().save("/tmp/tessavo_iris_main.png");
    QVERIFY(errors_.isEmpty());
  }

  // A move writes only the map whose nodes were copied, and only while
  // its node count is the copy's.
  void aMoveNeverWritesAnotherMap() {
    TMap& m = Open();
    m.Grid->Nodes[0][0] += 1;  // changed after showing: the moves start from the copy
    const TArray2D copy = fmMapAnalyze->NodeCopy();
    f_->tRotbarY->setValue(10);
    const TArray2D moved = MovedNodes(copy, m.Mean, m.Components, {0, 10, 0, 0, 0, 0});
    QCOMPARE(m.Grid->Nodes, moved);
    // Another map (without grid) is current: nothing is written.
    CurDataset->AddMap("N");
    f_->tRotbarY->setValue(20);
    QCOMPARE(m.Grid->Nodes, moved);
    QVERIFY(errors_.isEmpty());
    // The map is current again but has another node count: the copy is
    // taken anew, the bars go back to 0 and the status bar says so.
    CurDataset->CurrentMap = 0;
    const TArray1D last = m.Grid->Nodes.back();
    m.Grid->Nodes.pop_back();
    f_->tRotbarY->setValue(30);
    QCOMPARE(f_->tRotbarY->value(), 0);
    QCOMPARE(fmMapAnalyze->NodeCopy(), m.Grid->Nodes);
    QCOMPARE(errors_.size(), 1);
    m.Grid->Nodes.push_back(last);
  }
};

QTEST_MAIN(MapAnalyzeTest)
#include "mapanalyze_test.moc"
