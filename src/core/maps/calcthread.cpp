#include "core/maps/calcthread.h"

#include <exception>
#include <thread>

#include "core/comtypes.h"
#include "core/maps/elastic.h"
#include "core/model/map.h"

namespace tessavo {

TCalcMapThread::TCalcMapThread(TMap& map, TMainThreadDispatcher& dispatcher, TCalcMapDone onTerminate,
                               TCalcMapPass onPass)
    : Map(map), Dispatcher(dispatcher), OnTerminate(std::move(onTerminate)), OnPass(std::move(onPass)) {}

bool TCalcMapThread::Start(TMap& map, TMainThreadDispatcher& dispatcher, TCalcMapDone onTerminate,
                           TCalcMapPass onPass) {
  CheckCanBeFitted(map);
  if (map.Fitting.exchange(true)) return false;
  auto* worker = new TCalcMapThread(map, dispatcher, std::move(onTerminate), std::move(onPass));
  try {
    std::thread(&TCalcMapThread::Execute, worker).detach();
  } catch (const std::exception& e) {
    delete worker;
    map.Fitting = false;
    throw TessavoError(std::string("The fitting thread could not be started: ") + e.what());
  }
  return true;
}

void TCalcMapThread::Execute() {
  try {
    SavedProgress = Map.OnProgress;
    Map.OnProgress = [this] { Relay(); };
    TElasticWork work;
    Map.FitWork = &work;
    do {
      ElasticIteration(Map, &work);
      CalcEnergy(Map, &work);
      Map.ProjectionsValid = 0;
      if (OnPass) OnPass();
    } while (Map.Stop == 0);
  } catch (const std::exception& e) {
    Failure = e.what();
    Map.Stop = 1;
  } catch (...) {
    Failure = "The fit failed.";
    Map.Stop = 1;
  }
  Map.FitWork = nullptr;
  Map.OnProgress = nullptr;
  try {
    Dispatcher.Post([this] { Finish(); });
  } catch (...) {
    // Nothing can reach the main thread any more: leave the map idle.
    Map.Fitting = false;
    delete this;
  }
  // Nothing of this object may be touched from here on.
}

void TCalcMapThread::Relay() {
  // Without a handler there is nothing to hand over: the worker goes on.
  if (!SavedProgress) return;
  std::exception_ptr error;
  Dispatcher.Invoke([this, &error] {
    try {
      if (SavedProgress) SavedProgress();
    } catch (...) {
      error = std::current_exception();
    }
  });
  if (error) std::rethrow_exception(error);
}

void TCalcMapThread::Finish() {
  TCalcMapDone done = std::move(OnTerminate);
  std::string failure = std::move(Failure);
  TMap& map = Map;
  delete this;
  map.Fitting = false;
  // The elasticities set and the scene asked for since the last hand-over,
  // now that nothing reads or writes them any more; the node copy of the
  // windows is not needed any more.
  TakeAskedElasticities(map);
  map.NodeCopy = TArray2D{};
  map.NodeCopyAsked = false;
  try {
    if (UpdateAskedScene(map) && map.VisMap) map.VisMap->Render();
  } catch (const std::exception& e) {
    // The run still ends: its handler says why the scene is not shown.
    if (failure.empty()) failure = e.what();
  }
  if (done) done(failure);
}

bool IsBeingFitted(const TMap& map) { return map.Fitting.load(); }

}  // namespace tessavo
