// The worker thread of one map fit.
//
// TCalcMapThread::Start hands a prepared map to a new thread that repeats
// ElasticIteration and CalcEnergy (elastic.h) until the map's Stop flag is
// set, then reports its end in the main thread. The starter prepares the map
// first (iteration count and timings reset, Stop cleared, PrevEnergy 1e100,
// Lambda and Mu, its own OnProgress handler).
//
// Threading: the worker reaches the main thread in two ways only, both
// through the TMainThreadDispatcher that the user interface implements: each
// progress report is a blocking call (the worker waits while the map's
// handler runs in the main thread, so the handler sees the nodes and energies
// of a finished iteration; a run without a handler reports nothing and never
// waits), and the end of the run is queued without waiting. The main thread never waits for a worker. The only way to end a
// run early is to set the map's Stop; the worker reads it once per iteration,
// so a stopped map always holds the nodes of a whole iteration. One worker at a time fits a map: Start
// sets the map's Fitting flag and refuses while it is set; the end of the run
// clears it in the main thread just before the end-of-run handler runs, so
// the handler may start the next run on the same map. The scene asked for
// during the run and not yet built by a hand-over (mapscene.h) is built and
// drawn then too.
//
// The map and the dispatcher must outlive the run: whoever wants to free a map
// sets its Stop and waits, letting the main thread's events run, until
// Fitting is clear.
//
// A starter may also give a pass handler, which the worker calls itself after
// every pass (the iteration and its energy): there the map is whole (its
// nodes, energies and FitWork's assignment belong to one iteration) and the
// worker waits for nothing but what the handler waits for. A window that
// only needs the energies of each pass and a redraw now and then takes them
// there, queueing the energies and handing a redraw over through Invoke only
// when the main thread is free, so the fit never waits for a frame.
//
// Errors: the worker catches everything; a run that fails (an iteration or the
// progress or pass handler threw) sets Stop and reports its end with the
// failure's text, keeping the state reached so far.
#pragma once

#include <functional>
#include <string>

namespace tessavo {

class TMap;

// Runs work in the user-interface thread on behalf of worker threads.
class TMainThreadDispatcher {
public:
  virtual ~TMainThreadDispatcher() = default;
  // Runs task in the main thread and returns once it has run. Called by a
  // worker thread; task does not throw.
  virtual void Invoke(const std::function<void()>& task) = 0;
  // Queues task to run in the main thread later and returns at once.
  virtual void Post(std::function<void()> task) = 0;
};

// The end-of-run handler; failure is empty after a normal end.
using TCalcMapDone = std::function<void(const std::string& failure)>;
// The pass handler, called in the worker thread after every pass.
using TCalcMapPass = std::function<void()>;

class TCalcMapThread {
public:
  // Starts a worker on map with onTerminate as its end-of-run handler (in place
  // before the first pass, so even a run that ends at once reaches it). The
  // worker frees itself after the handler has run. Answers false, starting
  // nothing, while another worker fits the map. Throws TessavoError for a
  // map without grid or nodes, without data set or records. onPass, when
  // given, runs in the worker after every pass (see above).
  static bool Start(TMap& map, TMainThreadDispatcher& dispatcher, TCalcMapDone onTerminate = {},
                    TCalcMapPass onPass = {});

  TCalcMapThread(const TCalcMapThread&) = delete;
  TCalcMapThread& operator=(const TCalcMapThread&) = delete;

private:
  TCalcMapThread(TMap& map, TMainThreadDispatcher& dispatcher, TCalcMapDone onTerminate, TCalcMapPass onPass);
  void Execute();          // worker thread
  void Relay();            // worker thread: the map's progress call
  void Finish();           // main thread: the end of the run

  TMap& Map;
  TMainThreadDispatcher& Dispatcher;
  TCalcMapDone OnTerminate;
  TCalcMapPass OnPass;
  std::function<void()> SavedProgress;  // the map's handler when the run began
  std::string Failure;
};

// True while a worker fits the map.
bool IsBeingFitted(const TMap& map);

}  // namespace tessavo
