/*
 * Carries out a map-creation preset on a data set as a chain of stages in the main thread.
 * RunAlgorithm checks the preset, takes or adds a map, initialises it and starts the first epoch's
 * fit. The end of each fit calls the next stage by member pointer: NextEpoch runs the remaining
 * epochs, then the grid steps, then hands over to GrowthStep. Every stage first asks RunGoesOn,
 * and every way out goes through EndRun, which raises OnFinish and clears the run state (RunMap,
 * RunData, Epoch, the dispatcher and the stop request) that the stages share.
 */
#include "core/maps/automap.h"

#include <exception>
#include <string>
#include <typeinfo>

#include "core/comtypes.h"
#include "core/maps/calcthread.h"
#include "core/maps/elastic.h"
#include "core/grids/grids.h"
#include "core/maps/growth.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"

namespace tessavo {

namespace {

// Gives the grid type's name for refusal texts; any type not listed is called "Custom".
const char* GridTypeWord(TGridType type) {
  switch (type) {
    case gtRectangular: return "Rectangular";
    case gtSpherical: return "Spherical";
    case gtHexagonal: return "Hexagonal";
    case gtTorus: return "Toroidal";
    case gtCircle: return "Circle";
    default: return "Custom";
  }
}

// One grid step of the schedule on the map's grid.
void GridStep(TMap& map, bool interpolation) {
  // The exact-type test sends only TCircleGrid itself down the circle branch; every other grid,
  // derived classes included, takes the net routines.
  TRectangularGrid& g = *map.Grid;
  if (typeid(g) == typeid(TCircleGrid)) {
    if (interpolation) throw TessavoError("Circle maps cannot be interpolated.");
    ExtrapolateCircleGrid(g);
  } else if (interpolation) {
    InterpolateNetGrid(1, 1, 1, 1, g);
  } else {
    ExtrapolateNetGrid(1, 1, 1, 1, g);
  }
  // The step changes the grid's size, so the map's own column and row counts are taken from the
  // grid again, and the projections onto the old grid no longer hold.
  map.NumCol = g.NumCol;
  map.NumRow = g.NumRow;
  map.ProjectionsValid = 0;
}

// An unset event is skipped, so a script without handlers still runs the whole schedule.
void Raise(const TScript::TScriptEvent& event, TScript& script) {
  if (event) event(script);
}

// Turns any caught exception into the text kept in RunFailure; an exception with an empty what()
// or one not derived from std::exception gets the general text, so a failed run never ends with an
// empty reason.
std::string FailureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what()[0] != 0 ? e.what() : "The automatic map creation failed.";
  } catch (...) {
    return "The automatic map creation failed.";
  }
}

}  // namespace

// For example, a two-dimensional rectangular grid of 1 row and 5 columns with interpolation false
// gives "A map must have at least 2 x 2 nodes to be extrapolated.", while 2 x 2 gives the empty
// text.
std::string GridStepRefusal(TGridType type, int rows, int cols, int gridDimension, bool interpolation) {
  const char* step = interpolation ? "interpolated" : "extrapolated";
  switch (type) {
    case gtRectangular:
    case gtHexagonal:
      if (gridDimension != 2) return std::string("Only two-dimensional maps can be ") + step + ".";
      if (rows < 2 || cols < 2) return std::string("A map must have at least 2 x 2 nodes to be ") + step + ".";
      return {};
    case gtCircle:
      if (interpolation) return "Circle maps cannot be interpolated.";
      if (rows < 2 || cols < 2) return "A circle map needs at least 2 rings of 2 nodes to gain a ring.";
      return {};
    default:
      return std::string(GridTypeWord(type)) + " maps cannot be " + step + ".";
  }
}

