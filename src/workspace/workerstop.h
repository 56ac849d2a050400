// The one way a command lets go of the maps it is about to change, free or
// replace: it asks their fitting workers to stop and waits until every one
// has finished its running iteration and its end-of-run handler has begun,
// while the main thread's events go on (the workers hand their progress and
// their end to the main thread, so blocking it would never end the wait).
// User input is held back during the wait, so no other command can start.
// An automatic map creation building one of the maps is stopped as a whole
// (no further epoch, grid step or growth); its end is raised during the wait.
//
// Workers that read a data set's records without fitting a map (projection
// pursuit) register themselves as TDataWorker for the length of their run;
// the waits for a data set or a project stop and wait for them too.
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

// A worker on a data set's records.
class TDataWorker {
public:
  virtual ~TDataWorker() = default;
  virtual const TData* WorkData() const = 0;  // the data set it reads
  virtual void StopWork() = 0;                // asks it to end soon
  virtual bool Working() const = 0;           // true until its end reached the main thread
};
void RegisterDataWorker(TDataWorker* worker);
void UnregisterDataWorker(TDataWorker* worker);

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
