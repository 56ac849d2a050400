// Automatic map creation: a script carries out the whole schedule of a
// map-creation preset on one of its data sets.
//
// TScript::RunAlgorithm(Data, Preset, NewMap, Dispatcher) checks the preset
// (CheckPresetRunnable), takes a new map (when the data set has none or its
// AutoNewMap flag is set; named "Map" + the project's current script index +
// the script's current data set index + the data set's map count plus one)
// or the data set's current map, gives it the preset's grid, initialisation,
// noise and sizes, initialises it with the preset's NumComps components and
// sets its tolerance to the initial energy times the preset's Eps. Then it
// chains one fitting worker (calcthread.h) per epoch, each started by the
// end-of-run handler of the one before, with the preset's (lambda, mu) of
// that epoch; after the last epoch come ExtrNum extrapolation and InterNum
// interpolation steps of the grid (growth.h: one column and one row on every
// side of a rectangular or hexagonal grid; one outer ring of a circle grid,
// which is only extrapolated), and, with linear fractal growth, one node
// added before every further run until ContinueGrowth says no. The growth
// runs keep the last epoch's lambda and mu (0 and 0 without epochs). A
// preset without epochs fits nothing: its grid steps and OnFinish follow at
// once, inside RunAlgorithm.
//
// Iterations: the map's Iteration counts the iterations of the whole
// schedule. It starts at 0 in RunAlgorithm and goes on through every epoch,
// grid step run and growth run, so the map's own iteration limit
// (MaxNumIter, 10000 for a new map; the preset's MaxNumIter is not applied)
// bounds the schedule as a whole. Each iteration recomputes the energy
// before the convergence test, so a run stops once two successive
// iterations differ by less than the map's tolerance.
//
// Stopping: StopRun (and StopAndWait of the user interface) sets the map's
// Stop and marks the schedule stopped: the running fit ends after its
// current iteration and no further epoch, grid step or growth step follows;
// OnFinish does. A failure of any stage (a fit, a grid step, a handler)
// ends the schedule the same way with the reason in RunFailure; the map
// keeps the state reached.
//
// Errors: RunAlgorithm throws TessavoError, with the data set and its maps as
// they were (a map it added is removed again), for a preset that
// CheckPresetRunnable refuses, while the script runs a schedule, while the
// map to reuse is being fitted, for a data set without records and when the
// first worker cannot start.
//
// Threading: RunAlgorithm, StopRun, the stages and the events run in the main
// thread; at most one worker of a schedule runs at a time. The script, the
// data set and the dispatcher must outlive the run: whoever frees them first
// stops the run and lets the main thread's events run until the map is no
// longer fitted.
#pragma once

#include <string>

#include "core/io/presets.h"

namespace tessavo {

// Why a grid of this type, rows, columns (rings and nodes per ring for a
// circle) and grid dimension cannot take an extrapolation step (or an
// interpolation step), or an empty text when it can: rectangular and
// hexagonal grids of two dimensions and at least 2 x 2 nodes take both, a
// circle grid of at least 2 rings of 2 nodes gains a ring, other grids take
// neither.
std::string GridStepRefusal(TGridType type, int rows, int cols, int gridDimension, bool interpolation);

// Throws TessavoError saying why when the schedule of the preset cannot be
// carried out: lambda and mu lists of different lengths, an epoch whose
// lambda and mu are both 0, a grid type without grid class, grid sizes below
// 1, and extrapolation or interpolation steps for a grid those steps do not
// support (spherical, torus, one- and three-dimensional grids; interpolation
// of a circle grid) or smaller than 2 x 2.
void CheckPresetRunnable(const TMapCreationAlg& preset);

}  // namespace tessavo
