// The modal dialogs a user meets with the tool windows open, shared by the
// tests of where they open and of how they stay under a window manager:
// the main window with iris, its data set and an initialised map, the table
// and map windows, and Statistics and Object analysis shown; and the
// commands that open each dialog.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QtTest>
#include <functional>
#include <memory>

#include "confirmingprompt.h"
#include "irisroad.h"
#include "tools/appforms.h"
#include "tools/fmColorPoints.h"
#include "tools/fmDataStat.h"
#include "workspace/colordialog.h"
#include "workspace/command.h"
#include "workspace/fmMainCompCalc.h"
#include "workspace/frmMap.h"
#include "workspace/frmTable.h"

namespace tessavo::testing {

// Makes the main window and opens the iris map by hand (the components
// prompt answered by prompt), the map and table windows, and the two tool
// windows; check QTest::currentTestFailed() after it.
inline void OpenIrisMapWithTwoToolWindows(std::unique_ptr<TfrmMainWnd>& w, ConfirmingPrompt& prompt) {
  QApplication::setApplicationName("Tessavo");
  w = std::make_unique<TfrmMainWnd>();
  CreateAppForms(w.get());
  TfrmMainWnd* main = w.get();
  SetCommandErrorHandler([main](const QString& m) { main->statusBar()->showMessage(m); });
  SetComponentPrompt(&prompt);  // the map is initialised without asking
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  {
    ScopedScriptedDialogs dialogs;
    QVERIFY2(IrisMapByHand(*w, dialogs) != nullptr, qPrintable(w->statusBar()->currentMessage()));
  }
  SetComponentPrompt(nullptr);
  w->ShowMapWindow();
  QVERIFY(frmMap != nullptr);
  w->UpdateSB(2);
  QVERIFY(frmTable != nullptr);
  Ui::frmMainWnd& f = w->Form();
  f.tbbTableStatistic->trigger();
  f.tbbTableAnalize->trigger();
  for (QWidget* tool : {static_cast<QWidget*>(fmDataStat), static_cast<QWidget*>(fmColorPoints)}) {
    QVERIFY(tool->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(tool));
  }
}

// The command that opens the first dialog of each route (by its name), on
// the window set up above; an unknown name gives none.
inline std::function<void()> OpenModalRoute(TfrmMainWnd& w, const QString& route) {
  Ui::frmMainWnd& f = w.Form();
  if (route == "load-table") return [&f] { f.miLoadTable->trigger(); };
  if (route == "open") return [&f] { f.miOpen->trigger(); };
  if (route == "save") return [&f] { f.miSave->trigger(); };
  if (route == "close-question") return [&f] { f.miClose->trigger(); };
  if (route == "new-question") return [&f] { f.miNew->trigger(); };
  if (route == "in-csv") return [] { frmTable->PopupMenu1()->findChild<QAction*>("CSV1")->trigger(); };
  if (route == "psplot") return [] { frmMap->PopupMenu1()->findChild<QAction*>("MakePSPlot1")->trigger(); };
  if (route == "colour") return [&w] { ChooseColor(Qt::red, &w); };
  if (route == "about") return [&w] { w.findChild<QAction*>("N70")->trigger(); };
  if (route == "components") return [] { fmMainCompCalc->AskCount(4); };
  if (route == "error")
    return [] {
      // The box waits for its answer as the command's error report does.
      ShowErrorBox(QStringLiteral("Something went wrong."));
      QPointer<QWidget> box = QApplication::activeModalWidget();
      QVERIFY(box != nullptr);
      while (box != nullptr && box->isVisible()) QTest::qWait(20);
    };
  return {};
}

}  // namespace tessavo::testing
