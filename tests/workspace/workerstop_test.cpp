#include <QApplication>
#include <QTimer>
#include <QtTest>

#include "../core/elasticfixture.h"
#include "core/maps/calcthread.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "workspace/qtdispatcher.h"
#include "workspace/workerstop.h"

using namespace tessavo;

class WorkerStopTest : public QObject {
  Q_OBJECT
private slots:
  void stopsTheRunAndKeepsTheEventLoopGoing() {
    testing::FitFixture fx(testing::CloudData(2000, 3, 7), gtRectangular, 6, 6, 1);
    TMap& m = *fx.Map;
    testing::PrepareRun(m, 1000000);
    m.Eps = 0;  // never converges on its own
    int progress = 0;
    m.OnProgress = [&] { ++progress; };
    int ends = 0;
    QVERIFY(TCalcMapThread::Start(m, GuiDispatcher(), [&](const std::string&) { ++ends; }));
    QTRY_VERIFY_WITH_TIMEOUT(progress >= 2, 60000);
    // A timer that fires during the wait shows the main thread was not blocked.
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    StopAndWait(&fx.Data);
    QVERIFY(!IsBeingFitted(m));
    QCOMPARE(ends, 1);
    QVERIFY(timerRan);
    QVERIFY(m.Stop != 0);
    // With nothing running it returns at once; null pointers stop nothing.
    StopAndWait(&m);
    StopAndWait(static_cast<TMap*>(nullptr));
    StopAndWait(static_cast<TData*>(nullptr));
    QCOMPARE(ends, 1);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  WorkerStopTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "workerstop_test.moc"
