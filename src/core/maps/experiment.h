// Fitting experiments: how many different local minima the elastic-map fit
// reaches from different starts. A series re-initialises the map (Init(1):
// a new grid, nodes placed by the map's initialisation mode, noise when
// set), fits it on the map's worker (TCalcMapThread) with the chosen lambda
// and mu, and when the fit ends compares the result with the minima found
// so far; the next start follows from the end-of-run handler, one fit after
// another, until the series has run the number of starts asked for.
//
// A minimum is new when its total energy written 10:4 is not yet listed
// (two runs whose texts agree count as one, even when their nodes differ).
// For a new minimum the log keeps a copy of the nodes and lists the energy
// text, the distance to the nearest earlier minimum (the sum over the nodes
// of their squared distances; 1E100 for the first) and the mean edge length
// of its grid, both in the general 15-digit form.
//
// Starts: a series runs exactly the whole number of starts asked for
// (rounded up, at least one); the counter of the original window ran one
// more than asked.
//
// Threading: Start, Stop and the end-of-run handling run in the
// user-interface thread (the dispatcher's hand-over); the map is only read
// and re-initialised between two fits. The map and the dispatcher must
// outlive the series: whoever frees the map calls Stop first and waits for
// the running fit to end (Running turns false at its end).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/comtypes.h"

namespace tessavo {

class TMap;
class TNetGrid;
class TMainThreadDispatcher;

struct TMinimumEntry {
  std::string Energy;      // total energy, 10:4
  std::string Distance;    // to the nearest earlier minimum, general form
  std::string EdgeLength;  // mean edge length of the grid, general form
  bool operator==(const TMinimumEntry&) const = default;
};

// The mean of the Euclidean lengths of the grid's edges; 0 without edges.
double MeanEdgeLength(const TNetGrid& grid);

// The minima of one series.
class TMinimaLog {
public:
  void Clear();
  // A finished run with the grid's nodes and the map's total energy: the
  // new entry when the energy text is not listed yet, else nullopt.
  std::optional<TMinimumEntry> Add(const TNetGrid& grid, double energy);
  const std::vector<TMinimumEntry>& Entries() const { return entries_; }
  int Count() const { return static_cast<int>(entries_.size()); }

private:
  std::vector<TArray2D> minima_;  // nodes of each minimum
  std::vector<TMinimumEntry> entries_;
};

struct TExperimentSettings {
  double Lambda = 1.0;
  double Mu = 1.0;
  double Eps = 1.0;       // the map's convergence tolerance for the series
  double Starts = 8.0;    // number of random starts
  bool ShowStart = false; // draw the net at every start
  bool OnScreen = false;  // draw the net at every new minimum
};

// What the window shows of a series; called in the user-interface thread.
class TExperimentEvents {
public:
  virtual ~TExperimentEvents() = default;
  // A run ended; counter runs finished so far.
  virtual void RunCounted(int counter) = 0;
  virtual void MinimumFound(const TMinimumEntry& entry) = 0;
  // The series is over: after its last run, stopped, or failed (failure
  // says why; empty otherwise). minima: the number of different minima.
  virtual void SeriesEnded(int minima, bool stopped, const std::string& failure) = 0;
};

// Why a series does not start on a map without a grid size of its own (a
// map read from a file), saying what to do.
inline constexpr const char* kExperimentNeedsInit =
    "A map read from a file keeps no grid size of its own: initialise it first with \"Initialize map\".";

class TExperiment {
public:
  // The runs a series makes for the starts asked for.
  static int RunsFor(double starts);

  // Starts a series on map: its Eps := settings.Eps, the log emptied, the
  // first run started. Throws TessavoError, starting nothing, while a series
  // runs, when the map has no grid or data set, no grid size of its own to
  // initialise each run from (kExperimentNeedsInit), or a worker fits it.
  void Start(TMap& map, TMainThreadDispatcher& dispatcher, const TExperimentSettings& settings,
             TExperimentEvents* events);
  // Ends the series: the running fit stops after its current iteration and
  // no further run starts.
  void Stop();
  bool Running() const { return map_ != nullptr; }
  int Counter() const { return counter_; }
  const TMinimaLog& Minima() const { return log_; }

private:
  void StartRun();
  void RunFinished(const std::string& failure);
  void End(bool stopped, const std::string& failure);

  TMap* map_ = nullptr;
  TMainThreadDispatcher* dispatcher_ = nullptr;
  TExperimentEvents* events_ = nullptr;
  TExperimentSettings settings_;
  TMinimaLog log_;
  int counter_ = 0;
  int runs_ = 0;
  bool stopping_ = false;
};

}  // namespace tessavo
