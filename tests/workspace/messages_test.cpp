// How the main window tells the user what happened and where its windows
// appear: a command of the user that succeeds takes an earlier failure off
// the status bar; a failed open or save also shows a message box naming the
// file the user chose; the window starts using most of the screen and its
// child windows open inside its visible area.
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QDockWidget>
#include <QToolBar>
#include <QtTest>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <memory>

#include "screenshots.h"
#include "confirmingprompt.h"
#include "core/comtypes.h"
#include "core/model/context.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"
#include "mapproject.h"
#include "scripteddialogs.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "core/model/map.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"

using namespace tessavo;

class MessagesTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  QString oldDir_;
  testing::ConfirmingPrompt prompt_;
  std::unique_ptr<TfrmMainWnd> w_;

  QString Status() const { return w_->statusBar()->currentMessage(); }

  // Whether something listens to the item's trigger (its connections are
  // broken to find out: the window is thrown away after the test).
  static bool Bound(QAction* a) { return QObject::disconnect(a, &QAction::triggered, nullptr, nullptr); }

  // The message boxes of failed opens and saves now on screen, closed.
  QStringList TakeFileBoxes() {
    QStringList texts;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->objectName() == "fileFailureBox") {
        if (box->isVisible()) texts << box->text();
        box->close();
      }
    for (auto* box : w_->findChildren<QMessageBox*>("fileFailureBox")) {
      if (box->isVisible()) texts << box->text();
      box->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return texts;
  }

