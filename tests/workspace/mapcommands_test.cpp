// The map computation commands of the map panel driven as the user does:
// initialise every grid type, start and stop a fit with its error curves,
// one worker per map whichever entry starts it, deleting a map during its
// fit, and the coupling of the elasticity boxes with their track bars.
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

#include "../core/elasticfixture.h"
#include "../core/tablefixture.h"
#include "ui_frmMainWnd.h"  // for mapproject.h
#include "mapproject.h"
#include "core/maps/calcthread.h"
#include "core/files/mapfile.h"
#include "core/numerics/pca.h"
#include "controls/espinedit.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "confirmingprompt.h"
#include "workspace/mapview.h"
#include "core/scene/pointlists.h"

using namespace tessavo;

class MapCommandsTest : public QObject {
  Q_OBJECT

  testing::ConfirmingPrompt prompt_;

  std::unique_ptr<TfrmMainWnd> w_;

  template <class T>
  T* Find(const char* name) {
    return testing::FindControl<T>(*w_, name);
  }

  // A project with one data set of 400 records in 3 fields and one map.
  TMap& MakeProject() { return testing::MakeMapProject(*w_); }

  void Initialise(int item, int rows, int cols) {
    Find<QComboBox>("cbGridType")->setCurrentIndex(item);
    Find<TESpinEdit>("seRNumNode")->SetValue(rows);
    Find<TESpinEdit>("seCNumNode")->SetValue(cols);
    Find<TESpinEdit>("seDNumNode")->SetValue(1);
    auto* init = Find<QPushButton>("sbmInit");
    if (!init->isEnabled()) qWarning("sbmInit disabled");
    init->click();
  }

  int CurvePoints() {
    auto* chart = Find<QChartView>("Chart1")->chart();
    return static_cast<int>(qobject_cast<QLineSeries*>(chart->series().at(0))->count());
  }

  // A run that does not end on its own.
  void Endless(TMap& m) {
    m.Eps = 0;
    m.MaxNumIter = 100000000;
  }

private slots:
  void init() {
    SetComponentPrompt(&prompt_);
    w_ = std::make_unique<TfrmMainWnd>();
    SetCommandErrorHandler([this](const QString& m) { w_->statusBar()->showMessage(m); });
    w_->show();
  }
  void cleanup() {
    w_.reset();
    SetComponentPrompt(nullptr);
  }

