// One FastICA run of the projection pursuit window, off the user-interface
// thread: the settings of the window's page are checked against the data
// before anything starts, the search runs on a thread of its own with a log
// of its steps, and its end (the new result, a failure or a stop) is handed
// to the main thread. The texts of the log and of the loadings are made
// here as well.
//
//   TPursuitSettings s;  s.NewDim = 3;  s.VecNum = 2;
//   if (auto why = PursuitSettingsRefusal(s, fields, records); !why.empty()) ...
//   auto run = std::make_unique<TPursuitRun>(data.Values, s, dispatcher, onLog, onDone);
//   run->Stop();   // ends it at its next fixed-point step
//
// Repeatable runs: the start vectors of a run are drawn before it starts
// (RandomUnitVector of the kept dimension, one per vector asked for) unless
// the settings bring their own; the result keeps them in StartVectors, so
// the same settings with those start vectors give the same vectors again
// (with a sample of 100 %; the logged contrasts draw their records afresh).
//
// Threading: the records must stay unchanged and alive until the run has
// ended (Running() false): whoever changes or frees them stops the run and
// lets the main thread's events run until then. The log and end handlers
// run in the main thread through the dispatcher's Post, in order; the
// destructor stops the run and joins its thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/analysis/fastica.h"
#include "core/comtypes.h"

namespace tessavo {

class TData;
class TMainThreadDispatcher;

// The settings of the window's page.
struct TPursuitSettings {
  int ContrastKind = 0;        // cbMethod: 0 ln cosh, 1 -exp(-u^2/2)
  int NewDim = 3;              // seNewDim: kept dimensions
  int VecNum = 3;              // seVecNum: vectors to find
  int SamplePercent = 100;     // seSamplesize
  int MaxIterations = 100;     // seMaxIter
  bool OnlyWhite = false;      // cbOnlyWhite: no search, the whitening basis is the result
  TArray2D StartVectors;       // given start vectors (empty: drawn at the start)
};

// Why a run with these settings cannot be made on records of Fields fields,
// or empty when it can: the kept dimensions must be 1 to the field count
// and to the record count, the vectors 1 to the kept dimensions (unless
// only whitening), the sample 1 to 100 %, the iterations at least 1, and
// given start vectors one per vector, each of the kept dimension.
std::string PursuitSettingsRefusal(const TPursuitSettings& s, std::size_t fields, std::size_t records);

// A contrast as the log writes it: its general text cut to 5 characters.
std::string ContrastText(double v);

// The log line of found vector I: "B:" before " A:" after " I:" iterations.
std::string PursuitVectorLine(const EFastICA& ica, std::size_t i);

// The loadings: for each field j of Data one line, the field's name padded
// with blanks and cut to exactly 10 characters, then for each direction i a
// blank and the general text of Data.InverseTransform(j, Directions[i][j])
// cut to 5 characters.
TArray1S PursuitLoadingLines(const EProjectionPursuit& result, const TData& data);

// Cuts Text to Width characters (UTF-8 code points) and pads it on the right
// with blanks to exactly Width.
std::string FitText(const std::string& text, std::size_t width);

// Runs the search of the window's Calculate on the calling thread: Prepare
// with NewDim, "The data is white..." or "The data isn't white...",
// "Calculate...", then either the whitening basis as the result (OnlyWhite)
// or Calculate with VecNum vectors and one PursuitVectorLine each. Lines go
// to Log as they come. Throws TessavoError (TPursuitStopped when ICA's
// StopFlag was set).
void RunPursuit(const TArray2D& records, const TPursuitSettings& s, EFastICA& ica,
                const std::function<void(const std::string&)>& log);

// A run on a thread of its own.
class TPursuitRun {
public:
  using TLogHandler = std::function<void(const std::string&)>;
  // Result is the finished object (null when the run failed or was
  // stopped); Failure the reason of a failure; Stopped whether Stop ended it.
  using TDoneHandler =
      std::function<void(std::shared_ptr<EFastICA> result, const std::string& failure, bool stopped)>;

  // Checks the settings first (TessavoError with PursuitSettingsRefusal's
  // text, nothing started), draws the start vectors, then starts the
  // thread. "Whitening data..." is the first log line.
  TPursuitRun(const TArray2D& records, TPursuitSettings settings, TMainThreadDispatcher& dispatcher,
              TLogHandler onLog, TDoneHandler onDone);
  ~TPursuitRun();
  TPursuitRun(const TPursuitRun&) = delete;
  TPursuitRun& operator=(const TPursuitRun&) = delete;

  // Asks the run to end at its next fixed-point step.
  void Stop();
  // True until the end handler is about to run in the main thread.
  bool Running() const { return running_->load(); }
  // The records the run reads.
  const TArray2D& Records() const { return records_; }
  // The start vectors of this run.
  const TArray2D& StartVectors() const { return settings_.StartVectors; }

private:
  void Execute();

  const TArray2D& records_;
  TPursuitSettings settings_;
  TMainThreadDispatcher& dispatcher_;
  TLogHandler onLog_;
  TDoneHandler onDone_;
  std::atomic<bool> stop_{false};
  // Shared with the tasks posted to the main thread, which may run after
  // this object is gone.
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<EFastICA> ica_;
  std::thread thread_;
};

}  // namespace tessavo
