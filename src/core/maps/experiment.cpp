/*
 * Runs a series of elastic-map fits from fresh starts and logs the different minima they reach.
 * Start checks the map and resets the log. StartRun re-initialises the map and hands it to
 * TCalcMapThread, whose end-of-run callback RunFinished scores the result with CalcEnergy, adds it
 * to the log and then either starts the next run or calls End. The steps share state through map_,
 * counter_, runs_ and stopping_; map_ also serves as the running flag.
 */
#include "core/maps/experiment.h"

#include <algorithm>
#include <cmath>

#include "core/numtext.h"
#include "core/maps/calcthread.h"
#include "core/maps/elastic.h"
#include "core/grids/grids.h"
#include "core/model/map.h"
#include "core/numerics/vectors.h"

namespace tessavo {

double MeanEdgeLength(const TNetGrid& grid) {
  double sum = 0.0;
  std::size_t count = 0;
  const std::size_t n = grid.Nodes.size();
  for (const TArray1I& e : grid.Edges) {
    // Edges with fewer than two indices or with an index outside the node list are skipped and do
    // not count towards the mean.
    if (e.size() < 2 || e[0] < 0 || e[1] < 0 || static_cast<std::size_t>(e[0]) >= n ||
        static_cast<std::size_t>(e[1]) >= n)
      continue;
    sum += std::sqrt(SqrDistance(grid.Nodes[static_cast<std::size_t>(e[0])], grid.Nodes[static_cast<std::size_t>(e[1])]));
    ++count;
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

void TMinimaLog::Clear() {
  minima_.clear();
  entries_.clear();
}

std::optional<TMinimumEntry> TMinimaLog::Add(const TNetGrid& grid, double energy) {
  // The distance to the nearest stored minimum is the sum of squared node distances over the nodes
  // both grids have; it stays 1e100 while nothing is stored.
  double best = 1e100;
  for (const TArray2D& stored : minima_) {
    double d = 0.0;
    const std::size_t n = std::min(stored.size(), grid.Nodes.size());
    for (std::size_t i = 0; i < n; ++i) d += SqrDistance(grid.Nodes[i], stored[i]);
    if (d < best) best = d;
  }
  const std::string text = FormatFixed(energy, 4, 10);
  for (const TMinimumEntry& e : entries_)
    if (e.Energy == text) return std::nullopt;
  TMinimumEntry entry{text, FormatGeneral(best), FormatGeneral(MeanEdgeLength(grid))};
  // The copied nodes are what later Add calls measure their distance against.
  minima_.push_back(grid.Nodes);
  entries_.push_back(entry);
  return entry;
}

int TExperiment::RunsFor(double starts) {
  // The negated test also sends NaN to a single run; otherwise the count is rounded up and capped
  // at a million, e.g. 2.3 gives 3.
  if (!(starts > 1.0)) return 1;
  return static_cast<int>(std::min(std::ceil(starts), 1e6));
}

void TExperiment::Start(TMap& map, TMainThreadDispatcher& dispatcher, const TExperimentSettings& settings,
                        TExperimentEvents* events) {
  if (Running()) throw TessavoError("A series of runs is in progress.");
  if (!map.Grid || map.Data == nullptr) throw TessavoError("The map has no grid to fit: initialise it first.");
  // Every run initialises the map afresh from its own grid size, which a map
  // read from a file does not keep (its file holds the nodes only).
  if (map.NumRow < 1 || map.NumCol < 1) throw TessavoError(kExperimentNeedsInit);
  // A Stop of 0 is also taken as a fit under way.
  if (IsBeingFitted(map) || map.Stop.load() == 0)
    throw TessavoError("The map is being fitted; stop it before starting the experiment.");
  map.Eps = settings.Eps;
  settings_ = settings;
  log_.Clear();
  counter_ = 0;
  runs_ = RunsFor(settings.Starts);
  stopping_ = false;
  map_ = &map;
  dispatcher_ = &dispatcher;
  events_ = events;
  StartRun();
}

void TExperiment::Stop() {
  if (!Running()) return;
  stopping_ = true;
  // The worker sees Stop and ends after its pass; stopping_ makes RunFinished end the series
  // instead of counting that run.
  map_->Stop = 1;
}

void TExperiment::StartRun() {
  TMap& m = *map_;
  try {
    if (!m.Init(1)) throw TessavoError("The map could not be initialised.");
    if (settings_.ShowStart) {
      m.UpdateNet();
      if (m.VisMap) m.VisMap->Render();
    }
    m.Iteration = 0;
    m.PartitionTime = m.SolveTime = 0;
    m.Method = 0;
    // A huge previous energy keeps the first energy comparison of the run from looking converged.
    m.PrevEnergy = 1e100;
    m.Lambda = settings_.Lambda;
    m.Mu = settings_.Mu;
    m.ProjectionsValid = 0;
    m.Stop = 0;
    // RunFinished is called back when the fit ends; when the worker refuses the map, Stop goes
    // back to 1 so the map is not seen as being fitted.
    if (!TCalcMapThread::Start(m, *dispatcher_, [this](const std::string& failure) { RunFinished(failure); })) {
      m.Stop = 1;
      End(false, "The map is being fitted by another command.");
    }
  } catch (const std::exception& e) {
    m.Stop = 1;
    End(false, e.what());
  }
}

void TExperiment::RunFinished(const std::string& failure) {
  // After End, a late callback finds map_ null and is ignored.
  if (!Running()) return;
  TMap& m = *map_;
  if (!failure.empty()) {
    End(false, failure);
    return;
  }
  if (stopping_) {
    End(true, "");
    return;
  }
  try {
    CalcEnergy(m);
    ++counter_;
    if (events_ != nullptr) events_->RunCounted(counter_);
    if (const std::optional<TMinimumEntry> entry = log_.Add(*m.Grid, m.Energy)) {
      if (settings_.OnScreen) {
        m.UpdateNet();
        if (m.VisMap) m.VisMap->Render();
      }
      if (events_ != nullptr) events_->MinimumFound(*entry);
    }
  } catch (const std::exception& e) {
    End(false, e.what());
    return;
  }
  // A handler may have stopped the series meanwhile.
  if (stopping_ || counter_ >= runs_) {
    End(stopping_, "");
    return;
  }
  StartRun();
}

void TExperiment::End(bool stopped, const std::string& failure) {
  TMap* m = map_;
  // map_ is cleared first, so Running is already false inside SeriesEnded and for any callback
  // that arrives later.
  map_ = nullptr;
  stopping_ = false;
  // The map shows the result of its last run.
  if (m != nullptr && m->Grid) {
    // A failure of the final update or redraw is swallowed so the series still reports its end.
    try {
      m->Update();
      if (m->VisMap) m->VisMap->Render();
    } catch (...) {
    }
  }
  if (events_ != nullptr) events_->SeriesEnded(log_.Count(), stopped, failure);
}

}  // namespace tessavo
