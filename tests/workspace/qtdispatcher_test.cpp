/*
 * Checks that the dispatcher from GuiDispatcher runs tasks on the application's main thread. From
 * a worker, Invoke blocks until the task is done; from the main thread it runs the task at once;
 * Post leaves the task for a later turn of the event loop. A map fit started through
 * TCalcMapThread with this dispatcher reports progress and its end on the main thread. main builds
 * the QApplication before qExec, so qApp->thread() names the main thread.
 */
#include <QApplication>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

#include "../core/elasticfixture.h"
#include "core/maps/calcthread.h"
#include "core/model/map.h"
#include "workspace/qtdispatcher.h"

using namespace tessavo;

class QtDispatcherTest : public QObject {
  Q_OBJECT
private slots:
  void invokeRunsInTheMainThreadAndWaits() {
    std::atomic<bool> ranOnMain{false}, returned{false};
    int value = 0;
    std::thread worker([&] {
      GuiDispatcher().Invoke([&] {
        ranOnMain = QThread::currentThread() == qApp->thread();
        value = 42;
      });
      returned = value == 42;  // the task has run when Invoke returns
    });
    // QTRY_VERIFY keeps the main event loop turning while it waits, so the task the worker hands
    // to Invoke can run here; join comes only after the worker has seen the result.
    QTRY_VERIFY(returned.load());
    worker.join();
    QVERIFY(ranOnMain.load());
    // From the main thread itself Invoke runs the task at once.
    bool direct = false;
    GuiDispatcher().Invoke([&] { direct = true; });
    QVERIFY(direct);
  }

  void postRunsLaterInTheMainThread() {
    bool ran = false;
    GuiDispatcher().Post([&] { ran = QThread::currentThread() == qApp->thread(); });
    // The task has not run when Post returns; QTRY_VERIFY turns the event loop until it does.
    QVERIFY(!ran);
    QTRY_VERIFY(ran);
  }

  void mapFitReportsThroughTheEventLoop() {
    testing::FitFixture fx(testing::CloudData(200, 3, 7), gtRectangular, 4, 4, 1);
    TMap& m = *fx.Map;
    testing::PrepareRun(m, 5);
    int progress = 0;
    bool progressOnMain = true;
    m.OnProgress = [&] {
      ++progress;
      progressOnMain = progressOnMain && QThread::currentThread() == qApp->thread();
    };
    int ends = 0;
    std::string failure = "none";
    QVERIFY(TCalcMapThread::Start(m, GuiDispatcher(), [&](const std::string& f) {
      ++ends;
      failure = f;
    }));
    // The callback gets an empty string when the fit ends without failure, so failure starts as
    // "none" to show the callback really wrote it.
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 60000);
    QCOMPARE(progress, 6);
    QVERIFY(progressOnMain);
    QCOMPARE(failure, std::string());
    QVERIFY(!IsBeingFitted(m));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QtDispatcherTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "qtdispatcher_test.moc"
