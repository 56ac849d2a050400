// The map computation commands of the map panel driven as the user does:
// initialise every grid type, start and stop a fit with its error curves,
// one worker per map whichever entry starts it, deleting a map during its
// fit, and the coupling of the elasticity boxes with their track bars.
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>
#include <QValueAxis>
#include <atomic>
#include <chrono>
#include <thread>

#include "../core/elasticfixture.h"
#include "../core/tablefixture.h"
#include "ui_frmMainWnd.h"  // for mapproject.h
#include "mapproject.h"
#include "workspace/errorcurves.h"
#include "core/maps/calcthread.h"
#include "core/maps/elastic.h"
#include "core/numtext.h"
#include "core/files/mapfile.h"
#include "core/numerics/pca.h"
#include "controls/espinedit.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "confirmingprompt.h"
#include "scripteddialogs.h"
#include "workspace/mapview.h"
#include "core/scene/pointlists.h"

using namespace tessavo;

class MapCommandsTest : public QObject {
  Q_OBJECT

  testing::ConfirmingPrompt prompt_;

  std::unique_ptr<TfrmMainWnd> w_;

  template <class T>
  T* Find(const char* name) {
    return testing::FindControl<T>(*w_, name);
  }

  // A project with one data set of 400 records in 3 fields and one map.
  TMap& MakeProject() { return testing::MakeMapProject(*w_); }

  void Initialise(int item, int rows, int cols) {
    Find<QComboBox>("cbGridType")->setCurrentIndex(item);
    Find<TESpinEdit>("seRNumNode")->SetValue(rows);
    Find<TESpinEdit>("seCNumNode")->SetValue(cols);
    Find<TESpinEdit>("seDNumNode")->SetValue(1);
    auto* init = Find<QPushButton>("sbmInit");
    if (!init->isEnabled()) qWarning("sbmInit disabled");
    init->click();
  }

  QLineSeries* Curve(int k) {
    auto* chart = Find<QChartView>("Chart1")->chart();
    return qobject_cast<QLineSeries*>(chart->series().at(k));
  }
  int CurvePoints() { return static_cast<int>(Curve(0)->count()); }
  QString Approximation() { return Find<QLabel>("lA")->text(); }

  // The three curves on the page are exactly the map's own, point by point,
  // and the label shows its last approximation error.
  void ShowsCurvesOf(const TMap& m) {
    QCOMPARE(CurvePoints(), int(m.FitCurves.size()));
    for (int k = 0; k < 3; ++k) QCOMPARE(Curve(k)->count(), CurvePoints());
    for (int i = 0; i < CurvePoints(); ++i) {
      const TFitPoint& p = m.FitCurves[static_cast<std::size_t>(i)];
      QCOMPARE(Curve(0)->at(i), QPointF(p.X, p.MSE));
      QCOMPARE(Curve(1)->at(i), QPointF(p.X, p.Stretching));
      QCOMPARE(Curve(2)->at(i), QPointF(p.X, p.Bending));
    }
    QCOMPARE(Approximation(), m.FitCurves.empty() ? QString("0,00000000000")
                                                  : QString::fromStdString(FormatFixed(m.FitCurves.back().MSE, 8)));
  }

  // Selects map I of the current data set in the tree, as a click does.
  void SelectMap(int i) {
    w_->TDMClick(4, i);
    w_->TDMClick(4, i);
    GetCurrentObjects();
  }

  // Fits the current map from the panel until the run ends by itself.
  void FitToEnd(TMap& m) {
    Find<QPushButton>("sbnStart")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(m) && m.Stop != 0, 60000);
    QTRY_VERIFY(Find<QPushButton>("sbnStart")->isEnabled());
  }

  // A run that does not end on its own.
  void Endless(TMap& m) {
    m.Eps = 0;
    m.MaxNumIter = 100000000;
  }

