// Leaving the program: Project > "Exit" and the main window's close box end
// the program while tool windows are open and a map is being fitted. The
// test runs the application's own event loop, which returns only when the
// program would end.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "confirmingprompt.h"
#include "controls/espinedit.h"
#include "core/maps/calcthread.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "findcontrol.h"
#include "mapproject.h"
#include "scripteddialogs.h"
#include "tools/appforms.h"
#include "ui_frmMainWnd.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/toolwindows.h"

using namespace tessavo;

class ExitTest : public QObject {
  Q_OBJECT
  testing::ConfirmingPrompt prompt_;

private slots:
  void cleanupTestCase() { SetComponentPrompt(nullptr); }

  // Load a data set, open Statistics and Object analysis, fit a map, then
  // leave answering "No" to the save question: the event loop ends, every
  // window is closed and no fit is left running.
  void leavingEndsTheProgramWithToolWindowsOpen() {
    for (const bool closeBox : {false, true}) {
      testing::ScopedScriptedQuestions questions;
      auto w = std::make_unique<TfrmMainWnd>();
      CreateAppForms(w.get());
      SetComponentPrompt(&prompt_);  // in place of the prompt window made with the forms
      w->show();
      QVERIFY(QTest::qWaitForWindowExposed(w.get()));
      TMap& m = testing::MakeMapProject(*w, 3000);
      testing::FindControl<QRadioButton>(*w, "rbmMainComp")->setChecked(true);
      testing::FindControl<QComboBox>(*w, "cbGridType")->setCurrentIndex(0);
      testing::FindControl<TESpinEdit>(*w, "seRNumNode")->SetValue(12);
      testing::FindControl<TESpinEdit>(*w, "seCNumNode")->SetValue(12);
      testing::FindControl<QPushButton>(*w, "sbmInit")->click();
      QVERIFY(m.Grid != nullptr);
      m.Eps = 0;
      m.MaxNumIter = 100000000;
      testing::FindControl<QPushButton>(*w, "sbnStart")->click();
      QTRY_VERIFY(IsBeingFitted(m));
      w->miStatisticsClick();
      w->miAnalysisOfObjectsClick();
      QWidget* stat = ToolWindow(TToolWindow::DataStat);
      QWidget* analysis = ToolWindow(TToolWindow::ColorPoints);
      QVERIFY(stat != nullptr && stat->isVisible());
      QVERIFY(analysis != nullptr && analysis->isVisible());

      questions->Answers = {TAnswer::No};
      QTimer leave;
      leave.setSingleShot(true);
      QObject::connect(&leave, &QTimer::timeout, w.get(), [&] {
        if (closeBox)
          w->close();
        else
          w->Form().N25->trigger();
      });
      bool late = false;
      QTimer tooLate;
      tooLate.setSingleShot(true);
      QObject::connect(&tooLate, &QTimer::timeout, [&] {
        late = true;
        QApplication::quit();
      });
      leave.start(0);
      tooLate.start(20000);
      QApplication::exec();
      QVERIFY2(!late, closeBox ? "the close box" : "Exit");
      QCOMPARE(questions->Asked, QStringList{"Save changes in the project?"});
      QVERIFY(!w->isVisible());
      for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
      QVERIFY(!IsBeingFitted(m));
      w.reset();
    }
  }
};

int main(int argc, char** argv) {
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tessavo");
  ExitTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "exit_test.moc"
