// Under a real window manager (tests/workspace/wm/underopenbox.sh starts
// openbox on a display of its own): with the statistics and object analysis
// windows open, each modal dialog of the program is opened through its
// command, and while it waits for its answer the pointer clicks, through
// XTest as a user's hand would, the title bar and the inside of each tool
// window and the inside of the main window. After every click the window
// manager's own stacking order (_NET_CLIENT_LIST_STACKING) must have the
// dialog above every other window of the program, and the dialog must be
// the active window again. A request to minimise the dialog leaves it and
// the main window on the screen.
//
// Pictures of the screen before and after the first click on each dialog,
// and after the request to minimise it, go to the folder TESSAVO_SCREENSHOTS
// names (the script sets one).
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

#include "../modalroutes.h"
#include "tools/appforms.h"
#include "tools/fmColorPoints.h"
#include "tools/fmDataStat.h"
#include "tools/fmPSproperties.h"
#include "ui_fmPSproperties.h"
#include "workspace/colordialog.h"
#include "workspace/command.h"
#include "workspace/fmMainCompCalc.h"
#include "workspace/frmMap.h"
#include "workspace/frmTable.h"

using namespace tessavo;

namespace {

QString Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(10000)) return {};
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QList<quint64> WindowIds(const QString& xpropLine) {
  QList<quint64> ids;
  static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
  for (auto it = hex.globalMatch(xpropLine); it.hasNext();) ids << it.next().captured(0).toULongLong(nullptr, 16);
  return ids;
}

// The clients from bottom to top, as the window manager stacks them.
QList<quint64> Stacking() { return WindowIds(Run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"})); }

quint64 ActiveWindow() {
  const QList<quint64> ids = WindowIds(Run("xprop", {"-root", "_NET_ACTIVE_WINDOW"}));
  return ids.isEmpty() ? 0 : ids.first();
}

// The window's _NET_WM_STATE as the window manager set it.
QString WmState(quint64 id) {
  return Run("xprop", {"-id", QStringLiteral("0x%1").arg(id, 0, 16), "_NET_WM_STATE", "WM_STATE"}).simplified();
}

bool WindowManagerRunning() { return !WindowIds(Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})).isEmpty(); }

// The X window as it is now: Qt makes a new one when a window starts or stops
// staying on top, which the widget's own winId() does not follow.
quint64 Id(const QWidget* w) { return static_cast<quint64>(w->windowHandle()->winId()); }

// The program's windows on the screen.
QList<QWidget*> ProgramWindows() {
  QList<QWidget*> list;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->isMinimized() && w->windowHandle() != nullptr && w->windowType() != Qt::ToolTip &&
        w->windowType() != Qt::Popup)
      list << w;
  return list;
}

QString Describe(quint64 id) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowHandle() != nullptr && Id(w) == id)
      return QStringLiteral("%1 \"%2\"").arg(w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName(),
                                            w->windowTitle());
  return QStringLiteral("0x%1").arg(id, 0, 16);
}

// Empty when the dialog is the topmost window of the program in the window
// manager's stacking order; else the order, bottom to top.
QString NotOnTop(const QWidget* dialog) {
  QList<quint64> ours;
  for (const QWidget* w : ProgramWindows()) ours << Id(w);
  const QList<quint64> stacking = Stacking();
  QStringList order;
  for (quint64 id : stacking)
    if (ours.contains(id)) order << Describe(id);
  QList<quint64> programOrder;
  for (quint64 id : stacking)
    if (ours.contains(id)) programOrder << id;
  if (!programOrder.isEmpty() && programOrder.last() == Id(dialog)) return {};
  if (!stacking.contains(Id(dialog))) return Describe(Id(dialog)) + " is not among the window manager's clients";
  return order.join(QStringLiteral(" < "));
}

// A point of the band (in screen coordinates) of `target` that no window
// stacked above it covers.
std::optional<QPoint> UncoveredPoint(const QWidget* target, QRect band) {
  const QList<quint64> stacking = Stacking();
  const qsizetype at = stacking.indexOf(Id(target));
  if (at < 0) return std::nullopt;
  QList<QRect> others;
  for (const QWidget* w : ProgramWindows())
    if (w != target && stacking.indexOf(Id(w)) > at) others << w->frameGeometry().adjusted(-4, -4, 4, 4);
  const int rows = std::max(1, band.height() / 6), cols = 12;
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) {
      const QPoint p(band.left() + band.width() * c / cols, band.top() + band.height() * r / rows);
      if (!band.contains(p)) continue;
      bool covered = false;
      for (const QRect& o : others) covered = covered || o.contains(p);
      if (!covered) return p;
    }
  return std::nullopt;
}