private slots:
  void init() {
    SetComponentPrompt(&prompt_);
    w_ = std::make_unique<TfrmMainWnd>();
    SetCommandErrorHandler([this](const QString& m) { w_->statusBar()->showMessage(m); });
    w_->show();
  }
  void cleanup() {
    w_.reset();
    SetComponentPrompt(nullptr);
  }

  void initialisesEveryGridType_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("nodes");
    QTest::newRow("Rectangular") << 0 << int(gtRectangular) << 20;
    QTest::newRow("Spherical") << 1 << int(gtSpherical) << 22;
    QTest::newRow("Hexagonal") << 2 << int(gtHexagonal) << 20;
    QTest::newRow("Toroidal") << 3 << int(gtTorus) << 20;
    QTest::newRow("Circle") << 4 << int(gtCircle) << 21;
  }
  void initialisesEveryGridType() {
    QFETCH(int, item);
    QFETCH(int, type);
    QFETCH(int, nodes);
    TMap& m = MakeProject();
    // Along the principal components, so that the nodes spread over the view.
    Find<QRadioButton>("rbmMainComp")->setChecked(true);
    Initialise(item, 4, 5);
    QVERIFY2(m.Grid != nullptr, qPrintable(w_->statusBar()->currentMessage()));
    QCOMPARE(int(m.GridType), type);
    QCOMPARE(m.Grid->NodeCount(), nodes);
    QCOMPARE(m.Stop.load(), std::uint8_t(1));
    // Built and ready to be drawn: the view holds the layers' objects and
    // the net layer its nodes.
    QVERIFY(m.VisMap != nullptr);
    QVERIFY(m.VisMap->Objects.Count() > 0);
    QCOMPARE(m.Layers[1]->Points->Points.size(), std::size_t(nodes));
    QVERIFY(Find<QPushButton>("sbnStart")->isEnabled());

    // And drawn in the map window: with the records hidden, something other
    // than the background lies at the window position of every node.
    auto* view = w_->findChild<TMapView*>();
    QVERIFY(view != nullptr);
    const int painted = view->PaintCount();
    m.Layers[0]->SetVisible(0);
    m.VisMap->Render();
    QTRY_VERIFY(view->PaintCount() > painted);
    const QImage frame = view->grabFramebuffer();
    const QRgb background = frame.pixel(0, 0);
    auto* net = static_cast<TVisPoint*>(m.Layers[1]->Points.get());
    for (int i = 0; i < nodes; ++i) {
      int x = 0, y = 0;
      QVERIFY2(net->GetWindowPos(i, x, y), qPrintable(QString("node %1 has no position").arg(i)));
      bool drawn = false;
      for (int dy = -2; dy <= 2 && !drawn; ++dy)
        for (int dx = -2; dx <= 2 && !drawn; ++dx)
          drawn = frame.valid(x + dx, y + dy) && frame.pixel(x + dx, y + dy) != background;
      QVERIFY2(drawn, qPrintable(QString("node %1 at (%2, %3) not drawn").arg(i).arg(x).arg(y)));
    }
  }

  void startGrowsTheCurvesAndStopEndsTheRun() {
    TMap& m = MakeProject();
    Initialise(0, 5, 5);
    Endless(m);
    auto* start = Find<QPushButton>("sbnStart");
    start->click();
    QVERIFY(!start->isEnabled());
    QVERIFY(IsBeingFitted(m));
    QTRY_VERIFY_WITH_TIMEOUT(CurvePoints() >= 3, 30000);
    // While it runs the label shows the last point's error in eight decimals.
    QCOMPARE(Approximation(), QString::fromStdString(FormatFixed(Curve(0)->at(CurvePoints() - 1).y(), 8)));
    Find<QPushButton>("sbnStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(m), 30000);
    QTRY_VERIFY(start->isEnabled());
    // One point per iteration at x = 0, 1, ...; the last holds the energies
    // the map ended with.
    QCOMPARE(CurvePoints(), m.Iteration);
    for (int i = 0; i < CurvePoints(); ++i) QCOMPARE(Curve(0)->at(i).x(), double(i));
    const int last = CurvePoints() - 1;
    QCOMPARE(Curve(0)->at(last).y(), m.MSE);
    QCOMPARE(Curve(1)->at(last).y(), m.Stretching);
    QCOMPARE(Curve(2)->at(last).y(), m.Bending);
    QCOMPARE(Approximation(), QString::fromStdString(FormatFixed(m.MSE, 8)));
    ShowsCurvesOf(m);
    // Nothing of the ended run arrives afterwards.
    const int points = CurvePoints();
    QTest::qWait(50);
    QCOMPARE(CurvePoints(), points);
  }

  void firstFitAfterInitialiseStartsWithTheFirstIterationsValues() {
    TMap& m = MakeProject();
    Initialise(0, 5, 5);
    const TArray2D start = m.Grid->Nodes;
    m.Eps = 0;
    // A run of two iterations: one point each, the first holding the
    // energies after the first iteration (not those the map had before).
    m.MaxNumIter = 1;
    FitToEnd(m);
    QCOMPARE(m.Iteration, 2);
    QCOMPARE(CurvePoints(), 2);
    const std::vector<TFitPoint> run = m.FitCurves;
    QCOMPARE(run[1], (TFitPoint{1, m.MSE, m.Stretching, m.Bending}));
    ShowsCurvesOf(m);
    // The map initialised again has no curves; from the same start, a run of
    // three iterations begins with the same two points.
    Initialise(0, 5, 5);
    QCOMPARE(CurvePoints(), 0);
    QVERIFY(m.FitCurves.empty());
    QCOMPARE(Approximation(), QString("0,00000000000"));
    m.Grid->Nodes = start;
    m.Eps = 0;
    m.MaxNumIter = 2;
    FitToEnd(m);
    QCOMPARE(m.Iteration, 3);
    QCOMPARE(int(m.FitCurves.size()), 3);
    QCOMPARE(m.FitCurves[0], run[0]);
    QCOMPARE(m.FitCurves[1], run[1]);
    QCOMPARE(m.FitCurves[2], (TFitPoint{2, m.MSE, m.Stretching, m.Bending}));
    ShowsCurvesOf(m);
    // One iteration from the same start, without a worker: the first point.
    m.Grid->Nodes = start;
    m.Iteration = 0;
    m.PrevEnergy = 1e100;
    ElasticIteration(m);
    CalcEnergy(m);
    QCOMPARE(run[0], (TFitPoint{0, m.MSE, m.Stretching, m.Bending}));
    QVERIFY(run[0].MSE > 0 && run[0].Stretching > 0 && run[0].Bending > 0);
  }

  void eachMapShowsItsOwnCurves() {
    TMap& a = MakeProject();
    Initialise(0, 4, 4);
    a.MaxNumIter = 4;
    FitToEnd(a);
    QCOMPARE(int(a.FitCurves.size()), 5);
    TData& d = *a.Data;
    TMap& b = d.AddMap("B");
    TMap& never = d.AddMap("Never");
    w_->BuildObjectTree();
    SelectMap(1);
    QCOMPARE(CurMap, &b);
    Initialise(0, 6, 6);
    b.MaxNumIter = 1;
    FitToEnd(b);
    QCOMPARE(int(b.FitCurves.size()), 2);
    ShowsCurvesOf(b);
    SelectMap(0);
    ShowsCurvesOf(a);
    // A map never fitted shows no curves and the label as at start.
    SelectMap(2);
    QCOMPARE(CurMap, &never);
    QCOMPARE(CurvePoints(), 0);
    QCOMPARE(Approximation(), QString("0,00000000000"));
    ShowsCurvesOf(never);
    SelectMap(1);
    ShowsCurvesOf(b);
    // A new project: nothing of the old maps is left on the page.
    testing::ScopedScriptedQuestions questions;
    questions->Answers = {TAnswer::No};
    w_->findChild<QAction*>("miNew")->trigger();
    QVERIFY(Project != nullptr && Project->ScriptCount() == 0);
    QCOMPARE(CurvePoints(), 0);
    QCOMPARE(Approximation(), QString("0,00000000000"));
  }

  // A map without curves shows empty axes, not the ranges of the curves of
  // the map shown before it.
  void noCurvesNoRangesOfAnotherMap() {
    std::unique_ptr<QChart> chart(MakeErrorChart("test"));
    ClearErrorCurves(chart.get());
    auto ranges = [&] {
      QList<double> r;
      for (QAbstractAxis* a : chart->axes())
        if (auto* v = qobject_cast<QValueAxis*>(a)) r << v->min() << v->max();
      return r;
    };
    const QList<double> empty = ranges();
    QCOMPARE(empty, (QList<double>{0, 1, 0, 1}));
    std::vector<TFitPoint> points;
    for (int i = 0; i < 40; ++i) points.push_back(TFitPoint{static_cast<double>(i), 50.0 - i, 3.0, 2.0});
    ShowErrorCurves(chart.get(), points);
    QVERIFY(ranges() != empty);
    ShowErrorCurves(chart.get(), {});
    QCOMPARE(ranges(), empty);
    AppendErrorPoint(chart.get(), 0, 4, 2, 1);
    ClearErrorCurves(chart.get());
    QCOMPARE(ranges(), empty);
  }

  void onlyOneWorkerPerMap() {
    TMap& m = MakeProject();
    Initialise(0, 5, 5);
    Endless(m);
    QAction* adjust = w_->findChild<QAction*>("miMapAdjust");
    QVERIFY(adjust != nullptr);
    QCOMPARE(adjust->shortcut(), QKeySequence(Qt::Key_F9));
    adjust->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(CurvePoints() >= 2, 30000);
    const int before = CurvePoints();
    const QPointF firstPoint = Curve(0)->at(0);
    const int iteration = m.Iteration;
    adjust->trigger();  // F9 again: no second worker, the curves go on
    Find<QPushButton>("sbnStartAdapt")->click();
    // A second start would have cleared the curves and counted the
    // iterations from 0 again: the one run goes on from where it was.
    QVERIFY(!Find<QPushButton>("sbnStart")->isEnabled());
    QVERIFY(CurvePoints() >= before);
    QCOMPARE(Curve(0)->at(0), firstPoint);
    QVERIFY(m.Iteration >= iteration);
    QTRY_VERIFY_WITH_TIMEOUT(CurvePoints() >= before + 3, 30000);
    QCOMPARE(Curve(0)->at(0), firstPoint);
    for (int i = 0; i < CurvePoints(); ++i) QCOMPARE(Curve(0)->at(i).x(), double(i));
    Find<QPushButton>("sbnStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(m), 30000);
    QTRY_VERIFY(Find<QPushButton>("sbnStart")->isEnabled());
    QCOMPARE(CurvePoints(), m.Iteration);
  }

  // The fit never waits for the window: while the main thread is busy the
  // worker runs on (a handler called in the main thread after every pass
  // would hold it at the second), the points of all its passes reach the
  // curves, and the last state is drawn at the end.
  void theFitRunsOnWhileTheWindowIsBusy() {
    TMap& m = MakeProject();
    Initialise(0, 5, 5);
    Endless(m);
    Find<QPushButton>("sbnStart")->click();
    QVERIFY(!m.OnProgress);  // nothing is called in the main thread after every pass
    QTRY_VERIFY_WITH_TIMEOUT(CurvePoints() >= 1, 30000);
    // The main thread busy for a while: the worker goes on meanwhile (short
    // passes; a redraw is asked for a tenth of a second after the last at
    // the soonest). The count is read while the worker may write it: an
    // old value only makes the check stricter.
    const auto iterations = [&] { return std::atomic_ref<std::int32_t>(m.Iteration).load(std::memory_order_relaxed); };
    for (int k = 0; k < 200 && iterations() < 4; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QVERIFY2(iterations() >= 4, qPrintable(QString("%1 iterations").arg(iterations())));
    Find<QPushButton>("sbnStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(m), 30000);
    QTRY_VERIFY(Find<QPushButton>("sbnStart")->isEnabled());
    QCOMPARE(CurvePoints(), m.Iteration);
    QCOMPARE(Curve(0)->at(CurvePoints() - 1).y(), m.MSE);
    ShowsCurvesOf(m);
    // The last state drawn: the scene is the one the final nodes make.
    const auto netPoints = [&] { return static_cast<TVisPoint*>(m.Layers[1]->Points.get())->Points; };
    const TArray2D shown = netPoints();
    QCOMPARE(shown.size(), m.Grid->Nodes.size());
    m.Update();
    QVERIFY(netPoints() == shown);
  }

  // While a fit runs in data coordinates its redraws move only the net: the
  // records come back from the kept opening of the frame before, and the
  // run ends with the whole scene of its last nodes drawn.
  void theRunsRedrawsKeepTheRecordsDrawn() {
    TMap& m = testing::MakeMapProject(*w_, 3000);
    Initialise(0, 5, 5);
    Endless(m);
    auto* view = w_->findChild<TMapView*>();
    QVERIFY(view != nullptr);
    QTRY_VERIFY(view->PaintCount() > 0);
    const std::uint64_t kept = view->Scene().KeptFrames();
    const int painted = view->PaintCount();
    Find<QPushButton>("sbnStart")->click();
    QTRY_VERIFY_WITH_TIMEOUT(view->PaintCount() >= painted + 4, 30000);
    Find<QPushButton>("sbnStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(m), 30000);
    QTRY_VERIFY(Find<QPushButton>("sbnStart")->isEnabled());
    QVERIFY2(view->Scene().KeptFrames() >= kept + 2, qPrintable(QString::number(view->Scene().KeptFrames() - kept)));
    const auto records = [&] { return static_cast<TVisPoint*>(m.Layers[0]->Points.get())->DrawnDigest(); };
    const auto net = [&] { return static_cast<TVisPoint*>(m.Layers[1]->Points.get())->Points; };
    const auto shownRecords = records();
    const TArray2D shownNet = net();
    m.Update();
    QVERIFY(records() == shownRecords);
    QVERIFY(net() == shownNet);
  }

  // A component count confirmed above the data set's fields: the map is
  // placed on every field's component and the status line says what was
  // used; a count within the fields says nothing.
  void aComponentCountAboveTheFieldsIsSaid() {
    struct Typed : testing::ConfirmingPrompt {
      int Count = 120;
      bool AskCount(int) override {
        Limit = Count;
        return true;
      }
    } typed;
    SetComponentPrompt(&typed);
    TMap& m = MakeProject();
    w_->statusBar()->clearMessage();
    NoteUserInput();  // the user's click: a command that says nothing clears the status line
    Initialise(0, 4, 5);
    QVERIFY(m.Grid != nullptr);
    QCOMPARE(w_->statusBar()->currentMessage(),
             QString("120 components asked for; the data set has 3 fields, so 3 were computed."));
    typed.Count = 2;
    NoteUserInput();
    Initialise(0, 4, 5);
    QCOMPARE(w_->statusBar()->currentMessage(), QString());
    SetComponentPrompt(&prompt_);
  }

  void startWithoutGridSaysSo() {
    TMap& m = MakeProject();
    Find<QPushButton>("sbnStart")->click();
    QVERIFY(!IsBeingFitted(m));
    QVERIFY(w_->statusBar()->currentMessage().contains("initialise the map first"));
  }

  void aMapReadFromAFileShowsItsGridSizes() {
    TMap& made = MakeProject();
    Initialise(0, 6, 8);
    QVERIFY(made.Grid != nullptr);
    // The same map read back from its file: the file holds the grid alone.
    TData& d = *made.Data;
    TMap& read = d.AddMap("R");
    ReadMapText(MapFileText(d, made), read);
    QCOMPARE(read.NumRow, 0);
    w_->BuildObjectTree();
    auto* rows = Find<TESpinEdit>("seRNumNode");
    auto* cols = Find<TESpinEdit>("seCNumNode");
    auto* depth = Find<TESpinEdit>("seDNumNode");
    rows->SetValue(10);
    cols->SetValue(10);
    depth->SetValue(3);
    w_->TDMClick(4, 1);
    w_->TDMClick(4, 1);
    GetCurrentObjects();
    QCOMPARE(CurMap, &read);
    QCOMPARE(rows->Value(), 6.0);
    QCOMPARE(cols->Value(), 8.0);
    QCOMPARE(depth->Value(), 1.0);
    // "Initialize map" takes them as they stand.
    Find<QPushButton>("sbmInit")->click();
    QVERIFY2(read.Grid != nullptr, qPrintable(w_->statusBar()->currentMessage()));
    QCOMPARE(read.Grid->NumRow, 6);
    QCOMPARE(read.Grid->NumCol, 8);
    QCOMPARE(read.Grid->NodeCount(), 48);
    // Each map shows its own sizes; a map never initialised leaves the boxes.
    rows->SetValue(3);
    w_->TDMClick(4, 0);
    w_->TDMClick(4, 0);
    QCOMPARE(rows->Value(), 6.0);
    d.AddMap("New");
    w_->BuildObjectTree();
    rows->SetValue(5);
    w_->TDMClick(4, 2);
    w_->TDMClick(4, 2);
    GetCurrentObjects();
    QCOMPARE(CurMap->Name, std::string("New"));
    QCOMPARE(rows->Value(), 5.0);
  }

  void deletingAMapDuringItsFitIsSafe() {
    TMap& m = MakeProject();
    TData& d = *m.Data;
    // A second map, fitted a little before.
    TMap& other = d.AddMap("Other");
    w_->BuildObjectTree();
    SelectMap(1);
    Initialise(0, 4, 4);
    other.MaxNumIter = 1;
    FitToEnd(other);
    QCOMPARE(int(other.FitCurves.size()), 2);
    SelectMap(0);
    QCOMPARE(CurMap, &m);
    Initialise(0, 6, 6);
    Endless(m);
    Find<QPushButton>("sbnStart")->click();
    QTRY_VERIFY_WITH_TIMEOUT(CurvePoints() >= 2, 30000);
    QVERIFY(!Find<QPushButton>("sbnStart")->isEnabled());
    w_->Del(4, 0);
    QCOMPARE(d.MapCount(), 1);
    QTest::qWait(50);  // nothing of the freed map's run is left to arrive
    // The map left is current and idle: it can be fitted, and the page shows
    // its own curves, not those of the run that was cut short.
    GetCurrentObjects();
    QCOMPARE(CurMap, &other);
    QVERIFY(!IsBeingFitted(other));
    QVERIFY(Find<QPushButton>("sbnStart")->isEnabled());
    ShowsCurvesOf(other);
    other.MaxNumIter = 2;
    FitToEnd(other);
    QCOMPARE(int(other.FitCurves.size()), 3);
    ShowsCurvesOf(other);
  }

  // Lambda and mu set while a fit runs: the worker may be reading them, so
  // the map takes them at the run's next redraw, and the run goes on.
  void elasticitiesSetDuringAFitAreTakenAtTheNextRedraw() {
    TMap& m = MakeProject();
    Initialise(0, 6, 6);
    Endless(m);
    Find<QPushButton>("sbnStart")->click();
    QTRY_VERIFY_WITH_TIMEOUT(CurvePoints() >= 2, 30000);
    const double lambda = m.Lambda, mu = m.Mu;
    QVERIFY(lambda != 5.0 && mu != 5.0);
    Find<QPushButton>("sbSupRigid")->click();
    QCOMPARE(Find<TESpinEdit>("eLambda")->Value(), 5.0);
    QCOMPARE(Find<TESpinEdit>("eMu")->Value(), 5.0);
    // Not written while the worker runs.
    QCOMPARE(m.Lambda, lambda);
    QCOMPARE(m.Mu, mu);
    // The panel filled again meanwhile (another panel shown and this one
    // again) shows the values set and keeps them for the fit.
    w_->SetObjPanel(5);
    w_->SetObjPanel(6);
    QCOMPARE(Find<TESpinEdit>("eLambda")->Value(), 5.0);
    QCOMPARE(Find<TESpinEdit>("eMu")->Value(), 5.0);
    QVERIFY(m.AskedLambda == 5.0 && m.AskedMu == 5.0);
    QTRY_VERIFY_WITH_TIMEOUT(m.Lambda == 5.0 && m.Mu == 5.0, 60000);
    QVERIFY(IsBeingFitted(m));
    Find<QPushButton>("sbnStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(m), 60000);
    QCOMPARE(m.Lambda, 5.0);
  }

  // A fit's points reach the curves a redraw's batch at a time: the chart
  // strokes a whole curve for every change, so a change per point would make
  // the user-interface thread's work grow with the square of the iterations
  // and swamp it in a long fit.
  void theCurvesTakeTheFitsPointsABatchAtATime() {
    TMap& m = MakeProject();
    Initialise(0, 3, 3);
    Endless(m);
    QSignalSpy added(Curve(0), &QXYSeries::pointAdded);
    QSignalSpy replaced(Curve(0), &QXYSeries::pointsReplaced);
    Find<QPushButton>("sbnStart")->click();
    QTRY_VERIFY_WITH_TIMEOUT(CurvePoints() >= 200, 60000);
    Find<QPushButton>("sbnStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(m), 60000);
    ShowsCurvesOf(m);
    QCOMPARE(added.count(), 0);
    QVERIFY(replaced.count() < CurvePoints() / 2);
  }

  void elasticityCoupling() {
    TMap& m = MakeProject();
    auto* lambda = Find<TESpinEdit>("eLambda");
    auto* mu = Find<TESpinEdit>("eMu");
    auto* sl = Find<QSlider>("sl");
    auto* sm = Find<QSlider>("sm");
    sl->setValue(-40);
    sl->setValue(-46);
    QVERIFY(qAbs(lambda->Value() - 0.9948) < 5e-5);
    lambda->SetValue(1);
    QCOMPARE(lambda->Value(), 1.0);  // the bar already stands at -46
    QCOMPARE(m.Lambda, 1.0);
    lambda->SetValue(0.5);
    QCOMPARE(sl->value(), -39);
    QVERIFY(qAbs(lambda->Value() - 0.4940) < 5e-5);
    QCOMPARE(m.Lambda, lambda->Value());
    lambda->SetValue(0.1);
    QCOMPARE(lambda->Increment(), 0.01);
    lambda->SetValue(0.2);
    QCOMPARE(lambda->Increment(), 0.1);
    sm->setValue(-53);  // the position of 2, so 2 stays 2
    mu->SetValue(2);
    QCOMPARE(mu->Value(), 2.0);
    QCOMPARE(mu->Increment(), 2.0 / 50);
    QCOMPARE(m.Mu, 2.0);
    QCOMPARE(sm->value(), ElasticityPositionOf(mu->Value()));
    struct Preset {
      const char* button;
      double value;
      int position;
    } presets[] = {{"sbSupRigid", 5, -62}, {"sbRigid", 1, -46}, {"sbElastic", 0.1, -23}, {"sbSupElastic", 0.01, 0}};
    for (const Preset& p : presets) {
      Find<QPushButton>(p.button)->click();
      QCOMPARE(sl->value(), p.position);
      QCOMPARE(sm->value(), p.position);
      QCOMPARE(lambda->Value(), p.value);
      QCOMPARE(mu->Value(), p.value);
      QCOMPARE(m.Lambda, p.value);
      QCOMPARE(m.Mu, p.value);
    }
  }

private:
  static int ElasticityPositionOf(double v) { return -static_cast<int>(std::lround(10 * std::log(100 * v))); }
};

int main(int argc, char** argv) {
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  MapCommandsTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "mapcommands_test.moc"
