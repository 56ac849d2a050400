// The workspace reaches the tool windows only through the installed
// TToolWindows: without one every window is missing and the commands do
// nothing; with one, the commands show the windows it hands out, and the
// main window tells it when the selection window must follow the table.
#include <QAction>
#include <QtTest>
#include <map>
#include <memory>

#include "findcontrol.h"
#include "workspace/frmMainWnd.h"
#include "workspace/toolwindows.h"

using namespace tessavo;

namespace {

// A registry of plain widgets that counts what the workspace asks of it.
class TFakeToolWindows final : public TToolWindows {
public:
  QWidget* Window(TToolWindow which) const override {
    auto it = windows.find(which);
    return it == windows.end() ? nullptr : it->second.get();
  }
  void SyncSelectData() override { ++syncs; }
  void FollowCurrentObjects(TToolWindow) override {}
  void MapPointsHovered(const TArray1I& records) override { hovered = records; }
  TPSOptions PSOptions() const override { return {}; }
  bool StartAutoMap(int) override { return false; }

  std::map<TToolWindow, std::unique_ptr<QWidget>> windows;
  int syncs = 0;
  TArray1I hovered;
};

}  // namespace

class ToolRegistryTest : public QObject {
  Q_OBJECT

private slots:
  void withoutARegistryEveryWindowIsMissing() {
    SetToolWindows(nullptr);
    QCOMPARE(ToolWindows(), nullptr);
    for (TToolWindow w : {TToolWindow::About, TToolWindow::SelectData, TToolWindow::MapAnalyze,
                          TToolWindow::AutoMap, TToolWindow::PSproperties})
      QCOMPARE(ToolWindow(w), nullptr);
    TfrmMainWnd w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The commands of missing windows do nothing.
    testing::FindControl<QAction>(w, "tbbWizard")->trigger();
    testing::FindControl<QAction>(w, "N70")->trigger();
    w.UpdateToolButtons();
  }

  void theCommandsShowTheRegistrysWindows() {
    TFakeToolWindows fake;
    fake.windows[TToolWindow::Wizard] = std::make_unique<QWidget>();
    fake.windows[TToolWindow::About] = std::make_unique<QWidget>();
    SetToolWindows(&fake);
    {
      TfrmMainWnd w;
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      QCOMPARE(ToolWindow(TToolWindow::Wizard), fake.windows[TToolWindow::Wizard].get());
      QCOMPARE(ToolWindow(TToolWindow::Weights), nullptr);

      testing::FindControl<QAction>(w, "tbbWizard")->trigger();
      QVERIFY(fake.windows[TToolWindow::Wizard]->isVisible());
      // "About" is shown modally; a window that is not a dialog blocks the others.
      testing::FindControl<QAction>(w, "N70")->trigger();
      QVERIFY(fake.windows[TToolWindow::About]->isVisible());
      QCOMPARE(fake.windows[TToolWindow::About]->windowModality(), Qt::ApplicationModal);

      const int before = fake.syncs;
      w.UpdateToolButtons();
      QCOMPARE(fake.syncs, before + 1);
    }
    SetToolWindows(nullptr);
  }
};

QTEST_MAIN(ToolRegistryTest)
#include "toolregistry_test.moc"