// The title bar as the window manager draws it, away from its buttons.
QRect TitleBand(const QWidget* w) {
  const QRect frame = w->frameGeometry(), inner = w->geometry();
  return QRect(frame.left() + 30, frame.top() + 3, frame.width() - 120, std::max(1, inner.top() - frame.top() - 6));
}

QRect InsideBand(const QWidget* w) { return w->geometry().adjusted(8, 8, -8, -8); }

void Screenshot(const QString& name) {
  const QString folder = qEnvironmentVariable("TESSAVO_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name + ".png"));
}

// Waits (up to ms) until check gives an empty text; the last text.
QString WaitFor(const std::function<QString()>& check, int ms) {
  QElapsedTimer t;
  t.start();
  QString why = check();
  while (!why.isEmpty() && t.elapsed() < ms) {
    QTest::qWait(50);
    why = check();
  }
  return why;
}

// Notes that the window was minimised at some moment.
struct MinimiseWatch : QObject {
  bool Minimised = false;
  explicit MinimiseWatch(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && static_cast<QWidget*>(watched)->isMinimized()) Minimised = true;
    return false;
  }
};

}  // namespace

class ModalAboveTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  QString home_;
  testing::ConfirmingPrompt prompt_;
  std::unique_ptr<TfrmMainWnd> w_;

  QString status() const { return w_->statusBar()->currentMessage(); }

  // The window manager has the dialog on top of the program and active.
  static QString AboveAndActive(const QWidget* dialog) {
    const QString order = NotOnTop(dialog);
    if (!order.isEmpty()) return QStringLiteral("not on top: ") + order;
    const quint64 active = ActiveWindow();
    if (active != Id(dialog)) return QStringLiteral("on top, but the active window is ") + Describe(active);
    return {};
  }

  // Clicks each blocked window of the program and checks the dialog after
  // each click; then asks the window manager to minimise the dialog.
  void ClickAround(QWidget* dialog, const QString& name) {
    const QString ready = WaitFor([&] { return AboveAndActive(dialog); }, 5000);
    QVERIFY2(ready.isEmpty(), qPrintable(name + ": the dialog opened " + ready));
    struct Spot {
      QWidget* window;
      bool title;
    };
    QList<Spot> spots;
    for (QWidget* tool : {static_cast<QWidget*>(fmDataStat), static_cast<QWidget*>(fmColorPoints)})
      spots << Spot{tool, true} << Spot{tool, false};
    spots << Spot{w_.get(), false};
    bool first = true;
    for (const Spot& s : spots) {
      QVERIFY2(s.window->isVisible(), qPrintable(s.window->windowTitle()));
      const auto p = UncoveredPoint(s.window, s.title ? TitleBand(s.window) : InsideBand(s.window));
      const QString where = QStringLiteral("%1: a click on %2 of \"%3\"")
                                .arg(name, s.title ? "the title bar" : "the inside", s.window->windowTitle());
      QVERIFY2(p.has_value(), qPrintable(where + ": no place of it is uncovered"));
      if (first) Screenshot(name + "-before");
      QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(p->x()), QString::number(p->y()),
                                             "click", "1"}),
               0);
      // The window manager handles the click first.
      QTest::qWait(250);
      if (first) Screenshot(name + "-after");
      first = false;
      const QString why = WaitFor([&] { return AboveAndActive(dialog); }, 4000);
      QVERIFY2(why.isEmpty(), qPrintable(where + " left the dialog " + why));
      // And it stays so.
      QTest::qWait(150);
      const QString later = AboveAndActive(dialog);
      QVERIFY2(later.isEmpty(), qPrintable(where + " left the dialog, a moment later, " + later));
    }
    // Alt+Tab: the window manager gives the focus to another window of the
    // program and raises it.
    QCOMPARE(QProcess::execute("xdotool", {"key", "alt+Tab"}), 0);
    QTest::qWait(250);
    const QString switched = WaitFor([&] { return AboveAndActive(dialog); }, 4000);
    QVERIFY2(switched.isEmpty(), qPrintable(name + ": Alt+Tab left the dialog " + switched));
    QTest::qWait(150);
    const QString switchedLater = AboveAndActive(dialog);
    QVERIFY2(switchedLater.isEmpty(), qPrintable(name + ": Alt+Tab left the dialog, a moment later, " + switchedLater));
    // A request to minimise the dialog, as the window manager's menu sends
    // it: once the window manager has minimised it, it is back on the screen.
    MinimiseWatch watch(dialog);
    QCOMPARE(QProcess::execute("xdotool", {"windowminimize", QStringLiteral("0x%1").arg(Id(dialog), 0, 16)}), 0);
    QVERIFY2(QTest::qWaitFor([&] { return watch.Minimised; }, 5000),
             qPrintable(name + ": the window manager did not minimise the dialog"));
    QTest::qWait(200);
    const QString kept = WaitFor(
        [&]() -> QString {
          for (const QWidget* w : {static_cast<const QWidget*>(dialog), static_cast<const QWidget*>(w_.get())}) {
            const QString state = WmState(Id(w));
            if (state.contains("_NET_WM_STATE_HIDDEN") || state.contains("Iconic") || w->isMinimized() ||
                !w->isVisible())
              return Describe(Id(w)) + " is minimised: " + state;
          }
          return AboveAndActive(dialog);
        },
        4000);
    Screenshot(name + "-after-minimise");
    QVERIFY2(kept.isEmpty(), qPrintable(name + ": after a request to minimise the dialog, " + kept));
  }

  // Opens the dialog(s) by `open` and clicks around each modal one as it
  // comes up; then closes it. The number of dialogs seen.
  int ClickAroundEveryModal(const std::function<void()>& open, const QString& name,
                            const std::function<void(QWidget*, int)>& after = {}) {
    int seen = 0, ticks = 0;
    QPointer<QWidget> last;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QPointer<QWidget> modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == last || !modal->isVisible()) return;
      if (++ticks < 5) return;
      ticks = 0;
      last = modal;
      const int index = seen++;
      ClickAround(modal, QStringLiteral("%1-%2").arg(name).arg(index + 1));
      if (modal != nullptr && after) after(modal, index);
      if (modal != nullptr && modal->isVisible()) modal->close();
      if (modal != nullptr && modal->isVisible()) modal->hide();
    });
    timer.start();
    open();
    timer.stop();
    return seen;
  }