// All checks run before any map is touched, so a refused preset leaves the data set exactly as it
// was.
void CheckPresetRunnable(const TMapCreationAlg& p) {
  if (p.NumKl.size() != p.NumKm.size())
    throw TessavoError("The preset has " + std::to_string(p.NumKl.size()) + " lambda values but " +
                       std::to_string(p.NumKm.size()) + " mu values: every epoch needs both.");
  for (std::size_t k = 0; k < p.NumKl.size(); ++k)
    if (p.NumKl[k] == 0 && p.NumKm[k] == 0)
      throw TessavoError("Epoch " + std::to_string(k) + " has l = 0 and m = 0: set its coefficients or delete it.");
  // Only whether CreateGrid yields a grid for this type is used here.
  if (!CreateGrid(p.GridType))
    throw TessavoError("Maps of grid type " + std::to_string(static_cast<int>(p.GridType)) + " cannot be made.");
  if (p.NumCol < 1 || p.NumRow < 1 || p.NumDep < 1)
    throw TessavoError("The map's grid needs at least 1 node in every direction.");
  // The dimension comes from the grid type and the column and depth counts, so that, for example,
  // one-dimensional or three-dimensional sizes are refused for grid steps.
  const int dimension = GridDimensionFor(p.GridType, p.NumCol, p.NumDep);
  if (p.ExtrNum > 0)
    if (std::string why = GridStepRefusal(p.GridType, p.NumRow, p.NumCol, dimension, false); !why.empty())
      throw TessavoError(why + " Set the extrapolation steps to 0.");
  if (p.InterNum > 0)
    if (std::string why = GridStepRefusal(p.GridType, p.NumRow, p.NumCol, dimension, true); !why.empty())
      throw TessavoError(why + " Set the interpolation steps to 0.");
}

TMap* TScript::RunAlgorithm(TData& Data, const TMapCreationAlg& Preset, bool& NewMap,
                            TMainThreadDispatcher& Dispatcher) {
  // NewMap stays false on every throw and on a nullptr return.
  NewMap = false;
  if (IsRunning()) throw TessavoError("A map is being created already; stop it first.");
  CheckPresetRunnable(Preset);
  // A map is added when the data set has none or asks for a new one each time; otherwise the
  // current map is reused, and it must exist and be idle.
  const bool makeNew = Data.MapCount() == 0 || Data.AutoNewMap != 0;
  if (!makeNew) {
    const int k = Data.CurrentMap;
    if (k < 0 || k >= Data.MapCount()) throw TessavoError("The data set has no current map.");
    const TMap& current = *Data.Maps[static_cast<std::size_t>(k)];
    // A Stop of 0 means the map is still taking part in a run, even between fits.
    if (IsBeingFitted(current) || current.Stop == 0)
      throw TessavoError("The map is being fitted; stop it before creating a map on it.");
  }
  if (Data.Dimension < 1 || Data.RecordCount < 1)
    throw TessavoError("The data set has no records to place a map in.");

  const int previousCurrent = Data.CurrentMap;
  if (makeNew) {
    const int scriptIndex = Project != nullptr ? Project->CurrentScript : 0;
    // For example, project script 1, data set 0 and two existing maps give the name "Map103".
    Data.AddMap("Map" + std::to_string(scriptIndex) + std::to_string(CurrentData) +
                std::to_string(Data.MapCount() + 1));
  }
  TMap& map = *Data.Maps[static_cast<std::size_t>(Data.CurrentMap)];
  // Whatever fails before the first worker runs leaves the data set as it
  // was: a reused map gets its settings back (Init leaves the rest alone).
  struct TSettings {
    TMapInit Initialization;
    TGridType GridType;
    double Epsilon, Size, Eps;
    std::uint8_t Noise;
    std::int32_t NumCol, NumRow, NumDep;
  };
  // The settings are saved before the preset overwrites them, so rollBack can restore a reused map
  // if Init is never reached or fails.
  const TSettings kept{map.Initialization, map.GridType, map.Epsilon, map.Size, map.Eps,
                       map.Noise,          map.NumCol,   map.NumRow,  map.NumDep};
  bool initialised = false;
  // Undoes a failed start: it clears the run state and leaves the map stopped. It removes the last
  // map when one was added, or restores the settings of a reused map that was not yet initialised;
  // after Init the nodes have changed, so nothing is restored.
  auto rollBack = [&] {
    RunMap = nullptr;
    RunData = nullptr;
    RunMapIndex = -1;
    Epoch = 0;
    runDispatcher_ = nullptr;
    map.OnProgress = nullptr;
    map.Stop = 1;
    if (makeNew) {
      Data.DeleteMap(Data.MapCount() - 1);
      Data.CurrentMap = previousCurrent;
    } else if (!initialised) {
      map.Initialization = kept.Initialization;
      map.GridType = kept.GridType;
      map.Epsilon = kept.Epsilon;
      map.Size = kept.Size;
      map.Eps = kept.Eps;
      map.Noise = kept.Noise;
      map.NumCol = kept.NumCol;
      map.NumRow = kept.NumRow;
      map.NumDep = kept.NumDep;
    }
  };
  try {
    RunPreset = Preset;
    RunTable = Data.Table;
    RunStopped = false;
    RunFailure.clear();
    stopRequested_ = false;
    map.Initialization = Preset.Init;
    map.GridType = Preset.GridType;
    map.Epsilon = Preset.Epsilon;
    map.Noise = Preset.Noise ? 1 : 0;
    map.Size = Preset.Size;
    map.NumCol = Preset.NumCol;
    map.NumRow = Preset.NumRow;
    map.NumDep = Preset.NumDep;
    // A failed Init ends the call quietly with nullptr, without an exception.
    if (!map.Init(Preset.NumComps)) {
      rollBack();
      return nullptr;
    }
    initialised = true;
    CalcEnergy(map);
    InitialEnergy = map.Energy;
    // The tolerance is relative. For example, an initial energy of 50 and a preset Eps of 0.001
    // make the map's Eps 0.05.
    map.Eps = InitialEnergy * Preset.Eps;
    // The iterations of the whole schedule are counted from here.
    map.Iteration = 0;
    map.PartitionTime = map.SolveTime = 0;
    map.GrowthCount = 0;
    map.ProjectionsValid = 0;
    // RunMap must be set before OnEpoch is raised, so a handler's StopRun is not ignored.
    RunMap = &map;
    RunData = &Data;
    RunMapIndex = Data.CurrentMap;
    runDispatcher_ = &Dispatcher;
    Epoch = 0;
    if (Preset.NumKl.empty()) {
      map.Lambda = 0;
      map.Mu = 0;
    } else {
      map.Lambda = Preset.NumKl[0];
      map.Mu = Preset.NumKm[0];
      Raise(OnEpoch, *this);
      // After a successful start the call returns at once; the next stages run from the worker's
      // end-of-run handler.
      if (!stopRequested_) {
        StartFit(&TScript::NextEpoch);
        NewMap = makeNew;
        return &map;
      }
    }
  } catch (...) {
    // Any failure before the first worker runs, such as an OnEpoch handler that throws or a worker
    // that cannot start, undoes the run and reaches the caller.
    rollBack();
    throw;
  }
  NewMap = makeNew;
  // Nothing to fit (or stopped at once): the grid steps and the end follow now.
  NextEpoch({});
  return &map;
}

