// The automatic map creation window driven as the user does: every default
// preset run by "See It!" ends with its map fitted and shown; the working
// copy of a preset is never written back; epochs are added and deleted;
// presets that cannot run are refused before anything runs; Stop, Close,
// closing the project and closing the program end a run as a whole and
// leave the window ready; the chart's stage texts and iteration axis.
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <cmath>

#include "../workspace/mapproject.h"
#include "../workspace/scripteddialogs.h"
#include "controls/etreeview.h"
#include "controls/espinedit.h"
#include "core/numtext.h"
#include "core/io/presets.h"
#include "core/maps/calcthread.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "tools/fmAutoMap.h"
#include "ui_fmAutoMap.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMap.h"
#include "workspace/frmMainWnd.h"

using namespace tessavo;

// Runs Seen whenever Target is painted.
class TPaintSpy : public QObject {
public:
  TPaintSpy(QWidget* target, std::function<void()> seen) : target_(target), seen_(std::move(seen)) {
    target_->installEventFilter(this);
  }
  ~TPaintSpy() override { target_->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) seen_();
    return false;
  }

private:
  QWidget* target_;
  std::function<void()> seen_;
};

class AutoMapWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString oldDir_;
  std::unique_ptr<TfrmMainWnd> w_;

  Ui::fmAutoMap& F() { return fmAutoMap->Form(); }
  QString Status() { return w_->statusBar()->currentMessage(); }
  QString Title() { return F().Chart1->chart()->title(); }
  QLineSeries* Curve(int k) { return qobject_cast<QLineSeries*>(F().Chart1->chart()->series().at(k)); }

  void Choose(int preset) {
    fmAutoMap->cbAlgType->setCurrentIndex(preset);
    fmAutoMap->cbAlgTypeChange();
  }

  bool TreeHas(const QString& text) {
    auto* tree = w_->findChild<QTreeWidget*>("tvObjects");
    return !tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
  }

  // The example table opened as the user does ("Load datatable"), its
  // numeric fields marked and a data set created from them.
  TData& ExampleDataSet() {
    testing::ScopedScriptedDialogs dialogs;
    dialogs->Answers = {QStringLiteral(TESSAVO_TEST_DATA_DIR "/../../examples/iris.tvt")};
    w_->Form().tbbAddTable->trigger();
    TETreeView* tree = w_->Form().tvObjects;
    tree->SelectNode(tree->FindByKind(20000));
    w_->pmField()->findChild<QAction*>("miSelect")->trigger();
    w_->pmField()->findChild<QAction*>("miCheck")->trigger();
    w_->Form().sbAcceptData->click();
    GetCurrentObjects();
    if (CurDataset == nullptr || CurDataset->RecordCount != 150) qFatal("no example data set: %s", qPrintable(Status()));
    return *CurDataset;
  }

  // A run that goes on until it is stopped: growth until the error is 0.
  TMap* StartEndless() {
    Choose(7);  // "Fractal growth"
    F().rbQual->setChecked(true);
    F().seQual->SetValue(0);
    if (!fmAutoMap->StartClick()) qFatal("the run did not start: %s", qPrintable(Status()));
    return CurScript->RunMap;
  }