private slots:
  void initTestCase() {
    QVERIFY2(WindowManagerRunning(), "no window manager on the display: run under tests/workspace/wm/underopenbox.sh");
    QVERIFY(dir_.isValid());
    home_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    testing::OpenIrisMapWithTwoToolWindows(w_, prompt_);
    QVERIFY(!QTest::currentTestFailed());
    // The window manager has placed and framed every window.
    QTest::qWait(500);
  }

  void cleanupTestCase() {
    w_.reset();
    SetCommandErrorHandler(nullptr);
    QDir::setCurrent(home_);
  }

  void modalDialogStaysAboveWhateverIsClicked_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("dialogs");
    QTest::newRow("Load table") << "load-table" << 1;
    QTest::newRow("Open") << "open" << 1;
    QTest::newRow("Save As") << "save" << 1;
    QTest::newRow("Save changes? of Close") << "close-question" << 1;
    QTest::newRow("Save changes? of New") << "new-question" << 1;
    QTest::newRow("About") << "about" << 1;
    QTest::newRow("MakePSPlot and its Save As") << "psplot" << 2;
    QTest::newRow("colour dialog") << "colour" << 1;
    QTest::newRow("In CSV's Save As") << "in-csv" << 1;
    QTest::newRow("error box") << "error" << 1;
    QTest::newRow("components prompt") << "components" << 1;
  }

  void modalDialogStaysAboveWhateverIsClicked() {
    QFETCH(QString, route);
    QFETCH(int, dialogs);
    const std::function<void()> open = testing::OpenModalRoute(*w_, route);
    QVERIFY(open);
    QVERIFY(Project != nullptr && Project->Name.empty());
    w_->activateWindow();
    w_->raise();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    const int seen = ClickAroundEveryModal(open, route, [&](QWidget*, int index) {
      if (route == "psplot" && index == 0) fmPSproperties->Form().Button1->click();
    });
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(seen, dialogs);
    QVERIFY(Project != nullptr);
    // No window of the program was left minimised.
    for (QWidget* w : {static_cast<QWidget*>(w_.get()), static_cast<QWidget*>(fmDataStat),
                       static_cast<QWidget*>(fmColorPoints)}) {
      if (w->isMinimized()) w->showNormal();
      QVERIFY(w->isVisible());
    }
  }
};

QTEST_MAIN(ModalAboveTest)
#include "modalabove_test.moc"
