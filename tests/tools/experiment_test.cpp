// The experiment window driven as the user does: its layout, a series of
// runs listed in its three lists, "Run" disabled while the series runs,
// "Stop", closing the window in the middle of a series (no worker left), a
// command that stops the map ending the series, and a map without grid.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "ui_frmMainWnd.h"  // for mapproject.h
#include "../workspace/mapproject.h"
#include "toolwindowapp.h"
#include "controls/kvedits.h"
#include "core/maps/calcthread.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/scene/vismap.h"
#include "tools/fmExperiment.h"
#include "ui_fmExperiment.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/workerstop.h"

using namespace tessavo;

class ExperimentWindowTest : public QObject {
  Q_OBJECT

  testing::ToolWindowApp app_;

  Ui::fmExperiment& F() { return fmExperiment->Form(); }

  // A current map of 200 records with a 4 x 4 grid placed at random.
  TMap& MakeMap() {
    TMap& m = testing::MakeMapProject(*app_.w, 200);
    testing::InitGridMap(m, 4, 4, mRandom);
    m.Eps = 0.001;
    return m;
  }

  void WaitForTheEnd() { QTRY_VERIFY_WITH_TIMEOUT(F().btRun1->isEnabled(), 60000); }

private slots:
  void init() { app_.Start(); }
  void cleanup() { app_.Stop(); }

  void layoutAndDefaults() {
    TMap& m = MakeMap();
    fmExperiment->show();
    QCOMPARE(fmExperiment->windowTitle(), QString::fromUtf8("Уголок экспериментатора"));
    QCOMPARE(F().GroupBox1->title(), QString::fromUtf8("  Число минимумов  "));
    QCOMPARE(F().seL->Value(), 1.0);
    QCOMPARE(F().seM->Value(), 1.0);
    QCOMPARE(F().seN->Value(), 8.0);
    QCOMPARE(F().seQ->Value(), m.Eps);  // set from the map at showing
    QCOMPARE(F().cbShowS->text(), QString::fromUtf8("Показывать начальное положение"));
    QCOMPARE(F().cbOnScreen->text(), QString::fromUtf8("На экран"));
    QCOMPARE(F().cbWriteInF->text(), QString::fromUtf8("Записывать в файлы"));
    QCOMPARE(F().btRun1->text(), QString("Run"));
    QCOMPARE(F().Label3->text(), QString::fromUtf8("Минимумов = "));
    QCOMPARE(F().Label6->text(), QString::fromUtf8("Расстояния"));
    QCOMPARE(F().Label7->text(), QString::fromUtf8("Средняя длина ребра"));
    fmExperiment->hide();
  }

  void seriesFillsTheLists() {
    TMap& m = MakeMap();
    fmExperiment->show();
    F().seN->SetValue(3);
    F().seL->SetValue(0.1);
    F().seM->SetValue(0.5);
    F().cbOnScreen->setChecked(true);
    F().btRun1->click();
    QVERIFY(fmExperiment->Experiment().Running());
    QVERIFY(!F().btRun1->isEnabled());  // one worker per map
    QVERIFY(F().btStop->isEnabled());
    WaitForTheEnd();
    QCOMPARE(fmExperiment->Experiment().Counter(), 3);
    const int minima = F().MinList->count();
    QVERIFY(minima >= 1);
    QCOMPARE(F().DistList->count(), minima);
    QCOMPARE(F().EdgeList->count(), minima);
    QCOMPARE(F().DistList->item(0)->text(), QString("1E100"));
    QCOMPARE(F().MinList->item(0)->text().size(), 10);
    QCOMPARE(F().Label3->text(), QString::fromUtf8("Минимумов = ") + QString::number(minima));
    QCOMPARE(F().btRun1->text(), QString("Run"));
    QVERIFY(!F().btStop->isEnabled());
    QVERIFY(!IsBeingFitted(m));
    QCOMPARE(m.Lambda, 0.1);
    QCOMPARE(m.Eps, F().seQ->Value());
    QVERIFY(app_.errors.isEmpty());
    fmExperiment->hide();
  }

  // The boxes reach the runs (lambda and mu apart), and the two ticks redraw
  // the view: "Показывать начальное положение" once at the start of every
  // run, "На экран" once for every new minimum, besides the one drawing of
  // the last run's map at the end of the series.
  void settingsAndRedrawsOfASeries() {
    TMap& m = MakeMap();
    struct Log : TVisHost {
      int renders = 0;
      void RequestRender() override { ++renders; }
    } log;
    m.VisMap->Attach(&log);
    fmExperiment->show();
    struct Case {
      bool showStart, onScreen;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
      F().seL->SetValue(0.1);
      F().seM->SetValue(0.5);
      F().seQ->SetValue(0.002);
      F().seN->SetValue(3);
      F().cbShowS->setChecked(c.showStart);
      F().cbOnScreen->setChecked(c.onScreen);
      log.renders = 0;
      F().btRun1->click();
      WaitForTheEnd();
      QCOMPARE(fmExperiment->Experiment().Counter(), 3);
      QCOMPARE(m.Lambda, 0.1);
      QCOMPARE(m.Mu, 0.5);
      QCOMPARE(m.Eps, 0.002);
      const int minima = F().MinList->count();
      QVERIFY(minima >= 1);
      QCOMPARE(log.renders, 1 + (c.showStart ? 3 : 0) + (c.onScreen ? minima : 0));
    }
    m.VisMap->Detach(&log);
    QVERIFY(app_.errors.isEmpty());
    fmExperiment->hide();
  }

  // "Stop", closing the window, or another command stopping the map ends
  // the series: no run follows and no worker is left.
  void aSeriesCanBeEnded() {
    TMap& m = MakeMap();
    m.MaxNumIter = -1;
    struct Case {
      const char* how;
      std::function<void()> end;
    };
    const Case cases[] = {
        {"stop", [&] { F().btStop->click(); }},
        {"close", [&] { fmExperiment->close(); }},
        {"command", [&] { StopAndWait(&m); }},
    };
    for (const Case& c : cases) {
      fmExperiment->show();
      F().seQ->SetValue(-1);  // the fit never converges by itself
      F().seN->SetValue(5);
      F().btRun1->click();
      QVERIFY2(IsBeingFitted(m), c.how);
      QTest::qWait(20);
      c.end();
      QTRY_VERIFY2(!fmExperiment->Experiment().Running(), c.how);
      QTRY_VERIFY2(!IsBeingFitted(m), c.how);
      QCOMPARE(fmExperiment->Experiment().Counter(), 0);
      QVERIFY(F().btRun1->isEnabled());
      QCOMPARE(F().btRun1->text(), QString("Run"));
      fmExperiment->hide();
    }
    QVERIFY(app_.errors.isEmpty());
  }

  void needsAMapWithAGrid() {
    testing::MakeMapProject(*app_.w, 50);
    fmExperiment->show();
    F().btRun1->click();
    QCOMPARE(app_.errors.value(0), QString("The experiment needs a current map with a grid."));
    QVERIFY(!fmExperiment->Experiment().Running());
    QVERIFY(F().btRun1->isEnabled());
    fmExperiment->hide();
  }
};

QTEST_MAIN(ExperimentWindowTest)
#include "experiment_test.moc"
