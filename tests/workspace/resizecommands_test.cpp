// The resizing, growth and flat tuning commands of the map panel driven as
// the user does: "+" and "--" on every grid type (resized, or refused
// saying why), a growth step, flat tuning, and each of them on a map that
// has no grid yet or is being fitted.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QtTest>
#include <typeinfo>

#include "ui_frmMainWnd.h"  // for mapproject.h
#include "mapproject.h"
#include "controls/espinedit.h"
#include "core/maps/calcthread.h"
#include "core/grids/grids.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/qtdispatcher.h"

using namespace tessavo;

// Each test gets a fresh main window from init, and command errors land on its status bar, so a
// refusal is read back as the status message.
class ResizeCommandsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TfrmMainWnd> w_;

  template <class T>
  T* Find(const char* name) {
    return testing::FindControl<T>(*w_, name);
  }

  // The current map initialised on the principal components as a grid of
  // the type with rows x cols x deps nodes.
  TMap& MakeMap(TGridType type, int rows, int cols, int deps = 1) {
    TMap& m = testing::MakeMapProject(*w_, 300);
    m.GridType = type;
    m.NumRow = rows;
    m.NumCol = cols;
    m.NumDep = deps;
    m.Initialization = mMainComp;
    m.Size = 0.6;
    // qFatal stops the whole run, because no test here can go on with a map that has no grid.
    if (!m.Init(3)) qFatal("the map was not initialised");
    w_->ShowRebuiltMap(m);
    return m;
  }

  QString Status() { return w_->statusBar()->currentMessage(); }

  void Resize(bool interpolation, bool shrink) {
    // Clearing first means an empty Status() after the click shows that no refusal was reported.
    w_->statusBar()->clearMessage();
    (interpolation ? Find<QRadioButton>("rbInterpolate") : Find<QRadioButton>("rbExtrapolate"))->setChecked(true);
    // sbExtrapMin is the "--" button and sbExtrapOk the "+" button, as the data rows' names and
    // shrink column pair them.
    Find<QPushButton>(shrink ? "sbExtrapMin" : "sbExtrapOk")->click();
  }

