/*
 * Checks the main window as a user first meets it: its menus, tool bars, dock windows, layer tree,
 * the forms created with it, how command failures are reported, shortcut keys that two items
 * share, and the principal-components prompt. The expected menus and bars sit in static tables
 * that are compared entry by entry, in order, with what the window builds. initTestCase creates
 * one window inside a temporary working directory, and every slot shares it, so each slot sees the
 * state that earlier slots left. cleanupTestCase destroys the window, checks that the global form
 * pointers are null, and restores the working directory.
 */
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "modalcheck.h"
#include "controls/espinedit.h"
#include "controls/etreeview.h"
#include "scripteddialogs.h"
#include "core/model/context.h"
#include "core/numerics/vectors.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/fmMainCompCalc.h"
#include "findcontrol.h"
#include "workspace/frmMainWnd.h"

using namespace tessavo;

namespace {

// One expected menu entry. name is the action's objectName, or the sub-menu's objectName when the
// entry opens one. text keeps its mnemonic ampersand. shortcut is parsed by QKeySequence, and ""
// means no shortcut.
struct Item {
  const char* name;
  const char* text;
  const char* shortcut;
  bool visible;  // visible at start (inside its menu)
};

// One expected top-level menu: visible is the start state of its menu-bar action, and items lists
// its non-separator actions in the order the menu holds them.
struct MenuSpec {
  const char* name;
  const char* title;
  bool visible;
  std::vector<Item> items;
};

// Every menu with its items in order (separators left out).
const std::vector<MenuSpec>& Menus() {
  // Built once, on the first call, as a function-local static. The order must match the live menus
  // exactly, because menusCaptionsAndShortcuts compares by index. Alt+D and Alt+M each appear
  // twice (miLoadDataset/miLoadData and miLoadMap/miMapLoad); sharedShortcutKeysRunTheOwningItem
  // checks which item of each pair gets the key.
  static const std::vector<MenuSpec> menus = {
      {"mProject", "&Project", true,
       {{"miNew", "New", "", true},
        {"miOpen", "Open", "Ctrl+O", true},
        {"miSave", "Save", "", true},
        {"miSaveAs", "Save as ...", "", true},
        {"miClose", "Close", "", false},
        {"mExport", "Export", "", false},
        {"mImport", "Import", "", false},
        {"miLoadScript", "Load script", "", true},
        {"miLoadTable", "Load table", "", true},
        {"miLoadDataset", "Load dataset", "Alt+D", true},
        {"miLoadMap", "Load map", "Alt+M", true},
        {"N25", "Exit", "", true}}},
      {"mScript", "&Script", false,
       {{"miScriptRun", "Run", "", false},
        {"miScriptInterrupt", "Interrupt", "", false},
        {"miScriptEdit", "Edit", "", false},
        {"miAddTable", "Add table", "", false},
        {"miDeleteTable", "Delete table", "", false},
        {"miScriptAdd", "Add", "", false},
        {"miScriptCopy", "Copy", "", false},
        {"miScriptDelete", "Delete", "", false},
        {"miScriptLoad", "Load", "", false},
        {"miScriptSave", "Save", "", false}}},
      {"mInfoModels", "Information models", false,
       {{"miModelAdd", "Add", "", true},
        {"miModelNew", "Create new", "F10", true},
        {"miModelLoad", "Load model", "Alt+I", true},
        {"miModelSave", "Save model", "Ctrl+I", true},
        {"miModelTaskBar", "Task bar", "Shift+I", true},
        {"miModelLoadLast", "Load the last", "F3", true}}},
      {"mData", "&Data", false,
       {{"miCreateDataset", "Create dataset", "", false},
        {"miDatasetProperties", "Dataset properties", "", false},
        {"miDeleteDataset", "Delete dataset", "", false},
        {"mTable", "Table", "", false},
        {"N46", "Save data", "Ctrl+D", false},
        {"miLoadData", "Load data", "Alt+D", false},
        {"Loadobjects1", "Load objects", "", false},
        {"RememberColorandSizes1", "Remember Colors and Sizes", "", true},
        {"miCalculateErrors", "Calculate errors", "", false},
        {"miStatistics", "Statistics", "", false},
        {"N28", "Linear desicison machine", "", true},
        {"miSelectingObjects", "Selecting objects", "", true},
        {"miAnalysisOfObjects", "Analysis of objects", "", false},
        {"miAnnotation", "Annotation", "", true},
        {"N1", "Analysis of importance", "", false},
        {"N18", "Testing model", "", false}}},
      {"mMap", "&Map", false,
       {{"miMapAdd", "Add ", "", true},
        {"miMapDelete", "Delete", "", false},
        {"miMapProperties", "Properties", "Shift+M", false},
        {"miMapInitialize", "Initialize", "", false},
        {"miMapRefresh", "Refresh ", "", false},
        {"miMapAutosetting", "Autosetting", "Ctrl+Alt+M", true},
        {"miMapAdjust", "Adjust", "F9", false},
        {"miMapInterrupt", "Interrupt", "", false},
        {"N50", "Save map", "Ctrl+M", false},
        {"miMapLoad", "Load map", "Alt+M", true},
        {"miMapAnalysis", "Map analysis", "", true},
        {"N79", "Experiments", "", true}}},
      {"mView", "&View", true,
       {{"miUser", "User", "", false},
        {"miExpert", "Expert", "", false},
        {"mObjDisp", "Object dispatcher", "", true},
        {"mObjMeth", "Work with objects", "", true},
        {"NMainPanel", "Standart panel", "", true},
        {"NOpenFiles", "File opening", "", true},
        {"NTable", "Work with table", "", true},
        {"NMap", "Tools", "", true},
        {"NAutoMap", "Map autosetting", "", true}}},
      {"mWindow", "&Window", false,
       {{"miCascade", "&Cascade", "", true},
        {"miTileHor", "&Horizontal", "", true},
        {"miTileVert", "&Vertical", "", true},
        {"NMinAll", "&Minimize all", "", true},
        {"NClose", "&Close all", "", true},
        {"miTableMap", "Table/Map", "", true}}},
      {"mHelp", "&?", true,
       {{"N70", "About ...", "", true}, {"miHelpPresentations", "Help presentations", "", true}}},
  };
  // A reference to the static, valid for the whole run.
  return menus;
}

// One expected tool bar: objectName, window title, visibility at start, and the entry list that
// BarEntries must give for it.
struct BarSpec {
  const char* name;
  const char* title;
  bool visible;
  QStringList hints;  // tool tips of the buttons in order (hidden ones included)
};

// Thirteen identical tool tips, the expected entries of tbModel.
QStringList Blank13() {
  QStringList l;
  for (int i = 0; i < 13; ++i) l << "Blank button";
  return l;
}

// Same static pattern as Menus. Entries such as "cbAlgType" and "eZoom" are objectNames of
// embedded widgets, and "tbbZoom" is the one tool button that BarEntries names by objectName
// rather than by tool tip.
const std::vector<BarSpec>& Bars() {
  static const std::vector<BarSpec> bars = {
      {"tbMainPanel", "Standart panel", true,
       {"Project wizard", "New project", "Open project", "Save project", "Cascade", "Horizontal",
        "Vertical", "Table/Map", "About..."}},
      {"tbAutoMap", "Map autosetting", false, {"See It!", "cbAlgType", "Autosetting"}},
      {"tbModel", "Information model", false, Blank13()},
      {"tbMap", "Instruments", false,
       {"Object selection", "Map rotating", "Map shift", "Map scale", "eZoom", "tbbZoom",
        "Syncronize"}},
      {"tbTable", "Work with table", false,
       {"Object selection", "Weights", "Object analysis", "Statistics", "Annotation",
        "Value/Map analysis", "Projection pursuit"}},
      {"tbOpenFiles", "File opening", false,
       {"Load script", "Load datatable", "Load dataset", "Load map"}},
  };
  return bars;
}

// Buttons of a tool bar: the tool tip of an action, or the objectName of an
// embedded widget.
QStringList BarEntries(QToolBar* bar) {
  // Separators give no entry. A widget that is not a QToolButton (a combo box or an edit) gives
  // its objectName. A QToolButton named tbbZoom gives "tbbZoom". Every other action gives its tool
  // tip, for example "Open project" on tbMainPanel.
  QStringList out;
  for (QAction* a : bar->actions()) {
    if (a->isSeparator()) continue;
    // The first branch takes only widgets that are not tool buttons, so the name check in the
    // second branch is reached only for tool buttons or actions without a widget.
    if (QWidget* w = bar->widgetForAction(a); w != nullptr && qobject_cast<QToolButton*>(w) == nullptr)
      out << w->objectName();
    else if (auto* tb = qobject_cast<QToolButton*>(bar->widgetForAction(a)); tb && tb->objectName() == "tbbZoom")
      out << "tbbZoom";
    else
      out << a->toolTip();
  }
  return out;
}

// Makes w the active window. GUI tests run side by side on one display, and
// another program may have taken the keyboard focus with a later time stamp,
// so that one request is ignored: ask again until the focus arrives.
bool Activate(QWidget* w) {
  // Up to 20 requests, each followed by a wait of up to 500 ms, so the call gives up after about
  // ten seconds and returns false.
  for (int attempt = 0; attempt < 20; ++attempt) {
    w->activateWindow();
    if (QTest::qWaitForWindowActive(w, 500)) return true;
  }
  return false;
}

// Whether the picture has more than one colour (something is drawn on it).
bool HasContent(const QImage& img) {
  // A null image counts as blank; otherwise the top-left pixel is the reference colour.
  if (img.isNull()) return false;
  const QRgb first = img.pixel(0, 0);
  // Samples every second row and column and returns true at the first sampled pixel that differs
  // from the reference.
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2)
      if (img.pixel(x, y) != first) return true;
  return false;
}

}  // namespace