// The map's progress handler is installed and Stop is cleared before the worker starts. The worker
// keeps that handler and calls it through the dispatcher, and its end calls next with the failure
// text. On any failure to start, the map is left stopped and without a handler.
void TScript::StartFit(void (TScript::*next)(const std::string&)) {
  TMap& map = *RunMap;
  map.OnProgress = [this] { ScriptProgress(); };
  map.Stop = 0;
  bool started = false;
  try {
    started = TCalcMapThread::Start(map, *runDispatcher_, [this, next](const std::string& failure) {
      (this->*next)(failure);
    });
  } catch (...) {
    map.Stop = 1;
    map.OnProgress = nullptr;
    throw;
  }
  if (!started) {
    map.Stop = 1;
    map.OnProgress = nullptr;
    throw TessavoError("The map is being fitted by another run.");
  }
}

// Runs in the main thread, either from the worker's blocking hand-over or directly after a grid
// step, where the map has no FitWork and CalcEnergy searches the records itself.
void TScript::ScriptProgress() {
  // The worker's assignment of the records to the new nodes is kept for its
  // own energy pass, so the records are searched once per iteration.
  CalcEnergy(*RunMap, RunMap->FitWork);
  {
    // The worker waits: a scene asked for meanwhile is built and drawn.
    const TFitHandOver handOver(*RunMap);
    if (UpdateAskedScene(*RunMap) && RunMap->VisMap) RunMap->VisMap->Render();
  }
  Raise(OnIteration, *this);
}

