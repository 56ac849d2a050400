// Every dialog the user must answer opens above the tool windows, which stay
// on top of the program's other windows: with the statistics and object
// analysis windows open at their places, each way a dialog comes up (the
// file dialogs of the provider, the questions, the colour dialog, message
// boxes, the program's own modal forms, a dialog raised by such a form) is
// walked with the desktop's own dialogs, from the main window. Each dialog
// stays on top as well, so that the window manager keeps it above them.
// With TESSAVO_SCREENSHOTS set (under a window manager) each dialog is
// photographed with the tool windows around it.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

#include "modalroutes.h"
#include "screenshots.h"
#include "tools/appforms.h"
#include "tools/fmColorPoints.h"
#include "tools/fmDataStat.h"
#include "tools/fmPSproperties.h"
#include "ui_fmPSproperties.h"
#include "workspace/colordialog.h"
#include "workspace/command.h"
#include "workspace/frmMap.h"
#include "workspace/fmMainCompCalc.h"
#include "workspace/frmTable.h"

using namespace tessavo;

namespace {

bool ShownOnTop(const QWidget* w) {
  const QWindow* handle = w->windowHandle();
  return handle != nullptr && handle->flags().testFlag(Qt::WindowStaysOnTopHint);
}

// Runs open and answers every modal dialog that comes up meanwhile: once a
// new one is on the screen, answer(dialog, how many came before it) runs,
// then the dialog is closed if it is still open. The number of dialogs seen.
int AnswerEveryModal(const std::function<void()>& open, const std::function<void(QWidget*, int)>& answer) {
  int seen = 0, ticks = 0;
  QPointer<QWidget> last;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == last || !modal->isVisible()) return;
    // A few ticks for the dialog to reach the screen.
    if (++ticks < 15) return;
    ticks = 0;
    last = modal;
    answer(modal, seen++);
    if (modal != nullptr && modal->isVisible()) modal->close();
    if (modal != nullptr && modal->isVisible()) modal->hide();
  });
  timer.start();
  open();
  timer.stop();
  return seen;
}

}  // namespace

class DialogStackingTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  QString home_;
  testing::ConfirmingPrompt prompt_;
  std::unique_ptr<TfrmMainWnd> w_;

  QString status() const { return w_->statusBar()->currentMessage(); }

  // The main window is the active one, as after a click on its menu.
  void ActivateMainWindow() {
    w_->activateWindow();
    w_->raise();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
  }

  // The dialog is above the tool windows; a picture of the screen.
  static void CheckAbove(QWidget* dialog, const QString& name) {
    testing::SaveScreenShot(name);
    QVERIFY2(ShownOnTop(dialog), qPrintable(name + ": " + dialog->metaObject()->className() + " " +
                                            dialog->windowTitle() + " opens below the tool windows"));
  }

private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    home_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    testing::OpenIrisMapWithTwoToolWindows(w_, prompt_);
    QVERIFY(!QTest::currentTestFailed());
    // The two tool windows at their places.
    for (QWidget* tool : {static_cast<QWidget*>(fmDataStat), static_cast<QWidget*>(fmColorPoints)}) {
      QVERIFY(ShownOnTop(tool));
    }
  }

  void cleanupTestCase() {
    w_.reset();
    SetCommandErrorHandler(nullptr);
    QDir::setCurrent(home_);
  }

  // Each dialog opened from the main window (or its map and table windows)
  // while the tool windows are open; the ones a dialog opens are checked too.
  void everyModalDialogOpensAboveTheToolWindows_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("dialogs");
    QTest::newRow("Load table") << "load-table" << 1;
    QTest::newRow("Open") << "open" << 1;
    QTest::newRow("Save") << "save" << 1;
    QTest::newRow("Save changes? of Close") << "close-question" << 1;
    QTest::newRow("Save changes? of New") << "new-question" << 1;
    QTest::newRow("table window's In CSV") << "in-csv" << 1;
    QTest::newRow("MakePSPlot and its save dialog") << "psplot" << 2;
    QTest::newRow("colour dialog") << "colour" << 1;
    QTest::newRow("own modal form (About)") << "about" << 1;
    QTest::newRow("components prompt") << "components" << 1;
  }

  void everyModalDialogOpensAboveTheToolWindows() {
    QFETCH(QString, route);
    QFETCH(int, dialogs);
    const std::function<void()> open = testing::OpenModalRoute(*w_, route);
    QVERIFY(open);
    // The project is unnamed: Save asks for a file.
    QVERIFY(Project != nullptr && Project->Name.empty());
    ActivateMainWindow();
    const int seen = AnswerEveryModal(open, [&](QWidget* dialog, int index) {
      CheckAbove(dialog, QString("dialog-%1-%2").arg(route).arg(index + 1));
      // The plot's options lead on to its save dialog.
      if (route == "psplot" && index == 0) fmPSproperties->Form().Button1->click();
    });
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(seen, dialogs);
    // Every dialog was cancelled: the project is still there.
    QVERIFY(Project != nullptr);
  }

  // Message boxes that only tell (a failed file, an error) open above the
  // tool windows too.
  void messageBoxesOpenAboveTheToolWindows() {
    ActivateMainWindow();
    ShowFileFailure(false, QStringLiteral("missing.tvp"), QStringLiteral("No such file."));
    ShowErrorBox(QStringLiteral("Something went wrong."));
    for (const char* name : {"fileFailureBox", "errorBox"}) {
      QMessageBox* box = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) box = qobject_cast<QMessageBox*>(w);
      QVERIFY2(box != nullptr, name);
      QVERIFY(QTest::qWaitForWindowExposed(box));
      CheckAbove(box, QString("dialog-%1").arg(name));
      box->close();
    }
  }
};

QTEST_MAIN(DialogStackingTest)
#include "dialogstacking_test.moc"
