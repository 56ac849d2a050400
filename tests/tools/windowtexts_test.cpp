// Every tool window on the example table at 1600 x 1000, page by page, as a
// user meets it: no caption, label, button or list box narrower than its
// text. With TESSAVO_SHOTS naming a folder, a picture of the whole screen
// is taken of every page (run under a window manager to see the frames).
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>

#include "../workspace/confirmingprompt.h"
#include "../workspace/irisroad.h"
#include "../workspace/scripteddialogs.h"
#include "core/io/table.h"
#include "core/model/context.h"
#include "core/scene/wincolor.h"
#include "core/numerics/pca.h"
#include "tools/fmAnnot.h"
#include "tools/fmAutoMap.h"
#include "tools/fmColorPoints.h"
#include "ui_fmColorPoints.h"
#include "ui_fmDataStat.h"
#include "tools/fmDataStat.h"
#include "tools/fmExperiment.h"
#include "tools/fmHTMLView.h"
#include "tools/fmLinearMachine.h"
#include "tools/fmMapAnalyze.h"
#include "tools/fmPSproperties.h"
#include "tools/fmProjectionPursuit.h"
#include "tools/fmSelectData.h"
#include "tools/fmSelectionNotification.h"
#include "ui_fmSelectData.h"
#include "ui_fmSelectionNotification.h"
#include "tools/fmSelectionProperties.h"
#include "tools/fmTimeSerAnalysis.h"
#include "tools/fmWeights.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/fmMainCompCalc.h"
#include "workspace/frmMainWnd.h"

using namespace tessavo;

namespace {

// The combo box's longest item is wider than the field that shows it.
bool ComboCut(QComboBox* box, QString& longest, int& room, int& need) {
  need = 0;
  for (int i = 0; i < box->count(); ++i) {
    if (box->itemText(i).isEmpty()) continue;
    int w = box->fontMetrics().horizontalAdvance(box->itemText(i));
    if (!box->itemIcon(i).isNull()) w += box->iconSize().width() + 4;
    if (w > need) {
      need = w;
      longest = box->itemText(i);
    }
  }
  QStyleOptionComboBox opt;
  opt.initFrom(box);
  opt.editable = box->isEditable();
  room = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box).width();
  return room < need;
}

// The visible texts of the window that are cut: "name: text (width < need)".
QStringList CutTexts(QWidget* window) {
  QStringList cut;
  auto check = [&](QWidget* w, const QString& text, int need) {
    if (w->width() + 1 < need) cut << QStringLiteral("%1: \"%2\" (%3 < %4)").arg(w->objectName(), text).arg(w->width()).arg(need);
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || !w->isVisible()) continue;
    // A control that reaches past the edge of the panel that holds it (the
    // contents of scrolled views excepted).
    QWidget* holder = w->parentWidget();
    const bool scrolled = holder != nullptr && holder->objectName() == QLatin1String("qt_scrollarea_viewport");
    if (holder != nullptr && !scrolled && !w->isWindow() && !holder->rect().contains(w->geometry()) &&
        (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
         qobject_cast<QLineEdit*>(w) || qobject_cast<QGroupBox*>(w)))
      cut << QStringLiteral("%1 reaches past %2").arg(w->objectName(), holder->objectName());
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (!l->wordWrap() && !l->text().isEmpty() && l->pixmap().isNull())
        check(l, l->text(), l->minimumSizeHint().width());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (!b->text().isEmpty() && b->objectName() != QLatin1String("qt_tabwidget_scrollbutton"))
        check(b, b->text(), b->minimumSizeHint().width());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      QString longest;
      int room = 0, need = 0;
      if (ComboCut(c, longest, room, need))
        cut << QStringLiteral("%1: item \"%2\" (%3 < %4)").arg(c->objectName(), longest).arg(room).arg(need);
    }
  }
  // The caption beside a window manager's icon and buttons.
  QFont caption = window->font();
  caption.setBold(true);
  const int need = QFontMetrics(caption).horizontalAdvance(window->windowTitle()) + 120;
  if (window->width() < need) cut << QStringLiteral("caption \"%1\" (%2 < %3)").arg(window->windowTitle()).arg(window->width()).arg(need);
  return cut;
}

}  // namespace

class ToolWindowsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TfrmMainWnd> w_;
  testing::ConfirmingPrompt prompt_;
  QStringList errors_;
  QStringList cut_;

  // The screen around the window (with the frame the window manager drew)
  // and the whole screen.
  void Shot(const QString& name, QWidget* window = nullptr) {
    QTest::qWait(150);
    QApplication::processEvents();
    const QString dir = QString::fromUtf8(qgetenv("TESSAVO_SHOTS"));
    if (dir.isEmpty()) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(QDir(dir).filePath(name + QStringLiteral("-screen.png")));
    if (window != nullptr) {
      const QRect r = window->frameGeometry().adjusted(-8, -8, 8, 8);
      screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
  }

  // Shows the window (each page of its tabs in turn), checks its texts and
  // takes its pictures; hides it again.
  void Walk(QWidget* window, const QString& name, const std::function<void(int)>& act = {}) {
    QVERIFY2(window != nullptr, qPrintable(name));
    window->show();
    window->raise();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(50);
    QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
    tabs.erase(std::remove_if(tabs.begin(), tabs.end(), [window](QTabWidget* t) { return t->window() != window; }),
               tabs.end());
    if (tabs.isEmpty()) {
      for (const QString& c : CutTexts(window)) cut_ << name + ": " + c;
      Shot(name, window);
    } else {
      QTabWidget* pages = tabs.first();
      for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QApplication::processEvents();
        if (act) act(i);
        QApplication::processEvents();
        for (const QString& c : CutTexts(window)) cut_ << name + "/" + pages->tabText(i) + ": " + c;
        Shot(name + QLatin1Char('-') + QString::number(i), window);
      }
      pages->setCurrentIndex(0);
    }
    // The whole window lies on the screen.
    const QRect screen = window->screen()->availableGeometry();
    QVERIFY2(screen.contains(window->frameGeometry()) || screen.contains(window->geometry()), qPrintable(name));
    window->hide();
  }