// A null RunMap means EndRun has already ended the run, so the late stage does nothing.
bool TScript::RunGoesOn(const std::string& failure) {
  if (RunMap == nullptr) return false;
  RunMap->OnProgress = nullptr;
  // A failed or stopped schedule ends with the fit that has just ended; a
  // stopped growth adds no node after it.
  if (!failure.empty() || stopRequested_) {
    EndRun(failure);
    return false;
  }
  return true;
}

void TScript::NextEpoch(const std::string& failure) {
  if (!RunGoesOn(failure)) return;
  TMap& map = *RunMap;
  try {
    const int epochs = static_cast<int>(RunPreset.NumKl.size());
    // For example, with three epochs the first was started by RunAlgorithm, and the calls after
    // fits 0 and 1 start epochs 1 and 2. Epoch 2 then moves on to the grid steps.
    if (Epoch < epochs - 1) {
      ++Epoch;
      Raise(OnEpoch, *this);
      if (stopRequested_) {
        EndRun({});
        return;
      }
      map.Lambda = RunPreset.NumKl[static_cast<std::size_t>(Epoch)];
      map.Mu = RunPreset.NumKm[static_cast<std::size_t>(Epoch)];
      StartFit(&TScript::NextEpoch);
      return;
    }
    // All extrapolation steps come before all interpolation steps. Each step raises its event
    // first, so a stop asked for there prevents the step.
    for (const bool interpolation : {false, true}) {
      const int steps = interpolation ? RunPreset.InterNum : RunPreset.ExtrNum;
      for (int k = 0; k < steps; ++k) {
        Raise(interpolation ? OnInterpolation : OnExtrapolation, *this);
        if (stopRequested_) {
          EndRun({});
          return;
        }
        GridStep(map, interpolation);
        ScriptProgress();
      }
    }
    // Without adaptation the schedule ends after the grid steps; any other adaptation type
    // continues with the growth runs.
    if (RunPreset.AdaptType == atNone) {
      EndRun({});
      return;
    }
    map.GrowthCount = 0;
  } catch (...) {
    EndRun(FailureText(std::current_exception()));
    return;
  }
  // The first growth stage runs directly with no failure; later ones are started by each growth
  // fit's end.
  GrowthStep({});
}

void TScript::GrowthStep(const std::string& failure) {
  if (!RunGoesOn(failure)) return;
  TMap& map = *RunMap;
  try {
    // Only linear fractal growth adds a node before each run; other adaptation types go straight
    // to ContinueGrowth.
    if (RunPreset.AdaptType == atLinearFractalGrowth) FractalGrowthStep(map);
    if (!ContinueGrowth(map, RunPreset)) {
      EndRun({});
      return;
    }
    StartFit(&TScript::GrowthStep);
    // The counter is raised only after the fit has started, so a failed start does not count a
    // growth run.
    ++map.GrowthCount;
  } catch (...) {
    EndRun(FailureText(std::current_exception()));
  }
}

// The run state is cleared only after OnFinish, so the handler still sees RunMap, RunData,
// RunStopped and RunFailure. A throwing handler sets the failure text only when there was none
// yet.
void TScript::EndRun(const std::string& failure) {
  TMap* map = RunMap;
  if (map != nullptr) {
    map->Stop = 1;
    map->OnProgress = nullptr;
  }
  RunStopped = stopRequested_;
  RunFailure = failure;
  try {
    Raise(OnFinish, *this);
  } catch (...) {
    if (RunFailure.empty()) RunFailure = FailureText(std::current_exception());
  }
  RunMapIndex = -1;
  RunMap = nullptr;
  RunData = nullptr;
  Epoch = 0;
  runDispatcher_ = nullptr;
  // The stop request is cleared last, after RunStopped has kept it, so the next RunAlgorithm
  // starts unstopped.
  stopRequested_ = false;
}

// Has no effect when no run is going. Otherwise the worker sees Stop after its current iteration,
// and the stage that follows sees the request and calls EndRun.
void TScript::StopRun() {
  if (RunMap == nullptr) return;
  stopRequested_ = true;
  RunMap->Stop = 1;
}

}  // namespace tessavo