private slots:
  void initTestCase() {
    oldDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
  }
  void cleanupTestCase() { QDir::setCurrent(oldDir_); }

  void init() {
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    SetComponentPrompt(&prompt_);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }
  void cleanup() {
    TakeFileBoxes();
    w_.reset();
    SetComponentPrompt(nullptr);
  }

  // A failure stays until the user's next command that succeeds; commands
  // that run by themselves (timers, a fit's progress) leave it, and so does
  // a command that reports a failure of its own.
  void aSucceedingCommandOfTheUserClearsAFailure() {
    QVERIFY(!RunCommand([] { throw TessavoError("first failure"); }));
    QCOMPARE(Status(), QString("first failure"));
    QVERIFY(RunCommand([] {}));  // no user input: a timer's command
    QCOMPARE(Status(), QString("first failure"));
    NoteUserInput();
    QVERIFY(RunCommand([] { RunCommand([] { throw TessavoError("inner failure"); }); }));
    QCOMPARE(Status(), QString("inner failure"));
    NoteUserInput();
    QVERIFY(!RunCommand([] { throw TessavoError("second failure"); }));
    QCOMPARE(Status(), QString("second failure"));
    // The user clicks "New project" on the tool bar: it succeeds.
    QWidget* button = w_->Form().tbMainPanel->widgetForAction(w_->Form().tbbNew);
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(Project != nullptr);
    QCOMPARE(Status(), QString());
  }

  // Opens and saves that fail name the user's file in a message box (never
  // a temporary file of the save) and in the status bar.
  void failedOpensAndSavesNameTheChosenFile() {
    const QString broken = dir_.filePath("broken.tvp");
    {
      QFile f(broken);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("# not a project\r\n");
    }
    const QString missingTable = dir_.filePath("gone.tvt");
    const QString unwritable = dir_.filePath("no/such/folder/p.tvp");
    testing::ScopedScriptedDialogs dialogs;
    testing::ScopedScriptedQuestions questions;
    dialogs->Answers = {broken, missingTable, unwritable};

    w_->Form().miOpen->trigger();
    QStringList boxes = TakeFileBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("The file " + QDir::toNativeSeparators(broken) + " was not opened."), qPrintable(boxes[0]));
    QVERIFY(Status().contains(broken));

    w_->Form().miLoadTable->trigger();
    boxes = TakeFileBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("The file " + QDir::toNativeSeparators(missingTable) + " was not opened."),
             qPrintable(boxes[0]));

    w_->Form().miNew->trigger();
    QVERIFY(Project != nullptr);
    w_->Form().miSaveAs->trigger();
    boxes = TakeFileBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("The file " + QDir::toNativeSeparators(unwritable) + " was not saved."),
             qPrintable(boxes[0]));
    QVERIFY(!Status().isEmpty());
    QVERIFY(dialogs->Answers.isEmpty());
  }

  // Every menu command the help page names exists and runs something.
  void helpNamesOnlyMenuCommandsThatWork() {
    QFile page(":/help/tessavo-help.html");
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    static const QRegularExpression named("<b>([^<|]+) \\| ([^<]+)</b>");
    int seen = 0;
    QSet<QAction*> checked;
    for (auto it = named.globalMatch(html); it.hasNext();) {
      const auto match = it.next();
      const QString menuTitle = match.captured(1).trimmed(), itemText = match.captured(2).trimmed();
      QAction* item = nullptr;
      for (QAction* m : w_->menuBar()->actions())
        if (m->menu() != nullptr && m->text().remove('&') == menuTitle)
          for (QAction* a : m->menu()->actions())
            if (a->text().remove('&').trimmed() == itemText) item = a;
      QVERIFY2(item != nullptr, qPrintable(menuTitle + " | " + itemText));
      if (checked.contains(item)) continue;
      checked.insert(item);
      QVERIFY2(Bound(item), qPrintable(menuTitle + " | " + itemText + " runs nothing"));
      ++seen;
    }
    QVERIFY(seen >= 8);
    for (const char* gone : {"Map | Add", "Map | Initialize", "Project | Import", "one script"})
      QVERIFY2(!html.contains(gone), gone);
  }

  // The help page says where every export of the map window and every tool
  // window is reached: the items of the small button's menu and the buttons
  // of the "Work with table" tool bar, by their texts.
  void helpSaysWhereExportsAndToolWindowsAre() {
    QFile page(":/help/tessavo-help.html");
    QVERIFY(page.open(QIODevice::ReadOnly));
    QString html = QString::fromUtf8(page.readAll());
    html.replace(QRegularExpression("\\s+"), " ");
    QStringList missing;
    for (const char* item : {"Save as BMP ...", "Save as VRML...", "Make rotation frames...", "Make HTML View",
                             "MakePSPlot...", "Background color", "In Excel", "In CSV", "TS analysis"})
      if (!html.contains(QString::fromUtf8(item))) missing << item;
    const QToolBar* tools = w_->findChild<QToolBar*>("tbTable");
    QVERIFY(tools != nullptr);
    for (const QAction* a : tools->actions())
      if (!a->isSeparator() && !html.contains("<i>" + a->text() + "</i>")) missing << a->text();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    QVERIFY(!html.contains("right-click menu sets the background colour"));
  }

  // The window uses most of the screen; the map window opens wholly inside
  // the visible part of the window's client area.
  void startsLargeAndChildWindowsOpenInside() {
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    QVERIFY2(w_->width() >= screen.width() * 85 / 100 && w_->height() >= screen.height() * 85 / 100,
             qPrintable(QString("%1 x %2").arg(w_->width()).arg(w_->height())));
    QVERIFY(screen.contains(w_->frameGeometry().topLeft()));
    testing::SaveScreenShot("main-window-at-start");
    testing::MakeMapProject(*w_, 40);
    QVERIFY(frmMap != nullptr);
    QTest::qWait(30);
    auto* frame = qobject_cast<QMdiSubWindow*>(frmMap->parentWidget());
    QVERIFY(frame != nullptr);
    const QRect room = w_->mdiArea()->viewport()->rect();
    QVERIFY2(room.contains(frame->geometry()),
             qPrintable(QString("%1,%2 %3x%4 in %5x%6")
                            .arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height())
                            .arg(room.width()).arg(room.height())));
    // The docks beside the map window are in sight.
    QVERIFY(w_->Form().twObjDisp->isVisible() && w_->Form().twObjMeth->isVisible());
    testing::SaveScreenShot("main-window-with-map");
  }

  // A message longer than the status line is read whole: the line's
  // tooltip holds all of it, wrapped inside the screen, and "Messages"
  // lists the last messages whole, newest last, in a popup inside the
  // screen whose lines wrap.
  void aLongMessageIsReadWhole() {
    const QString name = dir_.filePath("Map001.tvm");
    QString longOne = "The project was saved; files already in the folder were kept: ";
    for (int i = 0; i < 12; ++i) longOne += name + " as " + dir_.filePath(QString("Map%1_2.tvm").arg(i)) + ", ";
    longOne += "end of the message.";
    QStatusBar* bar = w_->statusBar();
    QToolButton* list = w_->findChild<QToolButton*>("tbMessages");
    QVERIFY(list != nullptr && list->isVisible() && !list->isEnabled());
    QVERIFY(!RunCommand([] { throw TessavoError("an earlier message"); }));
    QVERIFY(!RunCommand([&] { throw TessavoError(longOne.toStdString()); }));
    QCOMPARE(Status(), longOne);
    QVERIFY(QFontMetrics(bar->font()).horizontalAdvance(longOne) > bar->width());  // the line cuts it
    QTextDocument tip;
    tip.setHtml(bar->toolTip());
    QCOMPARE(tip.toPlainText().simplified(), longOne);
    // Shown on hover: whole, and inside the screen.
    QHelpEvent hover(QEvent::ToolTip, QPoint(20, bar->height() / 2), bar->mapToGlobal(QPoint(20, bar->height() / 2)));
    QApplication::sendEvent(bar, &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), bar->toolTip());
    const QRect screen = QApplication::primaryScreen()->geometry();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->inherits("QTipLabel") && top->isVisible())
        QVERIFY2(screen.contains(top->geometry()), qPrintable(QString("%1 x %2").arg(top->width()).arg(top->height())));
    QToolTip::hideText();
    // The user's next command that succeeds clears the line; the list keeps it.
    NoteUserInput();
    QVERIFY(RunCommand([] {}));
    QCOMPARE(Status(), QString());
    QCOMPARE(bar->toolTip(), QString());
    QVERIFY(list->isEnabled());
    QTest::mouseClick(list, Qt::LeftButton);
    auto* messages = w_->findChild<QPlainTextEdit*>("StatusMessages");
    QVERIFY(messages != nullptr);
    QTRY_VERIFY(messages->isVisible());
    QCOMPARE(messages->toPlainText(), "an earlier message\n\n" + longOne);
    QCOMPARE(messages->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QTRY_COMPARE(messages->horizontalScrollBar()->maximum(), 0);  // every line wrapped
    QVERIFY(QApplication::primaryScreen()->availableGeometry().contains(messages->window()->frameGeometry()));
    testing::SaveScreenShot("status-messages");
    messages->window()->close();
    // The last twenty are kept.
    for (int i = 0; i < 25; ++i) RunCommand([i] { throw TessavoError("message " + std::to_string(i)); });
    QCOMPARE(w_->StatusMessages().size(), 20);
    QCOMPARE(w_->StatusMessages().front(), QString("message 5"));
    QCOMPARE(w_->StatusMessages().back(), QString("message 24"));
  }

  // Every tool window at its default place leaves the main window's status
  // line in sight, so a message there (where "In Excel" put the workbook) is
  // read: with the main window as the program starts, as large as the
  // screen, and made lower by the user (its status line across the middle
  // of the screen, where a window centred on the screen would lie).
  void toolWindowsLeaveTheStatusLineInSight() {
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    const struct {
      const char* name;
      QRect place;  // of the main window; empty: as the program starts
    } mains[] = {
        {"", QRect()},
        {"-max", screen},
        {"-low", QRect(screen.topLeft(), QSize(screen.width(), screen.height() * 3 / 5))},
        {"-high", QRect(screen.left(), screen.top() + screen.height() / 10, screen.width(), screen.height() * 3 / 10)},
    };
    for (const auto& main : mains) {
      if (!main.place.isEmpty()) {
        // A new start, the window where the user put it.
        w_.reset();
        w_ = std::make_unique<TfrmMainWnd>();
        CreateAppForms(w_.get());
        SetComponentPrompt(&prompt_);
        w_->setGeometry(main.place);
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        QTest::qWait(100);
      }
      TMap& m = testing::MakeMapProject(*w_, 40);
      testing::InitGridMap(m, 4, 4, mRandom);
      w_->UpdateMenus();
      const QRect line(w_->statusBar()->mapToGlobal(QPoint(0, 0)), w_->statusBar()->size());
      QVERIFY(QApplication::primaryScreen()->availableGeometry().contains(line));
      const struct {
        const char* name;
        void (TfrmMainWnd::*show)();
      } windows[] = {
          {"fmSelectData", &TfrmMainWnd::ShowSelectData},   {"fmWeights", &TfrmMainWnd::ShowWeights},
          {"fmColorPoints", &TfrmMainWnd::ShowColorPoints}, {"fmDataStat", &TfrmMainWnd::ShowDataStat},
          {"fmAnnot", &TfrmMainWnd::ShowAnnot},             {"fmMapAnalyze", &TfrmMainWnd::ShowMapAnalyze},
          {"fmProjectionPursuit", &TfrmMainWnd::ShowProjectionPursuit},
      };
      for (const auto& t : windows) {
        RunCommand([&] { (w_.get()->*t.show)(); });
        QWidget* window = nullptr;
        for (QWidget* f : AppForms())
          if (f != nullptr && f->objectName() == t.name) window = f;
        QVERIFY2(window != nullptr && window->isVisible(), t.name);
        QTest::qWait(30);
        QVERIFY2(!window->frameGeometry().intersects(line),
                 qPrintable(QString("%1%7 at %2,%3 %4 x %5, the status line at %6")
                                .arg(t.name).arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width()).arg(window->frameGeometry().height())
                                .arg(line.y()).arg(main.name)));
        RunCommand([&] { testing::SaveScreenShot(QString("tool-window-%1%2").arg(t.name, main.name)); });
        window->hide();
      }
    }
  }
};

QTEST_MAIN(MessagesTest)
#include "messages_test.moc"
