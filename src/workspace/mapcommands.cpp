// Map computation commands of the map panel: initialising the current map,
// starting and stopping its fit on a worker thread, the progress of a run
// (the three error curves, the approximation label, the map redrawn), and
// the elasticity controls with their track bars and presets.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QValueAxis>
#include <chrono>
#include <exception>
#include <memory>

#include "core/numtext.h"
#include "core/maps/calcthread.h"
#include "core/maps/elasticity.h"
#include "core/maps/fitfeed.h"
#include "core/mapscene/mapscene.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"
#include "ui_frmMainWnd.h"
#include "controls/espinedit.h"
#include "workspace/command.h"
#include "workspace/errorcurves.h"
#include "workspace/frmMainWnd.h"
#include "workspace/qtcolor.h"
#include "workspace/qtdispatcher.h"
#include "workspace/workerstop.h"

namespace tessavo {

namespace {

// The hourglass while a command runs, restored however it ends.
class TBusyCursor {
public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

using TClock = std::chrono::steady_clock;

}  // namespace

void TfrmMainWnd::ConnectMapCommands() {
  Ui::frmMainWnd& f = *ui_;
  auto button = [this](QPushButton* b, void (TfrmMainWnd::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
  };
  button(f.sbmInit, &TfrmMainWnd::sbmInitClick);
  button(f.sbnStart, &TfrmMainWnd::sbnStartClick);
  button(f.sbnStartAdapt, &TfrmMainWnd::sbnStartClick);
  button(f.sbnStop, &TfrmMainWnd::sbnStopClick);
  button(f.sbSupRigid, &TfrmMainWnd::sbSupRigidClick);
  button(f.sbRigid, &TfrmMainWnd::sbRigidClick);
  button(f.sbElastic, &TfrmMainWnd::sbElasticClick);
  button(f.sbSupElastic, &TfrmMainWnd::sbSupElasticClick);
  Bind(f.miMapAdjust, &TfrmMainWnd::sbnStartClick);
  Bind(f.miMapInterrupt, &TfrmMainWnd::sbnStopClick);
  Bind(f.miMapInitialize, &TfrmMainWnd::sbmInitClick);
  ConnectResizeCommands();
  connect(f.eLambda, &QLineEdit::textChanged, this, [this] { RunCommand([&] { eLambdaChange(); }); });
  connect(f.eMu, &QLineEdit::textChanged, this, [this] { RunCommand([&] { eMuChange(); }); });
  for (QSlider* bar : {f.sl, f.sm})
    connect(bar, &QSlider::valueChanged, this, [this, bar] { RunCommand([&] { sChanged(bar); }); });
}

void TfrmMainWnd::sbmInitClick() {
  TBusyCursor busy;
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  TMap& m = *CurMap;
  // A worker still fitting this map lets go of it first.
  StopAndWait(&m);
  GetCurrentObjects();
  if (CurMap != &m) return;
  Ui::frmMainWnd& f = *ui_;
  m.ProjectionsValid = 0;
  m.Initialization = static_cast<TMapInit>(f.rbmCoord->isChecked() ? 1 : (f.rbmMainComp->isChecked() ? 2 : 0));
  const int item = f.cbGridType->currentIndex();
  m.GridType = static_cast<TGridType>(item == 4 ? gtCircle : (item >= 0 && item <= 3 ? item : 0));
  m.NumRow = static_cast<std::int32_t>(RoundToInt(f.seRNumNode->Value()));
  m.NumCol = static_cast<std::int32_t>(RoundToInt(f.seCNumNode->Value()));
  m.NumDep = static_cast<std::int32_t>(RoundToInt(f.seDNumNode->Value()));
  m.Projector = 0;
  m.Mu = f.eMu->Value();
  m.Lambda = f.eLambda->Value();
  m.Size = f.seSigma->Value();
  m.Epsilon = f.seEpsilon->Value();
  m.Noise = f.cbNoise->isChecked() ? 1 : 0;
  m.Stop = 1;
  if (!m.Init(-1)) return;  // the user cancelled the component count
  ShowRebuiltMap(m);
  UpdateMenus();
  f.sbnStart->setEnabled(true);
  // A count asked for above the fields is said on the status line.
  if (ComponentPrompt* prompt = GetComponentPrompt()) {
    const std::string note = ComponentCountNote(prompt->AskedCount(), static_cast<int>(m.Components.size()));
    if (!note.empty()) ReportCommandError(QString::fromStdString(note));
  }
}

void TfrmMainWnd::ShowRebuiltMap(TMap& m) {
  Ui::frmMainWnd& f = *ui_;
  AttachMapHandlers(m);
  m.RecreateView();
  m.Update();
  m.VisMap->AxisColorX = FromQColor(f.cbX->palette().color(QPalette::WindowText));
  m.VisMap->AxisColorY = FromQColor(f.cbY->palette().color(QPalette::WindowText));
  m.VisMap->AxisColorZ = FromQColor(f.cbZ->palette().color(QPalette::WindowText));
  Del(5, 0);
  Add(5);
  ShowMapWindow();
  EnableSB(0, false);
  RefreshMapWindow();
  ShowFitCurves();
}

void TfrmMainWnd::sbnStartClick() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  TMap& m = *CurMap;
  RequireGrid(m);
  // One worker per map, whichever entry started it.
  if (IsBeingFitted(m) || m.Stop == 0) return;
  Ui::frmMainWnd& f = *ui_;
  m.Method = 0;
  m.Iteration = 0;
  m.PartitionTime = m.SolveTime = 0;
  m.PrevEnergy = 1e100;
  m.Lambda = f.eLambda->Value();
  m.Mu = f.eMu->Value();
  // The first frame of the run shows the records projected afresh.
  m.ProjectionsValid = 0;
  TMap* map = &m;
  // The worker never waits for the window: it queues the energies of every
  // pass and hands over a redraw only now and then (TFitFeed), waiting just
  // while the scene takes the nodes of its last pass (the first redraw of
  // the run brings the whole scene up to date, the others only what the fit
  // changes); the curves take the queued points and the drawing follows
  // while it goes on.
  m.OnProgress = nullptr;
  auto feed = std::make_shared<TFitFeed>();
  auto onPass = [this, map, feed, shown = 0, whole = true, passStart = TClock::now()]() mutable {
    const TClock::time_point now = TClock::now();
    if (map->Iteration > shown) {
      shown = map->Iteration;
      // The energies of iteration k, computed after it, are the point at k - 1.
      feed->Push({double(shown - 1), map->MSE, map->Stretching, map->Bending});
    }
    if (feed->FrameDue(now, now - passStart)) {
      std::exception_ptr error;
      GuiDispatcher().Invoke([this, map, whole, &error] {
        try {
          MapStepProgress(map, whole);
        } catch (...) {
          error = std::current_exception();
        }
      });
      if (error) std::rethrow_exception(error);
      whole = false;
      feed->FrameDrawn(now, TClock::now());
      GuiDispatcher().Post([this, map, feed] { ShowFitPoints(map, *feed); });
    }
    passStart = TClock::now();
  };
  m.Stop = 0;
  m.FitCurves.clear();
  ShowFitCurves();
  f.sbnStart->setEnabled(false);
  try {
    if (!TCalcMapThread::Start(
            m, GuiDispatcher(),
            [this, map, feed](const std::string& failure) { MapThreadDone(map, failure, *feed); }, onPass)) {
      m.Stop = 1;
      f.sbnStart->setEnabled(true);
    }
  } catch (...) {
    m.Stop = 1;
    f.sbnStart->setEnabled(true);
    throw;
  }
}

void TfrmMainWnd::sbnStopClick() {
  GetCurrentObjects();
  if (CurMap != nullptr) CurMap->Stop = 1;
}

void TfrmMainWnd::AddFitPoints(TMap& map, const std::vector<TFitPoint>& points) {
  if (points.empty()) return;
  map.FitCurves.insert(map.FitCurves.end(), points.begin(), points.end());
  GetCurrentObjects();
  // Each map keeps its own curves; the page shows the current map's.
  if (&map != CurMap) return;
  Ui::frmMainWnd& f = *ui_;
  f.lA->setText(QString::fromStdString(FormatFixed(points.back().MSE, 8)));
  AppendErrorPoints(f.Chart1->chart(), points);
}

void TfrmMainWnd::ShowFitCurves() {
  GetCurrentObjects();
  Ui::frmMainWnd& f = *ui_;
  static const std::vector<TFitPoint> kNone;
  const std::vector<TFitPoint>& points = CurMap != nullptr ? CurMap->FitCurves : kNone;
  ShowErrorCurves(f.Chart1->chart(), points);
  f.lA->setText(points.empty() ? approxAtStart_ : QString::fromStdString(FormatFixed(points.back().MSE, 8)));
}

namespace {

// The map is still one of the project's (a command may have freed it while
// a call of its run was on its way).
bool InProject(const TMap* map) {
  if (Project == nullptr) return false;
  for (const auto& s : Project->Scripts)
    for (const auto& d : s->DataSets)
      for (const auto& m : d->Maps)
        if (m.get() == map) return true;
  return false;
}

}  // namespace

void TfrmMainWnd::ShowFitPoints(TMap* map, TFitFeed& feed) {
  const std::vector<TFitPoint> points = feed.Take();
  if (!InProject(map)) return;
  RunCommand([&] { AddFitPoints(*map, points); });
}

void TfrmMainWnd::MapStepProgress(TMap* map, bool whole) {
  // The worker waits between two passes: the nodes, the energies and the
  // records' assignment of its last pass belong together, so the records'
  // projections take their nearest nodes from that assignment, and what the
  // view commands asked for since the last redraw is built with them.
  UpdateHandedOverScene(*map, whole);
  if (map->VisMap) map->VisMap->Render();
}

void TfrmMainWnd::MapThreadDone(TMap* map, const std::string& failure, TFitFeed& feed) {
  // The map may have been freed by a command that waited for this end:
  // only a map still in the project is touched.
  const std::vector<TFitPoint> points = feed.Take();
  if (InProject(map)) {
    map->OnProgress = nullptr;
    RunCommand([&] {
      AddFitPoints(*map, points);
      // The last state is always drawn.
      map->Update();
      if (map->VisMap) map->VisMap->Render();
    });
  }
  GetCurrentObjects();
  ui_->sbnStart->setEnabled(CurMap == nullptr || CurMap->Stop != 0);
  if (!failure.empty()) IgnoreException(QString::fromStdString(failure));
}

// ---- elasticities ----

void TfrmMainWnd::sChanged(QSlider* bar) {
  Ui::frmMainWnd& f = *ui_;
  (bar == f.sl ? f.eLambda : f.eMu)->SetValue(ElasticityValue(bar->value()));
}

void TfrmMainWnd::eLambdaChange() {
  GetCurrentObjects();
  Ui::frmMainWnd& f = *ui_;
  const double v = f.eLambda->Value();
  if (CurMap != nullptr) SetFitLambda(*CurMap, v);  // a running fit takes it at its next redraw
  f.eLambda->SetIncrement(v - 0.1 < 0.0001 ? 0.01 : 0.1);
  if (v > 0) f.sl->setValue(ElasticityPosition(v));
}

void TfrmMainWnd::eMuChange() {
  GetCurrentObjects();
  Ui::frmMainWnd& f = *ui_;
  const double v = f.eMu->Value();
  if (CurMap != nullptr) SetFitMu(*CurMap, v);
  f.eMu->SetIncrement(v / 50);
  if (v > 0) f.sm->setValue(ElasticityPosition(v));
}

void TfrmMainWnd::SetElasticities(double value, int position) {
  Ui::frmMainWnd& f = *ui_;
  f.sl->setValue(position);
  f.sm->setValue(position);
  f.eLambda->SetValue(value);
  f.eMu->SetValue(value);
}

void TfrmMainWnd::sbSupRigidClick() { SetElasticities(5, -62); }
void TfrmMainWnd::sbRigidClick() { SetElasticities(1, -46); }
void TfrmMainWnd::sbElasticClick() { SetElasticities(0.1, -23); }
void TfrmMainWnd::sbSupElasticClick() { SetElasticities(0.01, 0); }

}  // namespace tessavo
