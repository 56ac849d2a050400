// Checks made inside a modal window while its exec() waits.
//
// A failed QCOMPARE or QVERIFY returns from the function it stands in; inside
// a lambda that runs in the modal window's event loop that would leave the
// window open and exec() waiting until the test's time runs out. CheckInModal
// runs the lambda and closes the window after it, whatever the lambda did, so
// a failure ends exec() and the caller's QVERIFY ends the test at once.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace tessavo::testing {

// Runs Open, which shows a modal window and waits in it. Once a modal window
// is up (within 10 s), Check(window) runs in its event loop; then the window
// is closed if it is still open. True when Check ran and no check of the
// test has failed: use as QVERIFY(CheckInModal(open, check)).
template <class Open, class Check>
[[nodiscard]] bool CheckInModal(Open&& open, Check&& check) {
  bool ran = false;
  QElapsedTimer waited;
  waited.start();
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    if (modal == nullptr && waited.elapsed() < 10000) return;
    timer.stop();
    ran = true;
    if (modal == nullptr) {
      QTest::qFail("No modal window came up", __FILE__, __LINE__);
      return;
    }
    check(modal.data());
    if (modal != nullptr && modal->isVisible()) {
      modal->close();
      if (modal != nullptr && modal->isVisible()) modal->hide();
    }
  });
  timer.start();
  open();
  timer.stop();
  return ran && !QTest::currentTestFailed();
}

}  // namespace tessavo::testing
