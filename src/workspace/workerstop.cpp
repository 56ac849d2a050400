/*
 * Keeps two file-static registries, the fit-chain stops by map and the data workers, and runs the
 * waits over them. The map wait ends the named maps' fit chains, stops the data set's script when
 * its RunMap is that map, and sets each map's Stop flag before waiting. The data-set and project
 * waits first stop the registered data workers and wait for them, then gather their maps and wait
 * on those. Each wait polls every 2 ms in a local event loop that holds back user input, and
 * returns at once when nothing is running.
 */
#include "workspace/workerstop.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "core/maps/calcthread.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"

namespace tessavo {

namespace {

void AddMaps(TData* data, std::vector<TMap*>& maps) {
  if (data == nullptr) return;
  for (const auto& m : data->Maps) maps.push_back(m.get());
}

// The chains of fits that windows run, by map.
std::vector<std::pair<TMap*, std::function<void()>>>& FitChains() {
  // A function-local static, created on first use.
  static std::vector<std::pair<TMap*, std::function<void()>>> chains;
  return chains;
}

bool AnyFitted(const std::vector<TMap*>& maps) {
  return std::any_of(maps.begin(), maps.end(), [](TMap* m) { return m != nullptr && IsBeingFitted(*m); });
}

std::vector<TDataWorker*>& DataWorkers() {
  static std::vector<TDataWorker*> workers;
  return workers;
}

// Stops the registered workers on the data sets Datas (all with All) and
// waits until none of them works any more.
void StopDataWorkers(const std::vector<const TData*>& datas, bool all) {
  const auto concerned = [&](const TDataWorker* w) {
    // With all set every worker counts; otherwise a worker counts when its data set pointer is
    // among datas.
    return all || std::find(datas.begin(), datas.end(), w->WorkData()) != datas.end();
  };
  const auto anyWorking = [&] {
    for (TDataWorker* w : DataWorkers())
      if (concerned(w) && w->Working()) return true;
    return false;
  };
  for (TDataWorker* w : DataWorkers())
    if (concerned(w)) w->StopWork();
  if (!anyWorking()) return;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!anyWorking()) loop.quit();
  });
  poll.start();
  // Returns when the timer's check finds no concerned worker still working.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

void SetFitChain(TMap* map, std::function<void()> stopChain) {
  ClearFitChain(map);
  // The entry is cleared first, so a map has at most one chain; a null map or an empty stop leaves
  // only the clearing.
  if (map != nullptr && stopChain) FitChains().emplace_back(map, std::move(stopChain));
}

void ClearFitChain(TMap* map) {
  auto& chains = FitChains();
  chains.erase(std::remove_if(chains.begin(), chains.end(), [map](const auto& c) { return c.first == map; }),
               chains.end());
}

void RegisterDataWorker(TDataWorker* worker) {
  // A worker already registered is not added twice; null is ignored.
  if (worker != nullptr && std::find(DataWorkers().begin(), DataWorkers().end(), worker) == DataWorkers().end())
    DataWorkers().push_back(worker);
}

void UnregisterDataWorker(TDataWorker* worker) {
  auto& w = DataWorkers();
  w.erase(std::remove(w.begin(), w.end(), worker), w.end());
}

void StopAndWait(const std::vector<TMap*>& maps) {
  for (TMap* m : maps) {
    if (m == nullptr) continue;
    // A chain of fits on the map starts no further fit (its stop may
    // take its entry away, so it is copied first).
    std::vector<std::function<void()>> stops;
    for (const auto& [map, stop] : FitChains())
      if (map == m) stops.push_back(stop);
    for (const auto& stop : stops) stop();
    // A schedule building the map ends with its running fit.
    TScript* script = m->Data != nullptr ? m->Data->Script : nullptr;
    if (script != nullptr && script->RunMap == m) script->StopRun();
    // Set on every named map, whether or not a fit is running on it.
    m->Stop = 1;
  }
  if (!AnyFitted(maps)) return;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!AnyFitted(maps)) loop.quit();
  });
  poll.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void StopAndWait(TMap* map) { StopAndWait(std::vector<TMap*>{map}); }

void StopAndWait(TData* data) {
  // Only workers reading this data set are stopped.
  if (data != nullptr) StopDataWorkers({data}, false);
  std::vector<TMap*> maps;
  AddMaps(data, maps);
  StopAndWait(maps);
}

void StopAndWait(TProject* project) {
  std::vector<TMap*> maps;
  // Every registered worker is stopped, not only those reading this project's data sets.
  if (project != nullptr) StopDataWorkers({}, true);
  if (project != nullptr)
    for (const auto& s : project->Scripts)
      for (const auto& d : s->DataSets) AddMaps(d.get(), maps);
  StopAndWait(maps);
}

}  // namespace tessavo