private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    oldDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());  // the default presets are written here
  }
  void cleanupTestCase() { QDir::setCurrent(oldDir_); }

  void init() {
    // Opening the example table makes its folder the current directory;
    // every test starts in the temporary one, where the presets are written.
    QDir::setCurrent(dir_.path());
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    SetCommandErrorHandler([this](const QString& m) { w_->statusBar()->showMessage(m); });
    w_->show();
    QVERIFY(fmAutoMap != nullptr);
    QCOMPARE(int(Algorithms.size()), 8);
  }
  void cleanup() {
    w_.reset();
    QVERIFY(fmAutoMap == nullptr);
    QDir::setCurrent(dir_.path());
  }

  void windowLayout() {
    QCOMPARE(fmAutoMap->windowTitle(), QString("Auto-create map"));
    QCOMPARE(fmAutoMap->height(), 395);
    QVERIFY(fmAutoMap->width() >= 279);
    fmAutoMap->show();
    QTabBar* tabs = F().PageControl1->tabBar();
    QVERIFY(tabs->tabRect(tabs->count() - 1).right() < tabs->width());  // every page's tab in sight
    fmAutoMap->hide();
    QVERIFY(fmAutoMap->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(F().cbAlgType->count(), 8);
    QCOMPARE(F().cbAlgType->itemText(7), QString("Fractal growth"));
    QCOMPARE(F().cbGridType->count(), 5);
    QCOMPARE(F().cbGridType->itemText(3), QString("Toroidal"));
    QVERIFY(F().Chart1->isHidden());
    // The first preset is loaded: no epochs, 10 x 10, 3 components.
    QCOMPARE(F().lbEpochs->count(), 0);
    QCOMPARE(F().seRNumNode->Value(), 10.0);
    QCOMPARE(F().seNumComp->Value(), 3.0);
    QVERIFY(F().rbmMainComp->isChecked());
  }

  // "See It!" with each default preset on the example data set: the run ends
  // with the map fitted, in the tree and in the map window, and the window
  // closed and ready again.
  void everyDefaultPresetMakesItsMap_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("nodes");
    QTest::newRow("Without adjusting 10*10") << 0 << 100;
    QTest::newRow("Rigid map 12*12") << 1 << 144;
    QTest::newRow("Soft map 16*16") << 2 << 256;
    QTest::newRow("Soft spherical map 11*11") << 3 << 11 * 11 + 2;
    QTest::newRow("Linear model 10*10") << 4 << 100;
    QTest::newRow("Detailed map 25*25") << 5 << 625;
    QTest::newRow("3D map 6*6*6") << 6 << 216;
    QTest::newRow("Fractal growth") << 7 << 2 + 11;
  }
  void everyDefaultPresetMakesItsMap() {
    QFETCH(int, preset);
    QFETCH(int, nodes);
    TData& d = ExampleDataSet();
    w_->cbAlgType()->setCurrentIndex(preset);
    QTimer guard;  // a run that never ends fails instead of hanging
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, fmAutoMap, [] { fmAutoMap->reject(); });
    guard.start(300000);
    w_->findChild<QAction*>("tbbReplace2")->trigger();
    QVERIFY(guard.isActive());
    guard.stop();
    QCOMPARE(Status(), QString());
    QCOMPARE(d.MapCount(), 1);
    TMap& m = *d.Maps[0];
    QCOMPARE(QString::fromStdString(m.Name), QString("Map001"));
    QVERIFY(m.Grid != nullptr);
    QCOMPARE(m.Grid->NodeCount(), nodes);
    for (const TArray1D& node : m.Grid->Nodes)
      for (double v : node) QVERIFY(std::isfinite(v));
    QVERIFY(!IsBeingFitted(m));
    QVERIFY(!CurScript->IsRunning());
    QCOMPARE(CurMap, &m);
    QVERIFY(TreeHas("Map001"));
    QVERIFY(frmMap != nullptr && frmMap->isVisible());
    QVERIFY(m.VisMap != nullptr);
    QCOMPARE(m.Layers[1]->Points->Points.size(), std::size_t(nodes));
    QVERIFY(fmAutoMap->isHidden());
    QVERIFY(F().sbStart->isEnabled());
    // A preset with epochs drew its curves, one point per iteration at the
    // schedule's count.
    const TMapCreationAlg& p = Algorithms[static_cast<std::size_t>(preset)];
    if (!p.NumKl.empty()) {
      QCOMPARE(Title(), QString("Almost ready..."));
      QVERIFY(Curve(0)->count() >= m.Iteration);
      QCOMPARE(Curve(0)->at(Curve(0)->count() - 1).x(), double(m.Iteration));
    }
  }

  // Edits live in the working copy only.
  void editsNeverReachThePreset() {
    Choose(1);  // "Rigid map 12*12": lambda 5 1 0.1 0.01
    QCOMPARE(F().lbEpochs->count(), 4);
    QCOMPARE(F().lbEpochs->item(1)->text(), QString("Эпоха 1"));
    F().lbEpochs->setCurrentRow(1);
    fmAutoMap->lbEpochsClick();
    QCOMPARE(F().seLa->Value(), 1.0);
    F().seLa->setText("7");
    QCOMPARE(fmAutoMap->Alg().NumKl[1], 7.0);
    QCOMPARE(Algorithms[1].NumKl[1], 1.0);
    // Another preset shown is that preset, not the epoch edited before.
    Choose(2);
    TMapCreationAlg expected = Algorithms[2];
    expected.Name.clear();
    QVERIFY(fmAutoMap->Alg() == expected);
    Choose(1);
    F().lbEpochs->setCurrentRow(1);
    fmAutoMap->lbEpochsClick();
    QCOMPARE(F().seLa->Value(), 1.0);
    QVERIFY(!F().sbSave->isEnabled());
  }

  void epochsAreAddedAndDeleted() {
    Choose(2);  // lambda 1 0.1 0.05 0.01, mu 2 0.5 0.1 0.05
    F().btAddEpoch->click();
    QCOMPARE(F().lbEpochs->count(), 5);
    QCOMPARE(F().lbEpochs->currentRow(), 4);
    QCOMPARE(fmAutoMap->Alg().NumKl.back(), 0.01);
    QCOMPARE(fmAutoMap->Alg().NumKm.back(), 0.05);
    F().btDelEpoch->click();
    F().btDelEpoch->click();
    QCOMPARE(F().lbEpochs->count(), 3);
    QCOMPARE(fmAutoMap->Alg().NumKl, (TArray1D{1.0, 0.1, 0.05}));
    Choose(0);  // no epochs
    F().btAddEpoch->click();
    QCOMPARE(F().lbEpochs->count(), 1);
    QCOMPARE(F().lbEpochs->item(0)->text(), QString("Эпоха 0"));
    QCOMPARE(fmAutoMap->Alg().NumKl, TArray1D{0.0});
    QCOMPARE(fmAutoMap->Alg().NumKm, TArray1D{0.0});
  }

  // Presets that cannot run are refused before anything runs, saying why,
  // and Start is enabled again.
  void refusedPresetsSayWhy_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("epoch of 0 and 0") << 0 << "add epoch"
                                      << "Epoch 0 has l = 0 and m = 0: set its coefficients or delete it.";
    QTest::newRow("sphere extrapolated") << 3 << "extrapolate"
                                         << "Spherical maps cannot be extrapolated. Set the extrapolation steps to 0.";
    QTest::newRow("3-D interpolated") << 6 << "interpolate"
                                      << "Only two-dimensional maps can be interpolated. Set the interpolation steps to 0.";
  }
  void refusedPresetsSayWhy() {
    QFETCH(int, preset);
    QFETCH(QString, change);
    QFETCH(QString, message);
    TData& d = testing::MakeDataProject(*w_, 100);
    Choose(preset);
    if (change == "add epoch") F().btAddEpoch->click();
    if (change == "extrapolate") F().seExtrap->SetValue(1);
    if (change == "interpolate") F().seInterp->SetValue(2);
    F().sbStart->click();
    QCOMPARE(Status(), message);
    QCOMPARE(d.MapCount(), 0);
    QVERIFY(F().sbStart->isEnabled());
    QVERIFY(!CurScript->IsRunning());
  }

  void startWithoutDataSetSaysWhy() {
    w_->Add(0);
    F().sbStart->click();
    QCOMPARE(Status(), QString("Choose the data set to create the map for."));
    QVERIFY(F().sbStart->isEnabled());
    // "See It!" without a data set does nothing.
    w_->statusBar()->clearMessage();
    w_->findChild<QAction*>("tbbReplace2")->trigger();
    QVERIFY(fmAutoMap->isHidden());
    QCOMPARE(Status(), QString());
  }

  // Stop during growth ends the whole run: no node is added after the fit
  // in progress, the map is shown and the window is ready again.
  void stopDuringGrowthEndsTheRun() {
    TData& d = testing::MakeDataProject(*w_, 150);
    fmAutoMap->show();
    TMap* m = StartEndless();
    QVERIFY(!F().sbStart->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(m->GrowthCount >= 2, 60000);
    const int nodes = m->Grid->NodeCount();
    F().sbStop->click();
    QTRY_VERIFY_WITH_TIMEOUT(F().sbStart->isEnabled(), 60000);
    QCOMPARE(m->Grid->NodeCount(), nodes);
    QVERIFY(!IsBeingFitted(*m));
    QVERIFY(!CurScript->IsRunning());
    QVERIFY(CurScript->RunStopped);
    QVERIFY(fmAutoMap->isHidden());
    QCOMPARE(d.MapCount(), 1);
    QVERIFY(TreeHas("Map001"));
    QCOMPARE(m->Layers[1]->Points->Points.size(), std::size_t(nodes));
    // Started again, the window runs again.
    F().seQual->SetValue(1e9);  // growth ends at once
    fmAutoMap->StartClick();
    QTRY_VERIFY_WITH_TIMEOUT(!CurScript->IsRunning(), 60000);
    QVERIFY(F().sbStart->isEnabled());
  }

  // Closing the window stops the run and waits for its end.
  void closingTheWindowStopsAndWaits() {
    testing::MakeDataProject(*w_, 150);
    fmAutoMap->show();
    TMap* m = StartEndless();
    QTRY_VERIFY_WITH_TIMEOUT(m->GrowthCount >= 1, 60000);
    F().sbClose->click();
    QVERIFY(!CurScript->IsRunning());
    QVERIFY(!IsBeingFitted(*m));
    QVERIFY(F().sbStart->isEnabled());
    QVERIFY(TreeHas("Map001"));
  }

  // A second Start while a run is in progress starts nothing; neither does
  // the main window's Start on the map being built.
  void noSecondRunOnTheMap() {
    testing::MakeDataProject(*w_, 150);
    TMap* m = StartEndless();
    QTRY_VERIFY_WITH_TIMEOUT(m->Iteration >= 2, 60000);
    TScript* script = CurScript;
    QVERIFY(fmAutoMap->StartClick());
    QCOMPARE(CurDataset->MapCount(), 1);
    w_->Form().sbnStart->click();
    QCOMPARE(script->RunMap, m);
    fmAutoMap->StopClick();
    QTRY_VERIFY_WITH_TIMEOUT(!script->IsRunning(), 60000);
    QVERIFY(!IsBeingFitted(*m));
  }

  void closingTheProjectStopsTheRun() {
    testing::MakeDataProject(*w_, 150);
    TMap* m = StartEndless();
    QTRY_VERIFY_WITH_TIMEOUT(m->Iteration >= 2, 60000);
    w_->Del(0, 0);
    QVERIFY(Project == nullptr);
    QVERIFY(F().sbStart->isEnabled());
    QVERIFY(fmAutoMap->isHidden());
  }

  void closingTheProgramStopsTheRun() {
    testing::MakeDataProject(*w_, 150);
    TMap* m = StartEndless();
    QTRY_VERIFY_WITH_TIMEOUT(m->Iteration >= 2, 60000);
    w_.reset();
    QVERIFY(Project == nullptr);
  }

  // The chart title passes through the stages, each painted as it comes;
  // the x positions count the iterations of the whole run.
  void stageTextsAndIterationAxis() {
    testing::MakeDataProject(*w_, 150);
    Choose(1);  // four epochs, one extrapolation, one interpolation
    fmAutoMap->show();
    QVERIFY(QTest::qWaitForWindowExposed(fmAutoMap));
    // Every title the chart is painted with, once each in turn.
    QStringList titles;
    TPaintSpy spy(F().Chart1->viewport(), [&] {
      if (titles.isEmpty() || titles.last() != Title()) titles << Title();
    });
    QVERIFY(fmAutoMap->StartClick());
    TScript& s = *CurScript;
    TMap* m = s.RunMap;
    QTRY_VERIFY_WITH_TIMEOUT(!s.IsRunning(), 120000);
    const QStringList expected = {"Processing...", "Epoch 0...",       "Epoch 1...",
                                  "Epoch 2...",    "Epoch 3...",       "Extrapolation...",
                                  "Interpolation...", "Almost ready..."};
    QCOMPARE(titles, expected);
    QVERIFY(fmAutoMap->isHidden());
    // Epoch points at 1, 2, ..., then the two grid steps at the last count.
    QLineSeries* a = Curve(0);
    QCOMPARE(a->count(), m->Iteration + 2);
    for (int i = 0; i < m->Iteration; ++i) QCOMPARE(a->at(i).x(), double(i + 1));
    QCOMPARE(a->at(a->count() - 1).x(), double(m->Iteration));
    QCOMPARE(Curve(1)->count(), a->count());
    QCOMPARE(Curve(2)->count(), a->count());
  }

  // The run's curves are its map's own: the map panel shows them once the
  // run is over, and between runs the window shows the current map's curves,
  // none for a map never fitted or without a map.
  void theChartShowsTheCurrentMapsCurves() {
    TData& d = testing::MakeDataProject(*w_, 150);
    Choose(1);
    QVERIFY(fmAutoMap->StartClick());
    TScript& s = *CurScript;
    TMap* m = s.RunMap;
    QTRY_VERIFY_WITH_TIMEOUT(!s.IsRunning(), 120000);
    const int n = int(m->FitCurves.size());
    QVERIFY(n > 4);
    auto sameCurves = [m, n](QChart* chart) {
      for (int k = 0; k < 3; ++k) {
        auto* c = qobject_cast<QLineSeries*>(chart->series().at(k));
        if (c->count() != n) return false;
        for (int i = 0; i < n; ++i) {
          const TFitPoint& p = m->FitCurves[static_cast<std::size_t>(i)];
          const double y = k == 0 ? p.MSE : k == 1 ? p.Stretching : p.Bending;
          if (c->at(i) != QPointF(p.X, y)) return false;
        }
      }
      return true;
    };
    QVERIFY(sameCurves(F().Chart1->chart()));
    QVERIFY(sameCurves(w_->Form().Chart1->chart()));
    QCOMPARE(w_->Form().lA->text(), QString::fromStdString(FormatFixed(m->FitCurves.back().MSE, 8)));
    // Another map, never fitted, made current: an empty chart, no stage text.
    d.AddMap("Never");
    d.CurrentMap = 1;
    fmAutoMap->show();
    QCOMPARE(Curve(0)->count(), 0);
    QCOMPARE(Title(), QString());
    fmAutoMap->hide();
    // The run's map current again: its curves.
    d.CurrentMap = 0;
    fmAutoMap->show();
    QVERIFY(sameCurves(F().Chart1->chart()));
    fmAutoMap->hide();
    // A new project: nothing is left of them.
    testing::ScopedScriptedQuestions questions;
    questions->Answers = {TAnswer::No};
    w_->findChild<QAction*>("miNew")->trigger();
    QVERIFY(Project != nullptr && Project->ScriptCount() == 0);
    fmAutoMap->show();
    QCOMPARE(Curve(0)->count(), 0);
    fmAutoMap->hide();
    QCOMPARE(qobject_cast<QLineSeries*>(w_->Form().Chart1->chart()->series().at(0))->count(), 0);
  }

  // A run that fails on the way says why; the map as it stands is shown and
  // Start is enabled again.
  void failureDuringTheRunSaysWhy() {
    TData& d = testing::MakeDataProject(*w_, 150);
    Choose(1);
    QVERIFY(fmAutoMap->StartClick());
    TScript& s = *CurScript;
    TScript::TScriptEvent inner = s.OnIteration;
    int calls = 0;
    s.OnIteration = [&](TScript& script) {
      inner(script);
      if (++calls == 3) throw TessavoError("The drawing failed.");
    };
    QTRY_VERIFY_WITH_TIMEOUT(!s.IsRunning(), 60000);
    QCOMPARE(Status(), QString("The drawing failed."));
    QVERIFY(F().sbStart->isEnabled());
    QVERIFY(F().sbSave->isEnabled());
    QCOMPARE(d.MapCount(), 1);
    QCOMPARE(d.Maps[0]->Iteration, 3);
    QVERIFY(TreeHas("Map001"));
    QVERIFY(!IsBeingFitted(*d.Maps[0]));
  }

  // "Autosetting..." reuses the current map.
  void autosettingReusesTheCurrentMap() {
    TMap& m = testing::MakeMapProject(*w_, 150);
    QTimer::singleShot(0, fmAutoMap, [this] {
      Choose(1);
      F().sbStart->click();
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, fmAutoMap, [] { fmAutoMap->reject(); });
    guard.start(120000);
    w_->Form().sbAutoMap->click();
    QVERIFY(guard.isActive());
    QCOMPARE(CurDataset->MapCount(), 1);
    QCOMPARE(CurDataset->AutoNewMap, std::uint8_t(0));
    QVERIFY(!fmAutoMap->NewMap());
    QVERIFY(m.Grid != nullptr);
    QCOMPARE(m.Grid->NodeCount(), 144);
    QCOMPARE(QString::fromStdString(m.Name), QString("M"));
  }
};

QTEST_MAIN(AutoMapWindowTest)
#include "fmautomap_test.moc"