private slots:
  void init() {
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    SetComponentPrompt(&prompt_);
    errors_.clear();
    SetCommandErrorHandler([this](const QString& m) { errors_ << m; });
  }
  void cleanup() {
    SetCommandErrorHandler({});
    SetComponentPrompt(nullptr);
    w_.reset();
  }

  void everyWindowShowsItsTextsWhole() {
    testing::ScopedScriptedDialogs dialogs;
    w_->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    TMap* map = testing::IrisMapByHand(*w_, dialogs);
    QVERIFY2(map != nullptr, qPrintable(errors_.join("; ")));
    // Two classes for the separating function: versicolor in red.
    for (std::size_t r = 50; r < 100; ++r) CurTable->Marks[r][TPointMark::FillColor] = static_cast<std::int32_t>(clRed);
    Shot("main");
    Walk(fmSelectData, "selection");
    // With results, as the user sees them after "Calculate" or "Analyze".
    Walk(fmDataStat, "statistics", [](int page) {
      if (page <= 3) fmDataStat->Form().btCalculate->click();
    });
    Walk(fmColorPoints, "object-analysis", [](int page) {
      Ui::fmColorPoints& f = fmColorPoints->Form();
      if (page == 0) {
        f.ClusterAnalize->click();
        QTRY_VERIFY_WITH_TIMEOUT(!fmColorPoints->ClusteringRunning(), 60000);
      } else if (page == 1) {
        f.ValueAnalize->click();
      } else if (page == 2) {
        f.cbColor->setCurrentIndex(0);
        f.SpeedButton12->click();
      } else if (page == 3) {
        f.SpeedButton17->click();
      }
    });
    Walk(fmMapAnalyze, "map-analysis");
    Walk(fmAnnot, "annotation");
    Walk(fmWeights, "weights");
    Walk(fmTimeSerAnalysis, "time-series");
    Walk(fmExperiment, "experiment");
    Walk(fmLinearMachine, "linear-machine");
    Walk(fmProjectionPursuit, "projection-pursuit");
    Walk(fmAutoMap, "automatic-map");
    Walk(fmPSproperties, "postscript-properties");
    Walk(fmHTMLViewer, "html-page");
    Walk(fmSelectionProperties, "selection-properties");
    Walk(fmMainCompCalc, "components-prompt");
    QVERIFY2(cut_.isEmpty(), qPrintable("\n" + cut_.join("\n")));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
  }

  // Under a window manager: the notices of "Auto" open in front of the
  // selection window, each of them; the statistics window minimises on its
  // own, the main window staying on screen.
  void noticesInFrontAndToolWindowsMinimiseAlone() {
    testing::ScopedScriptedDialogs dialogs;
    w_->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QVERIFY(testing::IrisMapByHand(*w_, dialogs) != nullptr);
    for (QWidget* tool : std::initializer_list<QWidget*>{fmSelectData, fmDataStat, fmColorPoints, fmWeights}) {
      tool->show();
      QVERIFY(QTest::qWaitForWindowExposed(tool));
      QVERIFY2(tool->windowHandle()->transientParent() == nullptr, qPrintable(tool->objectName()));
      tool->hide();
    }
    fmSelectData->show();
    QVERIFY(QTest::qWaitForWindowExposed(fmSelectData));
    auto& f = fmSelectData->Form();
    const int species = f.cbsFieldAttr1->findText("Species");
    QVERIFY(species >= 0);
    f.cbsFieldAttr1->setCurrentIndex(species);
    emit f.cbsFieldAttr1->activated(species);
    QStringList front;
    QElapsedTimer since;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
      auto* notice = qobject_cast<TfmSelectionNotification*>(QApplication::activeModalWidget());
      if (notice == nullptr || !notice->isVisible()) {
        since.invalidate();
        return;
      }
      if (!since.isValid()) since.start();
      if (since.elapsed() < 400) return;  // the window manager places and stacks it
      // No other window of ours over the notice (a window of another
      // program sharing the display may be, which says nothing).
      const QWidget* top = QApplication::topLevelAt(notice->frameGeometry().center());
      front << QString::number(top == notice || top == nullptr);
      if (front.size() == 2) Shot("auto-second-notice", fmSelectData);
      notice->findChild<QPushButton*>("btOK")->click();
      since.invalidate();
    });
    timer.start(20);
    f.sbAuto->click();
    timer.stop();
    QCOMPARE(front, (QStringList{"1", "1", "1"}));
    fmSelectData->hide();

    fmDataStat->show();
    QVERIFY(QTest::qWaitForWindowExposed(fmDataStat));
    fmDataStat->showMinimized();
    QTest::qWait(600);
    Shot("statistics-minimised");
    QVERIFY(!w_->isMinimized());
    QVERIFY(w_->isVisible());
    fmDataStat->showNormal();
    QTest::qWait(300);
    Shot("statistics-restored");
    QVERIFY(!w_->isMinimized());
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
  }
};

QTEST_MAIN(ToolWindowsTest)
#include "windowtexts_test.moc"