// A single fixture for all slots: the window and the directory state live here from initTestCase
// to cleanupTestCase.
class MainWndTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // The working directory from before the test, put back in cleanupTestCase.
  QString oldDir_;
  // The window under test; resetting it in cleanupTestCase destroys it.
  std::unique_ptr<TfrmMainWnd> w_;

  // Looks up a child of the window by type and objectName through testing::FindNamed; many callers
  // use the result directly, so a renamed object makes that slot fail.
  template <class T>
  T* Find(const char* name) {
    return testing::FindNamed<T>(*w_, name);
  }

private slots:
  // Runs once, before any slot.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The old directory is saved before switching, so files written by relative path go into the
    // temporary directory.
    oldDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    // Set to 0.5 before the window is built; windowAndStartState expects 1e-5 afterwards, so
    // building the window must set it.
    NumericAccuracy = 0.5;
    w_ = std::make_unique<TfrmMainWnd>();
    // Builds the secondary forms with the window as owner; windowsCreatedInOrder checks their
    // order and cleanupTestCase checks they go with it.
    CreateAppForms(w_.get());
    w_->show();
    // Geometry, screenshots and key events in later slots need the window on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }

  void cleanupTestCase() {
    // Destroying the window must also clear the frmMainWnd and fmDataStat globals, as the next
    // checks require.
    w_.reset();
    QVERIFY(frmMainWnd == nullptr);
    QVERIFY(fmDataStat == nullptr);  // the other windows went with it
    // Restored last; the temporary directory itself is removed when the fixture is destroyed.
    QDir::setCurrent(oldDir_);
  }

  // The state with no project open: the MDI area is the central widget, no panel is shown, and a
  // command error handler is installed.
  void windowAndStartState() {
    QCOMPARE(w_->windowTitle(), QString("Tessavo"));
    QCOMPARE(w_->objectName(), QString("frmMainWnd"));
    QCOMPARE(w_->centralWidget(), static_cast<QWidget*>(w_->mdiArea()));
    QCOMPARE(NumericAccuracy, 1e-5);
    QVERIFY(Project == nullptr);
    QCOMPARE(ShownPanelTag, 0);
    QCOMPARE(int(TDMClickArmed), 1);
    QVERIFY(HasCommandErrorHandler());
    QVERIFY(w_->statusBar()->objectName() == "StatusBar1");
  }

  // First the menu-bar titles in order, then each MenuSpec against its live menu, then the
  // sub-menus and the check states of the View items.
  void menusCaptionsAndShortcuts() {
    QMenuBar* bar = w_->menuBar();
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    QCOMPARE(titles, (QStringList{"&Project", "&Script", "Information models", "&Data", "&Map",
                                  "&View", "&Window", "&?"}));
    for (const MenuSpec& m : Menus()) {
      auto* menu = Find<QMenu>(m.name);
      QVERIFY(menu != nullptr);
      QCOMPARE(menu->title(), QString(m.title));
      // The name as the message tells which menu failed.
      QVERIFY2(menu->menuAction()->isVisible() == m.visible, m.name);
      QList<QAction*> items;
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) items << a;
      // The counts must match before items is indexed by the table's position.
      QCOMPARE(items.size(), qsizetype(m.items.size()));
      for (size_t i = 0; i < m.items.size(); ++i) {
        const Item& it = m.items[i];
        QAction* a = items[int(i)];
        // An entry that opens a sub-menu is named by the sub-menu, the same rule Item follows.
        const QString name = a->menu() != nullptr ? a->menu()->objectName() : a->objectName();
        QCOMPARE(name, QString(it.name));
        QCOMPARE(a->text(), QString(it.text));
        // Empty shortcut text gives an empty QKeySequence, so an entry listed with "" must have no
        // shortcut at all.
        QCOMPARE(a->shortcut(), QKeySequence(QString(it.shortcut)));
        QVERIFY2(a->isVisible() == it.visible, it.name);
      }
    }
    // Sub-menus.
    QStringList exports;
    for (QAction* a : Find<QMenu>("mExport")->actions()) exports << a->text();
    QCOMPARE(exports, (QStringList{"Export of the map", "Export of projections", "Export of data",
                                   "Export projections of selection"}));
    QCOMPARE(Find<QMenu>("mImport")->actions().at(0)->text(), QString("Map import"));
    QStringList table;
    for (QAction* a : Find<QMenu>("mTable")->actions()) table << a->text();
    QCOMPARE(table, (QStringList{"Add field", "Delete field", "Table structure", "Save structure"}));
    QStringList tools;
    // All four tools are checkable, and only "Map rotate" starts checked.
    for (QAction* a : Find<QMenu>("NMap")->actions()) {
      tools << a->text();
      QVERIFY(a->isCheckable());
      QCOMPARE(a->isChecked(), a->text() == "Map rotate");
    }
    QCOMPARE(tools, (QStringList{"Object selection", "Map rotate", "Map shift", "Map scale"}));
    QVERIFY(Find<QAction>("NMainPanel")->isChecked());
    QVERIFY(Find<QAction>("NOpenFiles")->isChecked());
    QVERIFY(!Find<QAction>("mObjDisp")->isChecked());
  }

  // Each BarSpec against its live bar, then the start states of single buttons and the zoom
  // controls.
  void toolBarsAndWhichAreShown() {
    for (const BarSpec& b : Bars()) {
      auto* bar = Find<QToolBar>(b.name);
      QVERIFY(bar != nullptr);
      QCOMPARE(bar->windowTitle(), QString(b.title));
      QVERIFY2(bar->isVisible() == b.visible, b.name);
      QCOMPARE(BarEntries(bar), b.hints);
    }
    QVERIFY(!Find<QAction>("tbbWizard")->isVisible());
    // Save and the window-arrangement buttons stay disabled while no project is open.
    QVERIFY(!Find<QAction>("tbbSave")->isEnabled());
    for (const char* n : {"tbbCascade", "tbbTileHor", "tbbTileVert", "tbbChange"})
      QVERIFY(!Find<QAction>(n)->isEnabled());
    QVERIFY(Find<QAction>("tbbToolRotate")->isChecked());
    QCOMPARE(Find<QAction>("tbbToolScale")->property("Tag").toInt(), 3);
    // The zoom edit starts at 300, one of the pmZoom presets, which range from 20 to 500 plus Fit
    // to Screen.
    QCOMPARE(w_->eZoom()->text(), QString("300"));
    QStringList zooms;
    for (QAction* a : w_->pmZoom()->actions()) zooms << a->text();
    QCOMPARE(zooms, (QStringList{"20 (min)", "70", "100", "150", "200", "250", "300", "350", "400",
                                 "450", "500 (max)", "Fit to Screen"}));
    // Selecting another tool releases the one that was down.
    Find<QAction>("tbbToolShift")->trigger();
    // The tools are exclusive: triggering Shift releases Rotate.
    QVERIFY(!Find<QAction>("tbbToolRotate")->isChecked());
    // Rotate is selected again, so later slots see the start tool.
    Find<QAction>("tbbToolRotate")->trigger();
  }

  // The docks start hidden. ResetToolWindows shows both on the right, side by side. The View items
  // follow the close box and show the dock again. NOpenFiles toggles the dispatcher's tool bar.
  // Without a table, NTable does nothing.
  void toolWindowsDockAndSwitch() {
    auto* disp = Find<QDockWidget>("twObjDisp");
    auto* meth = Find<QDockWidget>("twObjMeth");
    QCOMPARE(disp->windowTitle(), QString("Object dispatcher"));
    QCOMPARE(meth->windowTitle(), QString("Object manipulations"));
    QVERIFY(!disp->isVisible() && !meth->isVisible());
    QVERIFY(Find<TETreeView>("tvObjects") != nullptr);
    // tbOpenFiles lives inside the dispatcher dock: its parent's parent is the dock widget.
    QCOMPARE(Find<QToolBar>("tbOpenFiles")->parentWidget()->parentWidget(), static_cast<QWidget*>(disp));

    w_->ResetToolWindows();
    QVERIFY(disp->isVisible() && meth->isVisible());
    QVERIFY(Find<QAction>("mObjDisp")->isChecked() && Find<QAction>("mObjMeth")->isChecked());
    QCOMPARE(w_->dockWidgetArea(disp), Qt::RightDockWidgetArea);
    QCOMPARE(w_->dockWidgetArea(meth), Qt::RightDockWidgetArea);
    // QTRY_VERIFY, because the dock layout may settle only after further events; twObjMeth ends up
    // to the right of twObjDisp.
    QTRY_VERIFY(meth->geometry().left() > disp->geometry().left());  // side by side
    QVERIFY(Find<QToolBar>("tbOpenFiles")->isVisible());

    // The close box unchecks the View item; the item shows the window again.
    disp->close();
    QVERIFY(!disp->isVisible());
    QVERIFY(!Find<QAction>("mObjDisp")->isChecked());
    Find<QAction>("mObjDisp")->trigger();
    QVERIFY(disp->isVisible());
    QVERIFY(Find<QAction>("mObjDisp")->isChecked());

    // The "File opening" item switches the dispatcher's tool bar.
    Find<QAction>("NOpenFiles")->trigger();
    QVERIFY(!Find<QToolBar>("tbOpenFiles")->isVisible());
    QVERIFY(!Find<QAction>("NOpenFiles")->isChecked());
    Find<QAction>("NOpenFiles")->trigger();
    QVERIFY(Find<QToolBar>("tbOpenFiles")->isVisible());

    // Without a table the "Work with table" item changes nothing.
    Find<QAction>("NTable")->trigger();
    // With no table loaded, the item stays unchecked and tbTable stays hidden.
    QVERIFY(!Find<QAction>("NTable")->isChecked());
    QVERIFY(!Find<QToolBar>("tbTable")->isVisible());
  }

  void screenshotShowsMenusBarsAndToolWindows() {
    w_->ResetToolWindows();
    // A fixed size and a 50 ms wait let the layout settle before the window is grabbed.
    w_->resize(1000, 700);
    QTest::qWait(50);
    const QImage shot = w_->grab().toImage();
    shot.save("/tmp/tessavo_mainwnd.png");  // for a look by eye; checks below use the image
    QVERIFY(HasContent(shot));
    for (QWidget* part :
         std::initializer_list<QWidget*>{w_->menuBar(), Find<QToolBar>("tbMainPanel"),
                                         Find<QDockWidget>("twObjDisp"), Find<QDockWidget>("twObjMeth")}) {
      QVERIFY(part->isVisible());
      // Each part's rectangle in window coordinates must lie inside the shot, be larger than 20 by
      // 10 pixels, and show more than one colour.
      const QRect r(part->mapTo(w_.get(), QPoint(0, 0)), part->size());
      QVERIFY2(shot.rect().contains(r), qPrintable(part->objectName()));
      QVERIFY2(r.width() > 20 && r.height() > 10, qPrintable(part->objectName()));
      QVERIFY2(HasContent(shot.copy(r)), qPrintable(part->objectName()));
    }
  }

  void coloringTreeKinds() {
    auto* tv = Find<TETreeView>("tvLayers");
    struct Node {
      const char* text;
      int kind;
      int depth;
    };
    // Nodes in tree order. The kind is read back both as the selected and as the state index;
    // grouping nodes carry 0, and leaves carry 111, 121, 211 and 212.
    const Node expected[] = {{"Fields", 0, 0},          {"Densities", 0, 0},
                             {"2D", 0, 1},              {"Overall density", 111, 2},
                             {"ND", 0, 1},              {"Overall density", 121, 2},
                             {"Linear functions", 0, 0}, {"LDA", 211, 1},
                             {"LRA", 212, 1}};
    // Exactly nine nodes, so the loop below covers the whole tree.
    QCOMPARE(tv->NodeCount(), 9);
    for (int i = 0; i < 9; ++i) {
      QTreeWidgetItem* n = tv->NodeAt(i);
      int depth = 0;
      // Depth counts ancestors: a top-level node is 0, "Overall density" under "2D" is 2.
      for (QTreeWidgetItem* p = n->parent(); p; p = p->parent()) ++depth;
      QCOMPARE(n->text(0), QString(expected[i].text));
      QCOMPARE(TETreeView::SelectedIndex(n), expected[i].kind);
      QCOMPARE(TETreeView::StateIndex(n), expected[i].kind);
      QCOMPARE(depth, expected[i].depth);
    }
    // The colouring combo boxes start at Linear, Color and Continuous.
    QCOMPARE(w_->findChild<QComboBox*>("cbExtrapMethod")->currentText(), QString("Linear"));
    QCOMPARE(w_->findChild<QComboBox*>("cbColorScheme")->currentText(), QString("Color"));
    QCOMPARE(w_->findChild<QComboBox*>("cbPalette")->currentText(), QString("Continuous"));
  }

  void windowsCreatedInOrder() {
    const char* expected[][2] = {{"frmMainWnd", "Tessavo"},
                                 {"frmAbout", "About"},
                                 {"fmSelectData", "Points and classes selection"},
                                 {"fmDataStat", "Calc Statistics"},
                                 {"fmSelectionProperties", "Selection properties"},
                                 {"fmColorPoints", "Object analysis"},
                                 {"fmMainCompCalc", "Calculating principal components"},
                                 {"fmProgressForm", "Progress"},
                                 {"fmAutoMap", "Auto-create map"},
                                 {"fmAnnot", "Annotation"},
                                 {"fmExperiment", "Уголок экспериментатора"},
                                 {"fmTimeSerAnalysis", "Data Analysis as Time Series"},
                                 {"fmLinearMachine", "Linear separation machine"},
                                 {"fmMapAnalyze", "Map/value analyze"},
                                 {"frmWizard", "Project wizard"},
                                 {"fmHelpLink", "Tessavo Help"},
                                 {"fmWeights", "Weights"},
                                 {"fmProjectionPursuit", "Projection Pursuit methods"},
                                 {"fmSelectionNotification", "Selected points"},
                                 {"fmHTMLViewer", "generating an HTML Viewer"},
                                 {"fmPSproperties", "Specify PS import properties"}};
    // AppForms lists 21 windows: the main window first, then the 20 forms it owns.
    const std::vector<QWidget*> forms = AppForms();
    QCOMPARE(forms.size(), size_t(21));
    // Creation order is the order of the main window's children.
    QList<QWidget*> children;
    // Only direct children that are windows and appear in AppForms are kept, in QObject child
    // order, which is creation order.
    for (QObject* o : w_->children())
      if (auto* wd = qobject_cast<QWidget*>(o); wd && wd->isWindow() && std::find(forms.begin(), forms.end(), wd) != forms.end())
        children << wd;
    QCOMPARE(children.size(), 20);
    for (int i = 0; i < 21; ++i) {
      QVERIFY(forms[i] != nullptr);
      QCOMPARE(forms[i]->objectName(), QString(expected[i][0]));
      QCOMPARE(forms[i]->windowTitle(), QString::fromUtf8(expected[i][1]));
      // Index 0 is the main window, which is not its own child, so from index 1 on each form must
      // equal child i-1, and none of them may be visible yet.
      if (i > 0) {
        QCOMPARE(children[i - 1], forms[i]);
        QVERIFY(!forms[i]->isVisible());
      }
    }
    // The global component prompt must be the fmMainCompCalc form.
    QCOMPARE(GetComponentPrompt(), static_cast<ComponentPrompt*>(fmMainCompCalc));
  }

  void commandFailureGoesToStatusBar() {
    w_->statusBar()->clearMessage();
    // RunCommand returns false when its callable throws; the TessavoError message goes to the
    // status bar.
    QVERIFY(!RunCommand([] { throw TessavoError("Cannot open file x.tvt"); }));
    QCOMPARE(w_->statusBar()->currentMessage(), QString("Cannot open file x.tvt"));
    // A thrown value that is not an exception, here 42, is reported as "Unknown error".
    QVERIFY(!RunCommand([] { throw 42; }));
    QCOMPARE(w_->statusBar()->currentMessage(), QString("Unknown error"));
    QVERIFY(RunCommand([] {}));
  }

  // With the handler cleared, a failure is shown in a message box instead. The box may be the
  // active modal widget or a child named errorBox, so QTRY_VERIFY looks for either until one
  // appears.
  void failureBeforeHandlerShowsMessageBox() {
    SetCommandErrorHandler({});
    RunCommand([] { throw std::runtime_error("early failure"); });
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr ||
                (box = w_->findChild<QMessageBox*>("errorBox")) != nullptr);
    QCOMPARE(box->text(), QString("early failure"));
    box->close();
    // Installs a handler again that passes messages to IgnoreException, so later slots report
    // failures in the status bar once more.
    SetCommandErrorHandler([this](const QString& m) { w_->IgnoreException(m); });
  }

  void sharedShortcutKeysRunTheOwningItem() {
    // The load commands ask for a file: every dialog is cancelled.
    testing::ScopedScriptedDialogs dialogs;
    // Key clicks reach only the active window; Activate retries while another program holds the
    // focus.
    QVERIFY(Activate(w_.get()));
    struct Case {
      const char* owner;
      const char* shower;
      Qt::Key key;
    };
    // In each pair, owner is the item whose shortcut must fire; shower has the same shortcut text
    // in Menus and must never fire.
    for (Case c : {Case{"miLoadDataset", "miLoadData", Qt::Key_D}, Case{"miLoadMap", "miMapLoad", Qt::Key_M}}) {
      QSignalSpy owner(Find<QAction>(c.owner), &QAction::triggered);
      QSignalSpy shower(Find<QAction>(c.shower), &QAction::triggered);
      // Also while the menu whose mnemonic is the same letter is visible.
      for (bool menusShown : {false, true}) {
        Find<QMenu>("mData")->menuAction()->setVisible(menusShown);
        Find<QMenu>("mMap")->menuAction()->setVisible(menusShown);
        QTest::keyClick(w_.get(), c.key, Qt::AltModifier);
      }
      QCOMPARE(owner.count(), 2);
      QCOMPARE(shower.count(), 0);
    }
    // UpdateMenus hides mData again with no project open, undoing the loop's last
    // setVisible(true).
    w_->UpdateMenus();
    QVERIFY(!Find<QMenu>("mData")->menuAction()->isVisible());
  }

  void componentPromptAsksAndReports() {
    TfmMainCompCalc* p = fmMainCompCalc;
    // A close box only, and room for the whole caption.
    const Qt::WindowFlags flags = p->windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
    QFont bold = p->font();
    bold.setBold(true);
    // The minimum width leaves at least 100 pixels beyond the bold caption's width.
    QVERIFY(p->minimumWidth() >= QFontMetrics(bold).horizontalAdvance(p->windowTitle()) + 100);
    // "Calculate" confirms the count.
    p->SetProgress(40);
    bool asked = false;
    // The second lambda's checks run while AskCount's dialog is up: the label and the box's
    // maximum follow the count passed in, 7; the box is set to 5 and Btn1 confirms, so AskCount
    // returns true and CurrentLimit becomes 5.
    QVERIFY(testing::CheckInModal([&] { asked = p->AskCount(7); }, [p](QWidget*) {
      QCOMPARE(p->findChild<QLabel*>("lNumComp")->text(), QString("7"));
      QCOMPARE(p->findChild<TESpinEdit*>("seNum")->MaxValue(), 7.0);
      QCOMPARE(p->findChild<QProgressBar*>("ProgressBar")->value(), 0);
      p->findChild<TESpinEdit*>("seNum")->SetValue(5);
      QTest::mouseClick(p->findChild<QPushButton*>("Btn1"), Qt::LeftButton);
    }));
    QVERIFY(asked);
    QCOMPARE(p->CurrentLimit(), 5);
    // ShowRunning, SetProgress, ProcessEvents and Hide make up the running phase: the window shows
    // the bar's progress and is then hidden.
    p->ShowRunning();
    QVERIFY(p->isVisible());
    p->SetProgress(60);
    QCOMPARE(p->findChild<QProgressBar*>("ProgressBar")->value(), 60);
    p->ProcessEvents();
    p->Hide();
    QVERIFY(!p->isVisible());
    // Closing the window any other way abandons the run; the count left
    // from the wider data set comes down to the fields: the box shows what
    // will be computed, and no count of another data set is talked about.
    QLabel* note = p->findChild<QLabel*>("lNote");
    QVERIFY(!note->isVisible());
    // Closing the window makes AskCount return false, yet the box's maximum, CurrentLimit and
    // AskedCount still follow the new count, 2.
    QVERIFY(testing::CheckInModal([&] { asked = p->AskCount(2); }, [&](QWidget*) {
      QVERIFY(!note->isVisible());
      QCOMPARE(p->findChild<TESpinEdit*>("seNum")->Value(), 2.0);
      p->close();
    }));
    QVERIFY(!asked);
    QCOMPARE(p->findChild<TESpinEdit*>("seNum")->MaxValue(), 2.0);
    QCOMPARE(p->CurrentLimit(), 2);
    QCOMPARE(p->AskedCount(), 2);
  }

  // A count typed above the fields: "Calculate" brings the box down to the
  // fields, so what is computed is what the box shows, and the count asked
  // for is reported for the status line. The next prompt (here for a wider
  // data set, as after 120 asked for wine's 13 fields comes breast-cancer's
  // 30) starts from the box's count and says nothing of the 120.
  void theComputedCountIsTheBoxs() {
    // Worked case: with 13 fields, typing 120 shows the note. Btn1 then sets the box to 13,
    // CurrentLimit to 13 and AskedCount to 120. The next prompt, for 30 fields, opens with 13,
    // hides the note and reports AskedCount 13.
    TfmMainCompCalc* p = fmMainCompCalc;
    auto* box = p->findChild<TESpinEdit*>("seNum");
    QLabel* note = p->findChild<QLabel*>("lNote");
    bool asked = false;
    QVERIFY(testing::CheckInModal([&] { asked = p->AskCount(13); }, [&](QWidget*) {
      box->setText("120");
      QCOMPARE(note->text(), QString("The count 120 is more than the 13 fields of this data set: 13 are asked for."));
      QVERIFY(note->isVisible());
      QTest::mouseClick(p->findChild<QPushButton*>("Btn1"), Qt::LeftButton);
    }));
    QVERIFY(asked);
    QCOMPARE(box->text(), QString("13"));
    QCOMPARE(p->CurrentLimit(), 13);
    QCOMPARE(p->AskedCount(), 120);
    QVERIFY(testing::CheckInModal([&] { asked = p->AskCount(30); }, [&](QWidget*) {
      QCOMPARE(box->text(), QString("13"));
      QVERIFY(!note->isVisible());
      QTest::mouseClick(p->findChild<QPushButton*>("Btn1"), Qt::LeftButton);
    }));
    QVERIFY(asked);
    QCOMPARE(p->CurrentLimit(), 13);
    QCOMPARE(p->AskedCount(), 13);
    // Nor a count below the box's range or no number: the box's own count.
    for (const char* typed : {"0", "-4", "", "x"}) {
      QVERIFY(testing::CheckInModal([&] { asked = p->AskCount(30); }, [&](QWidget*) {
        box->setText(QString::fromLatin1(typed));
        QTest::mouseClick(p->findChild<QPushButton*>("Btn1"), Qt::LeftButton);
      }));
      QVERIFY2(box->Value() >= 1.0 && box->Value() <= 30.0, typed);
      QCOMPARE(p->CurrentLimit(), static_cast<int>(box->Value()));
    }
  }

  // An OpenGL widget must get a valid context; QTRY_VERIFY waits, because the context becomes
  // valid only after the widget is set up on screen.
  void openGlContextIsAvailable() {
    QOpenGLWidget gl;
    gl.resize(64, 64);
    gl.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gl));
    QTRY_VERIFY(gl.isValid());
    QVERIFY(gl.context() != nullptr);
  }
};

int main(int argc, char** argv) {
  // Runs before the QApplication exists.
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  // Set before qExec, so the window built in initTestCase is created after it.
  QApplication::setApplicationName("Tessavo");
  MainWndTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "mainwnd_test.moc"