  void initialisesEveryGridType_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("nodes");
    QTest::newRow("Rectangular") << 0 << int(gtRectangular) << 20;
    QTest::newRow("Spherical") << 1 << int(gtSpherical) << 22;
    QTest::newRow("Hexagonal") << 2 << int(gtHexagonal) << 20;
    QTest::newRow("Toroidal") << 3 << int(gtTorus) << 20;
    QTest::newRow("Circle") << 4 << int(gtCircle) << 21;
  }
  void initialisesEveryGridType() {
    QFETCH(int, item);
    QFETCH(int, type);
    QFETCH(int, nodes);
    TMap& m = MakeProject();
    // Along the principal components, so that the nodes spread over the view.
    Find<QRadioButton>("rbmMainComp")->setChecked(true);
    Initialise(item, 4, 5);
    QVERIFY2(m.Grid != nullptr, qPrintable(w_->statusBar()->currentMessage()));
    QCOMPARE(int(m.GridType), type);
    QCOMPARE(m.Grid->NodeCount(), nodes);
    QCOMPARE(m.Stop.load(), std::uint8_t(1));
    // Built and ready to be drawn: the view holds the layers' objects and
    // the net layer its nodes.
    QVERIFY(m.VisMap != nullptr);
    QVERIFY(m.VisMap->Objects.Count() > 0);
    QCOMPARE(m.Layers[1]->Points->Points.size(), std::size_t(nodes));
    QVERIFY(Find<QPushButton>("sbnStart")->isEnabled());

    // And drawn in the map window: with the records hidden, something other
    // than the background lies at the window position of every node.
    auto* view = w_->findChild<TMapView*>();
    QVERIFY(view != nullptr);
    const int painted = view->PaintCount();
    m.Layers[0]->SetVisible(0);
    m.VisMap->Render();
    QTRY_VERIFY(view->PaintCount() > painted);
    const QImage frame = view->grabFramebuffer();
    const QRgb background = frame.pixel(0, 0);
    auto* net = static_cast<TVisPoint*>(m.Layers[1]->Points.get());
    for (int i = 0; i < nodes; ++i) {
      int x = 0, y = 0;
      QVERIFY2(net->GetWindowPos(i, x, y), qPrintable(QString("node %1 has no position").arg(i)));
      bool drawn = false;
      for (int dy = -2; dy <= 2 && !drawn; ++dy)
        for (int dx = -2; dx <= 2 && !drawn; ++dx)
          drawn = frame.valid(x + dx, y + dy) && frame.pixel(x + dx, y + dy) != background;
      QVERIFY2(drawn, qPrintable(QString("node %1 at (%2, %3) not drawn").arg(i).arg(x).arg(y)));
    }
  }

  void startGrowsTheCurvesAndStopEndsTheRun() {
    TMap& m = MakeProject();
    Initialise(0, 5, 5);
    Endless(m);
    auto* start = Find<QPushButton>("sbnStart");
    start->click();
    QVERIFY(!start->isEnabled());
    QVERIFY(IsBeingFitted(m));
    QTRY_VERIFY_WITH_TIMEOUT(CurvePoints() >= 3, 30000);
    QVERIFY(Find<QLabel>("lA")->text().contains('.'));
    Find<QPushButton>("sbnStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(m), 30000);
    QTRY_VERIFY(start->isEnabled());
    // Nothing of the ended run arrives afterwards.
    const int points = CurvePoints();
    QTest::qWait(50);
    QCOMPARE(CurvePoints(), points);
  }

  void onlyOneWorkerPerMap() {
    TMap& m = MakeProject();
    Initialise(0, 5, 5);
    Endless(m);
    QAction* adjust = w_->findChild<QAction*>("miMapAdjust");
    QVERIFY(adjust != nullptr);
    QCOMPARE(adjust->shortcut(), QKeySequence(Qt::Key_F9));
    adjust->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(CurvePoints() >= 2, 30000);
    const int before = CurvePoints();
    adjust->trigger();  // F9 again: no second worker, the curves go on
    Find<QPushButton>("sbnStartAdapt")->click();
    QVERIFY(CurvePoints() >= before);
    Find<QPushButton>("sbnStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(m), 30000);
  }

  void startWithoutGridSaysSo() {
    TMap& m = MakeProject();
    Find<QPushButton>("sbnStart")->click();
    QVERIFY(!IsBeingFitted(m));
    QVERIFY(w_->statusBar()->currentMessage().contains("initialise the map first"));
  }

  void aMapReadFromAFileShowsItsGridSizes() {
    TMap& made = MakeProject();
    Initialise(0, 6, 8);
    QVERIFY(made.Grid != nullptr);
    // The same map read back from its file: the file holds the grid alone.
    TData& d = *made.Data;
    TMap& read = d.AddMap("R");
    ReadMapText(MapFileText(d, made), read);
    QCOMPARE(read.NumRow, 0);
    w_->BuildObjectTree();
    auto* rows = Find<TESpinEdit>("seRNumNode");
    auto* cols = Find<TESpinEdit>("seCNumNode");
    auto* depth = Find<TESpinEdit>("seDNumNode");
    rows->SetValue(10);
    cols->SetValue(10);
    depth->SetValue(3);
    w_->TDMClick(4, 1);
    w_->TDMClick(4, 1);
    GetCurrentObjects();
    QCOMPARE(CurMap, &read);
    QCOMPARE(rows->Value(), 6.0);
    QCOMPARE(cols->Value(), 8.0);
    QCOMPARE(depth->Value(), 1.0);
    // "Initialize map" takes them as they stand.
    Find<QPushButton>("sbmInit")->click();
    QVERIFY2(read.Grid != nullptr, qPrintable(w_->statusBar()->currentMessage()));
    QCOMPARE(read.Grid->NumRow, 6);
    QCOMPARE(read.Grid->NumCol, 8);
    QCOMPARE(read.Grid->NodeCount(), 48);
    // Each map shows its own sizes; a map never initialised leaves the boxes.
    rows->SetValue(3);
    w_->TDMClick(4, 0);
    w_->TDMClick(4, 0);
    QCOMPARE(rows->Value(), 6.0);
    d.AddMap("New");
    w_->BuildObjectTree();
    rows->SetValue(5);
    w_->TDMClick(4, 2);
    w_->TDMClick(4, 2);
    GetCurrentObjects();
    QCOMPARE(CurMap->Name, std::string("New"));
    QCOMPARE(rows->Value(), 5.0);
  }

  void deletingAMapDuringItsFitIsSafe() {
    TMap& m = MakeProject();
    Initialise(0, 6, 6);
    Endless(m);
    Find<QPushButton>("sbnStart")->click();
    QTRY_VERIFY_WITH_TIMEOUT(CurvePoints() >= 2, 30000);
    w_->Del(4, 0);
    QCOMPARE(Project->Scripts[0]->DataSets[0]->MapCount(), 0);
    QTest::qWait(50);  // nothing of the freed map's run is left to arrive
    QVERIFY(Find<QPushButton>("sbnStart")->isEnabled() || CurMap == nullptr);
  }

  void elasticityCoupling() {
    TMap& m = MakeProject();
    auto* lambda = Find<TESpinEdit>("eLambda");
    auto* mu = Find<TESpinEdit>("eMu");
    auto* sl = Find<QSlider>("sl");
    auto* sm = Find<QSlider>("sm");
    sl->setValue(-40);
    sl->setValue(-46);
    QVERIFY(qAbs(lambda->Value() - 0.9948) < 5e-5);
    lambda->SetValue(1);
    QCOMPARE(lambda->Value(), 1.0);  // the bar already stands at -46
    QCOMPARE(m.Lambda, 1.0);
    lambda->SetValue(0.5);
    QCOMPARE(sl->value(), -39);
    QVERIFY(qAbs(lambda->Value() - 0.4940) < 5e-5);
    QCOMPARE(m.Lambda, lambda->Value());
    lambda->SetValue(0.1);
    QCOMPARE(lambda->Increment(), 0.01);
    lambda->SetValue(0.2);
    QCOMPARE(lambda->Increment(), 0.1);
    sm->setValue(-53);  // the position of 2, so 2 stays 2
    mu->SetValue(2);
    QCOMPARE(mu->Value(), 2.0);
    QCOMPARE(mu->Increment(), 2.0 / 50);
    QCOMPARE(m.Mu, 2.0);
    QCOMPARE(sm->value(), ElasticityPositionOf(mu->Value()));
    struct Preset {
      const char* button;
      double value;
      int position;
    } presets[] = {{"sbSupRigid", 5, -62}, {"sbRigid", 1, -46}, {"sbElastic", 0.1, -23}, {"sbSupElastic", 0.01, 0}};
    for (const Preset& p : presets) {
      Find<QPushButton>(p.button)->click();
      QCOMPARE(sl->value(), p.position);
      QCOMPARE(sm->value(), p.position);
      QCOMPARE(lambda->Value(), p.value);
      QCOMPARE(mu->Value(), p.value);
      QCOMPARE(m.Lambda, p.value);
      QCOMPARE(m.Mu, p.value);
    }
  }

private:
  static int ElasticityPositionOf(double v) { return -static_cast<int>(std::lround(10 * std::log(100 * v))); }
};

int main(int argc, char** argv) {
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  MapCommandsTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "mapcommands_test.moc"
