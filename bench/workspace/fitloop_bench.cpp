// What the window adds to a fit: the same 25 x 25 map on 10^5 records x 20
// fields runs the same iterations from the same start, once by the worker
// alone (no progress handler) and once as the user starts it from the map
// panel (progress, error curves, scene update and repaint of the map window).
// Counters: milliseconds per iteration, the frames the map window painted and
// the main thread's CPU milliseconds over the run (near zero when it waits).
// Runs under an X server with OpenGL (xvfb-run).
//
// With TESSAVO_FRAME_DIR set, the program then writes the map window's
// frames at the fit's start and at its end under a few cameras to that
// folder (frame-<state>-<camera>.png), so that the pictures of two builds
// can be compared pixel for pixel.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSlider>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <memory>

#include "../../tests/core/elasticfixture.h"
#include "../../tests/core/tablefixture.h"
#include "../../tests/workspace/confirmingprompt.h"
#include "controls/espinedit.h"
#include "core/maps/calcthread.h"
#include "core/maps/elastic.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"
#include "workspace/frmMainWnd.h"
#include "workspace/mapview.h"
#include "workspace/qtdispatcher.h"

using namespace tessavo;

namespace {

constexpr int kRecords = 100000, kFields = 20, kSide = 25, kIterations = 30;

// Counts the paints of a widget.
struct PaintCounter : QObject {
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

// The main window with one data set and a map initialised from the panel.
struct Workbench {
  testing::ConfirmingPrompt prompt;
  std::unique_ptr<TfrmMainWnd> w;
  TMap* map = nullptr;
  TArray2D start;

  Workbench() {
    SetComponentPrompt(&prompt);
    w = std::make_unique<TfrmMainWnd>();
    w->resize(1280, 960);
    w->show();
    w->Add(0);
    TScript& s = Project->AddScript("S");
    const TArray2D values = testing::CloudData(kRecords, kFields, 5);
    TArray1S names;
    for (int f = 0; f < kFields; ++f) names.push_back("f" + std::to_string(f));
    s.AddTable(MakeTable(names, TArray2S(values.size(), TArray1S(kFields, "0"))));
    s.CurrentTable = 0;
    TData& d = s.AddData("D");
    d.Table = s.Tables[0].get();
    d.Dimension = kFields;
    d.RecordCount = kRecords;
    d.Values = values;
    d.FieldNames = names;
    for (int r = 0; r < kRecords; ++r) d.RecordRows.push_back(r);
    d.LogFlags = d.HypTanFlags = d.UnitIntFlags = d.SigFlags = TArray1B(kFields, 0);
    d.NormStatLow.assign(4, TArray1D(kFields, 0.0));
    d.NormStatHigh.assign(4, TArray1D(kFields, 0.0));
    d.AddMap("M");
    Project->CurrentScript = 0;
    s.CurrentData = 0;
    d.CurrentMap = 0;
    w->BuildObjectTree();
    w->TDMClick(4, 0);
    w->TDMClick(4, 0);
    GetCurrentObjects();
    map = CurMap;
    w->findChild<QComboBox*>("cbGridType")->setCurrentIndex(0);
    w->findChild<TESpinEdit*>("seRNumNode")->SetValue(kSide);
    w->findChild<TESpinEdit*>("seCNumNode")->SetValue(kSide);
    w->findChild<TESpinEdit*>("seDNumNode")->SetValue(1);
    w->findChild<QPushButton*>("sbmInit")->click();
    if (map == nullptr || !map->Grid) qFatal("the map was not initialised");
    start = map->Grid->Nodes;
    for (int k = 0; k < 20; ++k) QApplication::processEvents();
  }
  ~Workbench() {
    w.reset();
    SetComponentPrompt(nullptr);
  }

  // Puts the map back at its start with at most kIterations to go (the
  // map's own tolerance may end both runs alike a little earlier).
  void Reset() {
    map->Grid->Nodes = start;
    map->MaxNumIter = kIterations;
    map->ProjectionsValid = 0;
  }