private slots:
  void init() {
    w_ = std::make_unique<TfrmMainWnd>();
    // The handler turns every refused command into a status message, which Status() reads.
    SetCommandErrorHandler([this](const QString& m) { w_->statusBar()->showMessage(m); });
    w_->show();
  }
  // The window is destroyed after each test so no map or fit carries over.
  void cleanup() { w_.reset(); }

  // Each grid type with 4 rows and 5 columns (rings and nodes per ring for
  // the circle), all four counts at 1.
  void resizesOrRefusesEveryGridType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("deps");
    QTest::addColumn<bool>("interpolation");
    QTest::addColumn<bool>("shrink");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<QString>("message");
    // An empty message means the resize must succeed.
    const QString none;
    QTest::newRow("rectangular +") << int(gtRectangular) << 1 << false << false << 6 << 7 << 42 << none;
    QTest::newRow("rectangular --") << int(gtRectangular) << 1 << false << true << 2 << 3 << 6 << none;
    QTest::newRow("rectangular interpolated +") << int(gtRectangular) << 1 << true << false << 6 << 7 << 42 << none;
    QTest::newRow("rectangular interpolated --") << int(gtRectangular) << 1 << true << true << 2 << 3 << 6 << none;
    QTest::newRow("hexagonal +") << int(gtHexagonal) << 1 << false << false << 6 << 7 << 42 << none;
    QTest::newRow("hexagonal interpolated --") << int(gtHexagonal) << 1 << true << true << 2 << 3 << 6 << none;
    // "+" on a circle adds one ring: 4x5 with 21 nodes becomes 5x5 with 26, while rows 1 and 2 add
    // a row and a column on each side, so 4x5 becomes 6x7 (42) and "--" gives 2x3 (6).
    QTest::newRow("circle +") << int(gtCircle) << 1 << false << false << 5 << 5 << 26 << none;
    QTest::newRow("circle --") << int(gtCircle) << 1 << false << true << 4 << 5 << 21
                               << "A circle map can only gain a ring: \"--\" does not shrink it.";
    QTest::newRow("circle interpolated") << int(gtCircle) << 1 << true << false << 4 << 5 << 21
                                         << "Circle maps cannot be interpolated.";
    QTest::newRow("spherical") << int(gtSpherical) << 1 << false << false << 4 << 5 << 22
                               << "Spherical maps cannot be extrapolated.";
    QTest::newRow("torus interpolated") << int(gtTorus) << 1 << true << false << 4 << 5 << 20
                                        << "Toroidal maps cannot be interpolated.";
    QTest::newRow("three-dimensional") << int(gtRectangular) << 3 << false << false << 4 << 5 << 60
                                       << "Only two-dimensional maps can be extrapolated.";
  }
  void resizesOrRefusesEveryGridType() {
    QFETCH(int, type);
    QFETCH(int, deps);
    QFETCH(bool, interpolation);
    QFETCH(bool, shrink);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, nodes);
    QFETCH(QString, message);
    TMap& m = MakeMap(static_cast<TGridType>(type), 4, 5, deps);
    // The grid's dynamic type is kept to check that a resize never swaps the grid's class.
    const std::type_info& kind = typeid(*m.Grid);
    // A copy of the nodes, to show that a refused resize leaves them unchanged.
    const TArray2D before = m.Grid->Nodes;
    // 99 is a marker: a successful resize overwrites the box with the new row count, while a
    // refused one leaves 99 there.
    Find<TESpinEdit>("seRNumNode")->SetValue(99);
    Resize(interpolation, shrink);
    QCOMPARE(Status(), message);
    QCOMPARE(m.Grid->NumRow, rows);
    QCOMPARE(m.Grid->NumCol, cols);
    QCOMPARE(m.Grid->NodeCount(), nodes);
    QVERIFY(typeid(*m.Grid) == kind);
    if (message.isEmpty()) {
      QCOMPARE(m.NumRow, rows);
      QCOMPARE(m.NumCol, cols);
      QCOMPARE(Find<TESpinEdit>("seRNumNode")->Value(), double(rows));
      QCOMPARE(Find<TESpinEdit>("seCNumNode")->Value(), double(cols));
      // The net drawn is the new grid.
      QCOMPARE(m.Layers[1]->Points->Points.size(), std::size_t(nodes));
    } else {
      QCOMPARE(m.Grid->Nodes, before);
      QCOMPARE(Find<TESpinEdit>("seRNumNode")->Value(), 99.0);
    }
  }

  // The counts of the four boxes, each taken to the nearest integer.
  void extrapolatesByTheFourCounts() {
    // Worked example: left 2, right 0, up 0.6 (rounds to 1) and down 0 on a 4x4 grid give 4+2+0 =
    // 6 columns and 4+1+0 = 5 rows. The old corner moves to row 1, column 2, which is index 6*1+2
    // = 8 in the row-major node list.
    TMap& m = MakeMap(gtRectangular, 4, 4);
    const TArray1D corner = m.Grid->Nodes[0];
    Find<QDoubleSpinBox>("seExtraLeft")->setValue(2);
    Find<QDoubleSpinBox>("seExtraRight")->setValue(0);
    Find<QDoubleSpinBox>("seExtraUp")->setValue(0.6);
    Find<QDoubleSpinBox>("seExtraDown")->setValue(0);
    Resize(false, false);
    QCOMPARE(Status(), QString());
    QCOMPARE(m.Grid->NumCol, 6);
    QCOMPARE(m.Grid->NumRow, 5);
    QCOMPARE(m.Grid->Nodes[static_cast<std::size_t>(6 * 1 + 2)], corner);  // old (0, 0) at (1, 2)
  }

  void shrinkingBelowTwoByTwoIsRefused() {
    // A 2x3 grid shrunk by "--" would fall to 0x1, so the command refuses and keeps all 6 nodes.
    TMap& m = MakeMap(gtRectangular, 2, 3);
    Resize(false, true);
    QCOMPARE(Status(), QString("The resized map would have fewer than 2 rows or 2 columns."));
    QCOMPARE(m.Grid->NodeCount(), 6);
  }

  void commandsNeedAnInitialisedMap() {
    // MakeMapProject alone never calls Init, so the map has no grid. Index 1 on cbAdapt makes the
    // growth step ask for a node, so every one of the four buttons is refused for the missing grid
    // and not for another reason.
    TMap& m = testing::MakeMapProject(*w_, 100);
    Find<QComboBox>("cbAdapt")->setCurrentIndex(1);
    for (const char* button : {"sbExtrapOk", "sbExtrapMin", "SpeedButton7", "sbFlatTuning"}) {
      w_->statusBar()->clearMessage();
      Find<QPushButton>(button)->click();
      QCOMPARE(Status(), QString("The map has no grid yet: initialise the map first."));
      QVERIFY(m.Grid == nullptr);
    }
  }

  void growthStepAddsOneNodeWhenChosen() {
    TMap& m = MakeMap(gtRectangular, 3, 3);
    // With index 0 the growth step leaves the 3x3 grid at 9 nodes. With index 1 it adds one node
    // and one edge to the 12 edges of a 3x3 rectangular net, and the drawn net follows.
    Find<QComboBox>("cbAdapt")->setCurrentIndex(0);
    Find<QPushButton>("SpeedButton7")->click();
    QCOMPARE(m.Grid->NodeCount(), 9);
    Find<QComboBox>("cbAdapt")->setCurrentIndex(1);
    Find<QPushButton>("SpeedButton7")->click();
    QCOMPARE(Status(), QString());
    QCOMPARE(m.Grid->NodeCount(), 10);
    QCOMPARE(m.Grid->Edges.size(), std::size_t(12 + 1));
    QCOMPARE(m.Layers[1]->Points->Points.size(), std::size_t(10));
  }

  void flatTuningTunesFlatRectangularMaps() {
    TMap& m = MakeMap(gtRectangular, 4, 4);
    const TArray2D before = m.Grid->Nodes;
    // The components are cleared so the tuning can be seen computing them again.
    m.Components.clear();
    Find<QPushButton>("sbFlatTuning")->click();
    QCOMPARE(Status(), QString());
    QVERIFY(m.Grid->Nodes != before);
    QCOMPARE(m.Components.size(), std::size_t(3));  // computed again
    // The button tunes the map as the map's own flat tuning does.
    const TArray2D tuned = m.Grid->Nodes;
    // The nodes are restored and ProjectionsValid is reset, so the map's own FlatTuning starts
    // from the same state the button did and must give the same nodes.
    m.Grid->Nodes = before;
    m.ProjectionsValid = 0;
    m.FlatTuning();
    QCOMPARE(m.Grid->Nodes, tuned);
    // The new spherical map becomes the current map, so the button now acts on it and refuses.
    TMap& sphere = MakeMap(gtSpherical, 4, 4);
    const TArray2D sphereNodes = sphere.Grid->Nodes;
    Find<QPushButton>("sbFlatTuning")->click();
    QCOMPARE(Status(), QString("Flat tuning needs a flat rectangular map."));
    QCOMPARE(sphere.Grid->Nodes, sphereNodes);
  }

  // A map being fitted is let go by its worker first, then resized.
  void resizingStopsTheFitFirst() {
    TMap& m = MakeMap(gtRectangular, 4, 4);
    // Eps 0, a huge iteration limit, a huge previous energy and Stop cleared keep the fit running
    // long past the click. Waiting for a second iteration makes sure the resize hits a fit in
    // progress.
    m.Eps = 0;
    m.MaxNumIter = 100000000;
    m.PrevEnergy = 1e100;
    m.Stop = 0;
    QVERIFY(TCalcMapThread::Start(m, GuiDispatcher()));
    QTRY_VERIFY(m.Iteration > 1);
    Resize(false, false);
    QCOMPARE(Status(), QString());
    QVERIFY(!IsBeingFitted(m));
    // "+" on 4x4 gives 6x6 = 36 nodes once the fit has let the map go.
    QCOMPARE(m.Grid->NodeCount(), 36);
  }
};

// QTEST_MAIN supplies main and the application object the window needs.
QTEST_MAIN(ResizeCommandsTest)
#include "resizecommands_test.moc"
