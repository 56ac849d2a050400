// The one way a command lets go of the maps it is about to change, free or
// replace: it asks their fitting workers to stop and waits until every one
// has finished its running iteration and its end-of-run handler has begun,
// while the main thread's events go on (the workers hand their progress and
// their end to the main thread, so blocking it would never end the wait).
// User input is held back during the wait, so no other command can start.
// An automatic map creation building one of the maps is stopped as a whole
// (no further epoch, grid step or growth); its end is raised during the wait.
//
// Must not be called from a map's progress handler: the worker waits for
// that handler to return and could never end.
#pragma once

#include <functional>
#include <vector>

namespace tessavo {

class TMap;
class TData;
class TProject;

// Each returns at once when no worker fits the maps named. Null pointers
// are allowed and stop nothing.
void StopAndWait(TMap* map);
void StopAndWait(TData* data);        // every map of the data set
void StopAndWait(TProject* project);  // every map of every data set
void StopAndWait(const std::vector<TMap*>& maps);

// A window that chains fits of one map through their end-of-run handlers
// (the experiment window) names the map and how to end the chain while it
// runs; StopAndWait of that map ends the chain first, so no later fit starts
// during the wait. An empty stop (or ClearFitChain) takes the entry away.
void SetFitChain(TMap* map, std::function<void()> stopChain);
void ClearFitChain(TMap* map);

}  // namespace tessavo