  // Sleeps in the event loop until the run has ended. (processEvents with a
  // time limit returns at once when nothing is pending, so looping on it
  // would keep this thread busy and take a core from the fit.) The end of a
  // run arrives as a queued call, which wakes the wait; the timer only
  // guards against an end that came without an event.
  static void WaitForEnd(const TMap& m) {
    QTimer guard;
    guard.start(50);
    while (IsBeingFitted(m) || m.Stop == 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
};

std::unique_ptr<Workbench> gBench;  // made by the first bench, freed before the application

Workbench& Bench() {
  if (!gBench) gBench = std::make_unique<Workbench>();
  return *gBench;
}

using Clock = std::chrono::steady_clock;

// CPU milliseconds of the calling (main) thread so far: what the window's
// side of a run costs, waiting included.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// CPU milliseconds of the whole process so far (the drawing threads of a
// software OpenGL included).
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void BM_WorkerAlone(benchmark::State& state) {
  Workbench& b = Bench();
  TMap& m = *b.map;
  for (auto _ : state) {
    b.Reset();
    m.Iteration = 0;
    m.PrevEnergy = 1e100;
    m.OnProgress = nullptr;
    // The elasticities that Start takes from the panel.
    m.Lambda = b.w->findChild<TESpinEdit*>("eLambda")->Value();
    m.Mu = b.w->findChild<TESpinEdit*>("eMu")->Value();
    m.Method = 0;
    m.Stop = 0;
    const auto t0 = Clock::now();
    const double cpu0 = ThreadCpuMs(), all0 = ProcessCpuMs();
    TCalcMapThread::Start(m, GuiDispatcher(), {});
    Workbench::WaitForEnd(m);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    state.counters["main_cpu_ms"] = ThreadCpuMs() - cpu0;
    state.counters["process_cpu_ms"] = ProcessCpuMs() - all0;
    state.counters["ms_per_iteration"] =
        std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / std::max(1, m.Iteration);
    state.counters["iterations"] = m.Iteration;
  }
}

void BM_FromThePanel(benchmark::State& state) {
  Workbench& b = Bench();
  TMap& m = *b.map;
  PaintCounter paints;
  TMapView* view = b.w->findChild<TMapView*>();
  if (view == nullptr) qFatal("no map view");
  view->installEventFilter(&paints);
  auto* startButton = b.w->findChild<QPushButton*>("sbnStart");
  for (auto _ : state) {
    b.Reset();
    paints.Paints = 0;
    const auto t0 = Clock::now();
    const double cpu0 = ThreadCpuMs(), all0 = ProcessCpuMs();
    startButton->click();
    Workbench::WaitForEnd(m);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    state.counters["main_cpu_ms"] = ThreadCpuMs() - cpu0;
    state.counters["process_cpu_ms"] = ProcessCpuMs() - all0;
    state.counters["ms_per_iteration"] =
        std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / std::max(1, m.Iteration);
    state.counters["frames"] = paints.Paints;
    state.counters["iterations"] = m.Iteration;
  }
  view->removeEventFilter(&paints);
}

// One frame as the progress handler makes it after an iteration: the scene
// updated with fresh projections, then the map window painted.
void BM_OneFrame(benchmark::State& state) {
  Workbench& b = Bench();
  TMap& m = *b.map;
  PaintCounter paints;
  TMapView* view = b.w->findChild<TMapView*>();
  view->installEventFilter(&paints);
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    m.ProjectionsValid = 0;
    const int before = paints.Paints;
    m.Update();
    m.VisMap->Render();
    while (paints.Paints == before) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpu0) / std::max<double>(1, state.iterations());
  view->removeEventFilter(&paints);
}

// A whole scene update with fresh projections (what the worker waits for
// at the first redraw of a run), without (arg 0) or with (arg 1) the
// records' assignment of the fit's last pass lent to the projection.
void BM_SceneUpdate(benchmark::State& state) {
  Workbench& b = Bench();
  TMap& m = *b.map;
  TElasticWork work;
  CalcEnergy(m, &work);
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    m.ProjectionsValid = 0;
    m.LentAssignment = state.range(0) != 0 ? &work : nullptr;
    m.Update();
    m.LentAssignment = nullptr;
  }
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpu0) / std::max<double>(1, state.iterations());
}

// The map window painted again with nothing changed.
void BM_Repaint(benchmark::State& state) {
  Workbench& b = Bench();
  PaintCounter paints;
  TMapView* view = b.w->findChild<TMapView*>();
  view->installEventFilter(&paints);
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    const int before = paints.Paints;
    view->update();
    while (paints.Paints == before) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpu0) / std::max<double>(1, state.iterations());
  view->removeEventFilter(&paints);
}

BENCHMARK(BM_SceneUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OneFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WorkerAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FromThePanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WorkerAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FromThePanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Writes the frames described at the top of this file into dir.
void SaveFrames(const QString& dir) {
  Workbench& b = Bench();
  TMap& m = *b.map;
  TMapView* view = b.w->findChild<TMapView*>();
  auto* hor = b.w->findChild<QSlider*>("tbHor");
  auto* vert = b.w->findChild<QSlider*>("tbVert");
  auto* zoom = b.w->findChild<QSlider*>("tbZoom");
  if (view == nullptr || hor == nullptr || vert == nullptr || zoom == nullptr) qFatal("no map window");
  struct Camera {
    const char* name;
    int hor, vert, zoom;
  };
  static const Camera kCameras[] = {{"front", 0, 0, 204}, {"turned", 35, -60, 204}, {"close", -20, 30, 470}};
  for (int state = 0; state < 2; ++state) {
    b.Reset();
    if (state == 1) {
      b.w->findChild<QPushButton*>("sbnStart")->click();
      Workbench::WaitForEnd(m);
    }
    for (const Camera& c : kCameras) {
      hor->setValue(c.hor);
      vert->setValue(c.vert);
      zoom->setValue(c.zoom);
      m.ProjectionsValid = 0;
      m.Update();
      m.VisMap->Render();
      for (int k = 0; k < 20; ++k) QApplication::processEvents();
      const QString file = QDir(dir).filePath(QString("frame-%1-%2.png").arg(state == 0 ? "start" : "end", c.name));
      // Drawn once afresh and once more with the opening kept: the same.
      const QImage frame = view->grabFramebuffer();
      if (view->grabFramebuffer() != frame) qFatal("the frame drawn again differs (%s)", qPrintable(file));
      if (!frame.save(file)) qFatal("cannot write %s", qPrintable(file));
    }
  }
  hor->setValue(0);
  vert->setValue(0);
  zoom->setValue(204);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (const QString dir = qEnvironmentVariable("TESSAVO_FRAME_DIR"); !dir.isEmpty()) SaveFrames(dir);
  gBench.reset();
  return 0;
}
