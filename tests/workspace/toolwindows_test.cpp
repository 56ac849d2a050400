// The tool-window and window commands of the main window: every tool window
// opens from its button and its menu item only when the objects it needs
// exist, a toggle button closes its window and a closed window raises its
// button; modal windows; the child-window arrangements; the two dock
// windows going back home; the View menu's "Tools" item and radio items.
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/scene/vismap.h"
#include "tools/fmAnnot.h"
#include "tools/fmColorPoints.h"
#include "tools/fmDataStat.h"
#include "tools/fmExperiment.h"
#include "tools/fmLinearMachine.h"
#include "tools/fmMapAnalyze.h"
#include "tools/fmProjectionPursuit.h"
#include "tools/fmSelectData.h"
#include "tools/fmSelectionProperties.h"
#include "tools/fmTimeSerAnalysis.h"
#include "tools/fmWeights.h"
#include "tools/appforms.h"
#include "findcontrol.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/frmTable.h"

using namespace tessavo;

namespace {

std::unique_ptr<TEDataSet> Table(const std::string& name) {
  auto t = std::make_unique<TEDataSet>();
  t->Name = name;
  t->FieldNames = {"x", "y"};
  t->FieldTypes = {static_cast<std::uint8_t>(ftFloat), static_cast<std::uint8_t>(ftFloat)};
  t->FieldCount = 2;
  t->Cells = {TArray1S{"1", "2"}};
  t->RowCount = 1;
  t->ComputeColWidths();
  t->ResetMarks();
  return t;
}

// How far the project goes; each level includes the ones before it.
enum Level { kNothing, kScript, kTable, kData, kMap, kGridMap };
const char* const kLevelNames[] = {"nothing", "script", "table", "data set", "map", "map with grid"};

struct ToolWindow {
  const char* button;  // on "Work with table"
  bool toggle;         // stays down while its window is wanted
  const char* item;    // menu item that shows it, or ""
  QWidget* (*window)();
  Level needs;
  void (TfrmMainWnd::*click)();  // the button's handler
};

const ToolWindow kToolWindows[] = {
    {"tbbTableSelect", true, "miSelectingObjects", []() -> QWidget* { return fmSelectData; }, kTable,
     &TfrmMainWnd::tbbTableSelectClick},
    {"tbbWeights", true, "", []() -> QWidget* { return fmWeights; }, kData, &TfrmMainWnd::tbbWeightsClick},
    {"tbbTableAnalize", true, "miAnalysisOfObjects", []() -> QWidget* { return fmColorPoints; }, kData,
     &TfrmMainWnd::TableAnalizeClick},
    {"tbbTableStatistic", true, "miStatistics", []() -> QWidget* { return fmDataStat; }, kData,
     &TfrmMainWnd::TableStatisticClick},
    {"tbbAnnotate", true, "miAnnotation", []() -> QWidget* { return fmAnnot; }, kMap, &TfrmMainWnd::tbbPushPinClick},
    {"tbbMapAnalyze", true, "miMapAnalysis", []() -> QWidget* { return fmMapAnalyze; }, kGridMap,
     &TfrmMainWnd::tbbMapAnalyzeClick},
    {"tbbProjPursuit", false, "", []() -> QWidget* { return fmProjectionPursuit; }, kData,
     &TfrmMainWnd::tbbProjPursuitClick},
};

// Closes the modal window that is waiting, once it is up.
void CloseModalWhenShown(QWidget** seen) {
  QTimer::singleShot(0, [seen] {
    QWidget* modal = QApplication::activeModalWidget();
    *seen = modal;
    if (modal != nullptr) modal->close();
  });
}

}  // namespace

class ToolWindowsTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  QString oldDir_;
  std::unique_ptr<TfrmMainWnd> w_;

  template <class T>
  T* Find(const char* name) {
    return testing::FindNamed<T>(*w_, name);
  }

  // Builds the project up to the level (from no project at all).
  void Build(Level level) {
    FreeMapWindow();
    if (Project != nullptr) w_->Del(0, 0);
    if (level >= kScript) {
      w_->Add(0);
      TScript& s = Project->AddScript("S");
      if (level >= kTable) s.AddTable(Table("t.tvt"));
      if (level >= kData) {
        TData& d = s.AddData("D");
        d.FieldNames = {"x", "y"};
        d.Dimension = 2;
        if (level >= kMap) {
          TMap& m = d.AddMap("M");
          if (level >= kGridMap) m.Grid = std::make_unique<TRectangularGrid>();
          for (const char* layer : {"Datasets", "Net", "Colorings", "Objects"}) m.AddLayer(layer);
          m.RecreateView();
        }
      }
      w_->BuildObjectTree();
    }
    w_->UpdateMenus();
  }

  void HideToolWindows() {
    for (const ToolWindow& t : kToolWindows) {
      t.window()->hide();
      Find<QAction>(t.button)->setChecked(false);
    }
  }

private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    oldDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }

  void cleanupTestCase() {
    w_.reset();
    QDir::setCurrent(oldDir_);
  }

  void cleanup() { HideToolWindows(); }

  // Shown before any project exists, the two dock windows take sensible
  // widths and leave most of the window to the child windows (first, while
  // the window is as the program starts).
  void docksBeforeAProject() {
    Build(kNothing);
    w_->showNormal();
    auto* disp = Find<QDockWidget>("twObjDisp");
    auto* meth = Find<QDockWidget>("twObjMeth");
    QVERIFY(!disp->isVisible() && !meth->isVisible());
    Find<QAction>("mObjDisp")->trigger();
    Find<QAction>("mObjMeth")->trigger();
    QTest::qWait(100);
    w_->grab().save("/tmp/tessavo_docks.png");  // for a look by eye
    QVERIFY(disp->isVisible() && meth->isVisible());
    // The manipulations window is as wide as the map panel's four page tabs.
    const int widest[] = {260, 420};
    for (int i = 0; i < 2; ++i) {
      QDockWidget* d = i == 0 ? disp : meth;
      QVERIFY2(d->width() >= 150 && d->width() <= widest[i],
               qPrintable(QString("%1 %2").arg(d->objectName()).arg(d->width())));
    }
    QVERIFY(w_->mdiArea()->width() >= w_->width() / 3);
    Find<QAction>("mObjDisp")->trigger();
    Find<QAction>("mObjMeth")->trigger();
  }

  // Each tool window, at each level of the project: its button and menu
  // item are enabled exactly when what it needs exists; pressed without it,
  // the button springs back and nothing shows; with it, the button shows
  // the window, pressing it again closes it, the menu item shows it whatever
  // the button's state, and a window that closes raises its button.
  void eachToolWindowOpensOnlyWithWhatItNeeds() {
    for (Level level : {kNothing, kScript, kTable, kData, kMap, kGridMap}) {
      Build(level);
      for (const ToolWindow& t : kToolWindows) {
        const QString what = QString("%1 with %2").arg(t.button, kLevelNames[level]);
        const bool met = level >= t.needs;
        QAction* button = Find<QAction>(t.button);
        QAction* item = *t.item != 0 ? Find<QAction>(t.item) : nullptr;
        QWidget* window = t.window();
        QVERIFY2(window != nullptr, qPrintable(what));
        QVERIFY2(button->isCheckable() == t.toggle, qPrintable(what));
        QVERIFY2(button->isEnabled() == met, qPrintable(what));
        if (item != nullptr) QVERIFY2(item->isEnabled() == met, qPrintable(what));

        if (!met) {
          // Reached anyway (the handler run directly): springs back.
          button->setChecked(t.toggle);
          (w_.get()->*t.click)();
          QVERIFY2(!button->isChecked(), qPrintable(what));
          QVERIFY2(!window->isVisible(), qPrintable(what));
          continue;
        }
        button->trigger();
        QVERIFY2(window->isVisible(), qPrintable(what));
        if (!t.toggle) {
          window->close();
          continue;
        }
        QVERIFY2(button->isChecked(), qPrintable(what));
        button->trigger();  // up again: the window closes
        QVERIFY2(!window->isVisible(), qPrintable(what));
        QVERIFY2(!button->isChecked(), qPrintable(what));
        if (item != nullptr) {
          item->trigger();
          QVERIFY2(window->isVisible(), qPrintable(what));
          QVERIFY2(button->isChecked(), qPrintable(what));
          item->trigger();  // shows it again, not a toggle
          QVERIFY2(window->isVisible(), qPrintable(what));
        } else {
          button->trigger();
        }
        // The window's own close raises the button.
        window->close();
        QVERIFY2(!window->isVisible(), qPrintable(what));
        QVERIFY2(!button->isChecked(), qPrintable(what));
      }
    }
  }

  // A tool window the user minimised with the window manager's button comes
  // back restored and in front at the next press of its button (the button
  // stayed down), and from its menu item; the press after that closes it.
  void aMinimisedToolWindowComesBackFromItsButton() {
    Build(kGridMap);
    for (const ToolWindow& t : kToolWindows) {
      if (!t.toggle) continue;
      QAction* button = Find<QAction>(t.button);
      QAction* item = *t.item != 0 ? Find<QAction>(t.item) : nullptr;
      QWidget* window = t.window();
      for (QAction* press : {button, item}) {
        if (press == nullptr) continue;
        const QString what = QString("%1 by %2").arg(t.button, press->objectName());
        button->trigger();
        QVERIFY2(window->isVisible() && button->isChecked(), qPrintable(what));
        QVERIFY2(QTest::qWaitForWindowExposed(window), qPrintable(what));
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        QTRY_VERIFY2(window->isMinimized(), qPrintable(what));
        w_->activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(w_.get()), qPrintable(what));
        press->trigger();
        QVERIFY2(window->isVisible(), qPrintable(what));
        QVERIFY2(!window->isMinimized(), qPrintable(what));
        QVERIFY2(button->isChecked(), qPrintable(what));
        QVERIFY2(QTest::qWaitForWindowActive(window), qPrintable(what));
        button->trigger();  // an ordinary press closes it
        QVERIFY2(!window->isVisible(), qPrintable(what));
        QVERIFY2(!button->isChecked(), qPrintable(what));
      }
    }
  }

  // Windows whose own code is not in yet say what they will hold.
  void shellsSayWhatTheyWillHold() {
    for (QWidget* form : AppForms()) {
      auto* text = form->findChild<QLabel*>("lShellText", Qt::FindDirectChildrenOnly);
      if (text == nullptr) continue;
      QVERIFY2(text->text().size() > 20, qPrintable(form->objectName()));
    }
    QVERIFY(frmWizard->findChild<QLabel*>("lShellText") != nullptr);
  }

  void modalWindowsWaitForTheirAnswer() {
    Build(kData);
    struct Modal {
      std::function<void()> open;
      QWidget* (*window)();
    };
    const Modal modals[] = {
        {[&] { Find<QAction>("N28")->trigger(); }, []() -> QWidget* { return fmLinearMachine; }},
        {[&] { Find<QAction>("N79")->trigger(); }, []() -> QWidget* { return fmExperiment; }},
        {[&] { w_->ShowTimeSerAnalysis(); }, []() -> QWidget* { return fmTimeSerAnalysis; }},
        {[&] { Find<QAction>("N70")->trigger(); }, [] { return frmAbout; }},
        {[&] { Find<QPushButton>("Button1")->click(); }, []() -> QWidget* { return fmSelectionProperties; }},
    };
    for (const Modal& m : modals) {
      // The experiments fit the current map.
      Build(m.window() == fmExperiment ? kGridMap : kData);
      QWidget* seen = nullptr;
      CloseModalWhenShown(&seen);
      m.open();
      QCOMPARE(seen, m.window());
      QVERIFY(!m.window()->isVisible());
    }
    // The linear machine needs a data set.
    Build(kTable);
    QVERIFY(!Find<QAction>("N28")->isEnabled());
    QWidget* seen = nullptr;
    CloseModalWhenShown(&seen);
    w_->N28Click();
    QCoreApplication::processEvents();
    QCOMPARE(seen, static_cast<QWidget*>(nullptr));
    // The experiments need a map with a grid.
    for (Level level : {kData, kMap}) {
      Build(level);
      QVERIFY(!Find<QAction>("N79")->isEnabled());
      CloseModalWhenShown(&seen);
      w_->N79Click();
      QCoreApplication::processEvents();
      QCOMPARE(seen, static_cast<QWidget*>(nullptr));
    }
    Build(kGridMap);
    QVERIFY(Find<QAction>("N79")->isEnabled());
  }

  // "Dataset properties" selects the current table's node and shows its
  // fields.
  void datasetPropertiesShowTheTableFields() {
    Build(kData);
    w_->SetObjPanel(4);
    Find<QPushButton>("sbmPropData")->click();
    QCOMPARE(ShownPanelTag, 3);
  }

  // Cascade, the two tilings, minimise all, the next window, close all
  // (their handlers: the items themselves wait for a map or table window).
  void childWindowsAreArranged() {
    Build(kNothing);
    QMdiArea* area = w_->mdiArea();
    QList<QMdiSubWindow*> children;
    for (int i = 0; i < 2; ++i) {
      auto* child = new QWidget;
      child->setMinimumSize(50, 40);
      QMdiSubWindow* frame = area->addSubWindow(child);
      frame->setAttribute(Qt::WA_DeleteOnClose);
      frame->resize(200, 150);
      frame->show();
      children << frame;
    }
    const QRect r = area->viewport()->rect();

    w_->tbbTileHorClick();  // one above the other
    QCOMPARE(children[0]->geometry(), QRect(0, 0, r.width(), r.height() / 2));
    QCOMPARE(children[1]->geometry().top(), r.height() / 2);
    QCOMPARE(children[1]->geometry().bottom(), r.height() - 1);
    QCOMPARE(children[1]->width(), r.width());

    w_->tbbTileVertClick();  // side by side
    QCOMPARE(children[0]->geometry(), QRect(0, 0, r.width() / 2, r.height()));
    QCOMPARE(children[1]->geometry().left(), r.width() / 2);
    QCOMPARE(children[1]->height(), r.height());

    w_->tbbCascadeClick();
    QVERIFY(children[0]->pos() != children[1]->pos());
    QCOMPARE(children[0]->pos().x() < children[1]->pos().x(), children[0]->pos().y() < children[1]->pos().y());

    area->setActiveSubWindow(children[0]);
    w_->tbbChangeClick();
    QCOMPARE(area->activeSubWindow(), children[1]);
    w_->tbbChangeClick();
    QCOMPARE(area->activeSubWindow(), children[0]);

    w_->NMinAllClick();
    for (QMdiSubWindow* c : children) QVERIFY(c->isMinimized());

    w_->NCloseClick();
    QTRY_VERIFY(area->subWindowList().isEmpty());
  }

  // The Window commands follow the map and table windows, either one
  // enough; "Close all" closes both and disables them again.
  void windowCommandsFollowTheChildWindows() {
    const char* commands[] = {"tbbCascade", "tbbTileHor", "tbbTileVert", "tbbChange", "miCascade",
                              "miTileHor", "miTileVert", "miTableMap", "NMinAll", "NClose"};
    auto enabled = [&](bool on) {
      for (const char* c : commands)
        if (Find<QAction>(c)->isEnabled() != on) return false;
      return true;
    };
    for (bool map : {false, true})
      for (bool table : {false, true}) {
        Build(kGridMap);
        FreeTableWindow();
        QVERIFY(enabled(false));
        if (map) w_->ShowMapWindow();
        if (table) w_->UpdateSB(2);
        QCOMPARE(frmMap != nullptr, map);
        QCOMPARE(frmTable != nullptr, table);
        QVERIFY(enabled(map || table));
        QCOMPARE(Find<QToolBar>("tbMap")->isVisible(), map);
        if (!map && !table) continue;
        Find<QAction>("NClose")->trigger();
        QTRY_VERIFY(frmMap == nullptr && frmTable == nullptr);
        QVERIFY(enabled(false));
        QVERIFY(!Find<QToolBar>("tbMap")->isVisible());
      }
  }

  // A dock window dropped beside or onto the other one goes back home.
  void dockWindowsGoBackHome() {
    Build(kScript);
    auto* disp = Find<QDockWidget>("twObjDisp");
    auto* meth = Find<QDockWidget>("twObjMeth");
    QVERIFY(disp->isVisible() && meth->isVisible());
    auto atHome = [&] {
      return !w_->tabifiedDockWidgets(disp).contains(meth) &&
             meth->geometry().left() > disp->geometry().right() &&
             meth->geometry().top() == disp->geometry().top();
    };
    QTRY_VERIFY(atHome());
    const struct {
      const char* what;
      std::function<void()> drop;
    } drops[] = {
        {"dispatcher to the right edge", [&] { w_->splitDockWidget(meth, disp, Qt::Horizontal); }},
        {"manipulations below", [&] { w_->splitDockWidget(disp, meth, Qt::Vertical); }},
        {"tabbed together", [&] { w_->tabifyDockWidget(disp, meth); }},
        {"floated and docked again",
         [&] {
           meth->setFloating(true);
           QCoreApplication::processEvents();
           meth->setFloating(false);
         }},
    };
    for (const auto& d : drops) {
      d.drop();
      // Once the layout has settled.
      QTest::qWait(100);
      QTRY_VERIFY2(atHome(), d.what);
      QVERIFY2(disp->isVisible() && meth->isVisible(), d.what);
      QCOMPARE(w_->dockWidgetArea(disp), Qt::RightDockWidgetArea);
      QCOMPARE(w_->dockWidgetArea(meth), Qt::RightDockWidgetArea);
    }
    QCOMPARE(disp->allowedAreas(), Qt::RightDockWidgetArea);
    QCOMPARE(meth->allowedAreas(), Qt::RightDockWidgetArea);
  }

  // Choosing View "Tools" itself switches the "Instruments" bar when there
  // is a map; its radio items show the mouse tool of the view and choose it.
  void toolsItemAndMouseToolRadioItems() {
    Build(kGridMap);
    w_->ShowMapWindow();
    QVERIFY(frmMap != nullptr);
    auto* bar = Find<QToolBar>("tbMap");
    QAction* tools = Find<QMenu>("NMap")->menuAction();
    QVERIFY(bar->isVisible() && tools->isChecked());

    auto* view = Find<QMenu>("mView");
    auto chooseTools = [&] {
      view->popup(w_->mapToGlobal(QPoint(40, 40)));
      QVERIFY(QTest::qWaitForWindowExposed(view));
      view->grab().save("/tmp/tessavo_viewmenu.png");  // for a look by eye
      QTest::mouseClick(view, Qt::LeftButton, {}, view->actionGeometry(tools).center());
      view->close();
      QTRY_VERIFY(!view->isVisible());
    };
    chooseTools();
    QVERIFY(!bar->isVisible());
    QVERIFY(!tools->isChecked());
    chooseTools();
    QVERIFY(bar->isVisible());
    QVERIFY(tools->isChecked());

    const char* items[] = {"miToolSelect", "miToolRotate", "miToolShift", "miToolScale"};
    auto shown = [&] {
      int n = -1;
      for (int t = 0; t < 4; ++t)
        if (Find<QAction>(items[t])->isChecked()) n = t;
      return n;
    };
    w_->SetMapTool(2);
    QCOMPARE(shown(), 2);
    Find<QAction>("tbbToolSelect")->trigger();
    QCOMPARE(shown(), 0);
    Find<QAction>(items[3])->trigger();
    QCOMPARE(int(CurVisMap->Tool), 3);
    QVERIFY(Find<QAction>("tbbToolScale")->isChecked());
    Find<QAction>(items[1])->trigger();
    QCOMPARE(int(CurVisMap->Tool), 1);

    // Without a map the item changes nothing, and a radio item stays with
    // the tool in use.
    Build(kData);
    QVERIFY(!bar->isVisible());
    chooseTools();
    QVERIFY(!bar->isVisible());
    Find<QAction>(items[2])->trigger();
    QCOMPARE(shown(), 1);
  }

  // However a tool bar goes away or comes back, its View item says so.
  void viewItemsFollowTheirBars() {
    Build(kGridMap);
    w_->ShowMapWindow();
    const struct {
      const char* bar;
      QAction* item;
    } bars[] = {{"tbMainPanel", Find<QAction>("NMainPanel")},
                {"tbOpenFiles", Find<QAction>("NOpenFiles")},
                {"tbTable", Find<QAction>("NTable")},
                {"tbMap", Find<QMenu>("NMap")->menuAction()},
                {"tbAutoMap", Find<QAction>("NAutoMap")}};
    for (const auto& b : bars) {
      auto* bar = Find<QToolBar>(b.bar);
      QVERIFY2(bar->isVisible() && b.item->isChecked(), b.bar);
      bar->close();
      QVERIFY2(!b.item->isChecked(), b.bar);
      // The item brings it back ("Tools" is chosen by a click on the
      // submenu's own item, tested above).
      if (b.item->menu() != nullptr)
        w_->NMapClick();
      else
        b.item->trigger();
      QVERIFY2(bar->isVisible() && b.item->isChecked(), b.bar);
    }
    // Hiding the dispatcher keeps its bar's item checked: the bar is still
    // wanted there.
    Find<QAction>("mObjDisp")->trigger();
    QVERIFY(!Find<QDockWidget>("twObjDisp")->isVisible());
    QVERIFY(Find<QAction>("NOpenFiles")->isChecked());
    Find<QAction>("mObjDisp")->trigger();
    QVERIFY(Find<QToolBar>("tbOpenFiles")->isVisible());
  }

  // At the default size, with every tool bar the objects bring up, each
  // button has its picture and none is pushed behind a bar's overflow.
  void toolBarsShowEveryButtonAtTheDefaultSize() {
    w_->showNormal();
    w_->resize(798, 608);
    Build(kGridMap);
    w_->ShowMapWindow();
    QTest::qWait(100);
    const QImage shot = w_->grab().toImage();
    shot.save("/tmp/tessavo_toolbars.png");  // for a look by eye
    QCOMPARE(w_->size(), QSize(798, 608));
    QVERIFY(!w_->windowIcon().isNull());
    int buttons = 0;
    for (const char* name : {"tbMainPanel", "tbAutoMap", "tbMap", "tbTable", "tbOpenFiles"}) {
      auto* bar = Find<QToolBar>(name);
      QVERIFY2(bar->isVisible(), name);
      const QRect barRect(bar->mapTo(w_.get(), QPoint(0, 0)), bar->size());
      QVERIFY2(shot.rect().contains(barRect), name);
      for (QWidget* ext : bar->findChildren<QWidget*>("qt_toolbar_ext_button"))
        QVERIFY2(!ext->isVisible(), name);
      for (QAction* a : bar->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        QWidget* button = bar->widgetForAction(a);
        const QString what = QString("%1/%2").arg(name, a->toolTip());
        QVERIFY2(button != nullptr && button->isVisible(), qPrintable(what));
        QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(what));
        if (auto* tool = qobject_cast<QToolButton*>(button)) {
          QVERIFY2(!tool->icon().isNull(), qPrintable(what));
          QCOMPARE(tool->toolButtonStyle(), Qt::ToolButtonIconOnly);
          ++buttons;
        }
      }
    }
    QCOMPARE(buttons, 8 + 2 + 6 + 7 + 4);
    // The hidden bar's buttons have pictures too.
    for (QAction* a : Find<QToolBar>("tbModel")->actions()) QVERIFY(!a->icon().isNull());
  }
};

int main(int argc, char** argv) {
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  ToolWindowsTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "toolwindows_test.moc"
