/*
 * Tests the background fitting worker that TCalcMapThread::Start launches on a map. Each test
 * prepares a map from a FitFixture cloud, starts the worker with a QueueDispatcher as the main
 * thread's queue, and pumps that queue with RunUntil until the end-of-run handler has been called.
 * OnProgress and the end handler are checked to run on the dispatcher's MainThread, and the
 * optional pass handler in the worker. Results are compared against DenseReference, a serial fit
 * of the same prepared map. Start must refuse a second worker while IsBeingFitted holds.
 */
#include "core/maps/calcthread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/maps/elastic.h"
#include "core/model/map.h"
#include "../elasticfixture.h"
#include "../queuedispatcher.h"

namespace tessavo {
namespace {

using testing::CloudData;
using testing::DenseReference;
using testing::FitFixture;
using testing::QueueDispatcher;

void Prepare(TMap& m, int maxNumIter) { testing::PrepareRun(m, maxNumIter); }

// Tallies shared by the handlers and the test body. Each ...OffMain flag is set by a single call
// from a thread other than MainThread, so one stray call fails the check.
struct Counters {
  int Progress = 0;
  int Ends = 0;
  bool ProgressOffMain = false;
  bool EndOffMain = false;
  std::string Failure;
};

TEST(CalcMapThread, ReportsEveryIterationAndEndsOnce) {
  FitFixture fx(CloudData(300, 3, 21), gtRectangular, 4, 4, 1);
  TMap& m = *fx.Map;
  Prepare(m, 3);
  // Set before the start so the test can see the run clear it.
  m.ProjectionsValid = 1;
  // Built from the same prepared map before the worker touches it; ref.Run gives the nodes, energy
  // and iteration count that the worker must match exactly.
  DenseReference ref(m);
  ref.Run();
  QueueDispatcher main;
  Counters n;
  m.OnProgress = [&] {
    ++n.Progress;
    if (std::this_thread::get_id() != main.MainThread) n.ProgressOffMain = true;
    // Iteration equals the call count at every call, so the worker cannot have started the next
    // iteration while this handler ran.
    EXPECT_EQ(m.Iteration, n.Progress);  // the worker waits while the handler runs
  };
  ASSERT_TRUE(TCalcMapThread::Start(m, main, [&](const std::string& failure) {
    ++n.Ends;
    n.Failure = failure;
    if (std::this_thread::get_id() != main.MainThread) n.EndOffMain = true;
    // The map is already idle inside the end handler, which is what lets
    // ChainedRestartsNeverOverlap start the next run from there.
    EXPECT_FALSE(IsBeingFitted(m));
  }));
  // The map counts as being fitted as soon as Start returns true, before the queue has been pumped
  // at all.
  EXPECT_TRUE(IsBeingFitted(m));
  ASSERT_TRUE(main.RunUntil([&] { return n.Ends > 0; }));
  EXPECT_EQ(n.Progress, 4);  // MaxNumIter 3: four iterations
  EXPECT_EQ(n.Ends, 1);
  EXPECT_FALSE(n.ProgressOffMain);
  EXPECT_FALSE(n.EndOffMain);
  EXPECT_EQ(n.Failure, "");
  EXPECT_EQ(m.Iteration, 4);
  EXPECT_FALSE(m.OnProgress);
  EXPECT_EQ(m.ProjectionsValid.load(), 0);
  EXPECT_FALSE(IsBeingFitted(m));
  // The worker's fit is the reference fit.
  EXPECT_EQ(m.Iteration, ref.Iteration);
  EXPECT_EQ(m.Grid->Nodes, ref.Nodes);
  EXPECT_EQ(m.Energy, ref.Energy);
}

// The pass handler runs in the worker after every pass, the energy of that
// pass computed and the records' assignment in FitWork holding for the
// nodes; the fit neither waits for the main thread nor changes.
TEST(CalcMapThread, PassHandlerRunsInTheWorkerAfterEveryPass) {
  FitFixture fx(CloudData(300, 3, 24), gtRectangular, 4, 4, 1);
  TMap& m = *fx.Map;
  Prepare(m, 3);
  DenseReference ref(m);
  ref.Run();
  QueueDispatcher main;
  Counters n;
  std::vector<double> energies;
  bool assignmentHolds = true;
  ASSERT_TRUE(TCalcMapThread::Start(
      m, main, [&](const std::string& failure) {
        ++n.Ends;
        n.Failure = failure;
      },
      [&] {
        if (std::this_thread::get_id() == main.MainThread) n.ProgressOffMain = true;
        energies.push_back(m.Energy);
        // Stays true only if, at every pass, FitWork exists, is valid and was built for exactly
        // the current node positions.
        assignmentHolds = assignmentHolds && m.FitWork != nullptr && m.FitWork->Valid && m.FitWork->Nodes == m.Grid->Nodes;
        EXPECT_EQ(m.ProjectionsValid.load(), 0);
      }));
  ASSERT_TRUE(main.RunUntil([&] { return n.Ends > 0; }));
  EXPECT_FALSE(n.ProgressOffMain);  // never in the main thread
  EXPECT_EQ(n.Failure, "");
  // MaxNumIter 3 gives four passes, one energy per pass.
  ASSERT_EQ(energies.size(), 4u);
  EXPECT_TRUE(assignmentHolds);
  // The last pass's energy is the final one, so nothing changes the map after the last pass
  // handler.
  EXPECT_EQ(energies.back(), m.Energy);
  EXPECT_EQ(m.Iteration, ref.Iteration);
  EXPECT_EQ(m.Grid->Nodes, ref.Nodes);
  EXPECT_EQ(m.Energy, ref.Energy);
}

// A pass handler that fails ends the run with its text.
TEST(CalcMapThread, FailingPassHandlerEndsTheRun) {
  FitFixture fx(CloudData(100, 3, 25), gtRectangular, 3, 3, 1);
  TMap& m = *fx.Map;
  // No limit and no convergence in two passes, so only the throwing handler ends this run.
  Prepare(m, kNoIterationLimit);
  QueueDispatcher main;
  Counters n;
  int passes = 0;
  ASSERT_TRUE(TCalcMapThread::Start(
      m, main, [&](const std::string& failure) {
        ++n.Ends;
        n.Failure = failure;
      },
      [&] {
        // The exception's what() text becomes the failure passed to the end handler.
        if (++passes == 2) throw std::runtime_error("no frame");
      }));
  ASSERT_TRUE(main.RunUntil([&] { return n.Ends > 0; }));
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(n.Failure, "no frame");
  EXPECT_NE(m.Stop.load(), 0);
}

TEST(CalcMapThread, StopFromTheHandlerEndsAfterThatPass) {
  FitFixture fx(CloudData(200, 3, 22), gtRectangular, 4, 4, 1);
  TMap& m = *fx.Map;
  Prepare(m, kNoIterationLimit);
  QueueDispatcher main;
  Counters n;
  double energyAtStop = 0;
  m.OnProgress = [&] {
    // With PrevEnergy this large the energy change can never fall below the tolerance, so only
    // Stop can end the run.
    m.PrevEnergy = 1e100;  // no convergence
    if (++n.Progress == 2) {
      m.Stop = 1;
      energyAtStop = m.Energy;
    }
  };
  ASSERT_TRUE(TCalcMapThread::Start(m, main, [&](const std::string&) { ++n.Ends; }));
  ASSERT_TRUE(main.RunUntil([&] { return n.Ends > 0; }));
  EXPECT_EQ(n.Progress, 2);
  EXPECT_EQ(m.Iteration, 2);
  // The stopped pass still ran CalcEnergy: the energy seen at the stop moved into PrevEnergy and a
  // new Energy was computed.
  EXPECT_NE(m.Energy, energyAtStop);  // the pass finished with its energy
  EXPECT_EQ(m.PrevEnergy, energyAtStop);
}

TEST(CalcMapThread, StopFromTheUserEndsTheRun) {
  FitFixture fx(CloudData(2000, 4, 23), gtRectangular, 6, 6, 1);
  TMap& m = *fx.Map;
  Prepare(m, kNoIterationLimit);
  QueueDispatcher main;
  Counters n;
  m.OnProgress = [&] {
    m.PrevEnergy = 1e100;  // no convergence
    ++n.Progress;
  };
  ASSERT_TRUE(TCalcMapThread::Start(m, main, [&](const std::string&) { ++n.Ends; }));
  ASSERT_TRUE(main.RunUntil([&] { return n.Progress >= 1; }));
  // Set from the main thread between queue pumps, while the worker may be in the middle of an
  // iteration.
  m.Stop = 1;  // the Stop command
  ASSERT_TRUE(main.RunUntil([&] { return n.Ends > 0; }));
  EXPECT_EQ(n.Ends, 1);
  // At most one further progress call can follow the Stop.
  EXPECT_LE(n.Progress, 2);
  EXPECT_FALSE(IsBeingFitted(m));
}

TEST(CalcMapThread, StopKeepsTheIterationInProgressWhole) {
  // Stop pressed before the worker's first solve: the solve of the running
  // iteration still finishes, so the nodes are those of one whole iteration.
  const TArray2D data = CloudData(400, 3, 25);
  FitFixture once(data, gtRectangular, 8, 8, 1);
  FitFixture fx(data, gtRectangular, 8, 8, 1);
  // The tiny tolerance keeps convergence from deciding the outcome. The copy named once gets
  // exactly one plain ElasticIteration for comparison.
  for (FitFixture* f : {&once, &fx}) f->Map->Eps = 1e-12;
  Prepare(*once.Map, kNoIterationLimit);
  ElasticIteration(*once.Map);
  TMap& m = *fx.Map;
  Prepare(m, kNoIterationLimit);
  m.Stop = 1;
  QueueDispatcher main;
  Counters n;
  m.OnProgress = [&] { ++n.Progress; };
  ASSERT_TRUE(TCalcMapThread::Start(m, main, [&](const std::string&) { ++n.Ends; }));
  ASSERT_TRUE(main.RunUntil([&] { return n.Ends > 0; }));
  EXPECT_EQ(m.Iteration, 1);
  EXPECT_EQ(n.Progress, 1);
  EXPECT_EQ(m.Grid->Nodes, once.Map->Grid->Nodes);
}

TEST(CalcMapThread, ZeroIterationsRunOnePassWithoutProgress) {
  FitFixture fx(CloudData(100, 2, 24), gtRectangular, 3, 3, 1);
  TMap& m = *fx.Map;
  // Limit 0: no iteration runs, but the single pass still computes the energy, so the old value 5
  // moves to PrevEnergy.
  Prepare(m, 0);
  m.Energy = 5;
  const TArray2D start = m.Grid->Nodes;
  QueueDispatcher main;
  Counters n;
  m.OnProgress = [&] { ++n.Progress; };
  ASSERT_TRUE(TCalcMapThread::Start(m, main, [&](const std::string&) { ++n.Ends; }));
  ASSERT_TRUE(main.RunUntil([&] { return n.Ends > 0; }));
  EXPECT_EQ(n.Progress, 0);
  EXPECT_EQ(m.Iteration, 0);
  EXPECT_EQ(m.Grid->Nodes, start);
  EXPECT_EQ(m.PrevEnergy, 5);  // the energy was computed once
  EXPECT_NE(m.Energy, 5);
}

TEST(CalcMapThread, RunWithoutHandlerFitsNormally) {
  FitFixture fx(CloudData(200, 3, 25), gtHexagonal, 4, 4, 1);
  TMap& m = *fx.Map;
  // No OnProgress is set and the limit is far away, so convergence ends the run, as it does in the
  // reference.
  Prepare(m, 10000);
  DenseReference ref(m);
  ref.Run();
  QueueDispatcher main;
  Counters n;
  ASSERT_TRUE(TCalcMapThread::Start(m, main, [&](const std::string&) { ++n.Ends; }));
  ASSERT_TRUE(main.RunUntil([&] { return n.Ends > 0; }));
  EXPECT_EQ(m.Grid->Nodes, ref.Nodes);
  EXPECT_EQ(m.Iteration, ref.Iteration);
}

TEST(CalcMapThread, ChainedRestartsNeverOverlap) {
  FitFixture fx(CloudData(200, 3, 26), gtRectangular, 4, 4, 1);
  TMap& m = *fx.Map;
  Prepare(m, 2);
  QueueDispatcher main;
  int runs = 0, progress = 0, refused = 0, progressWhileIdle = 0;
  // OnProgress is cleared at the end of every run, so each chained run installs it again. Every
  // call tries to start a second worker and counts the refusal.
  const std::function<void()> install = [&] {
    m.OnProgress = [&] {
      ++progress;
      if (!IsBeingFitted(m)) ++progressWhileIdle;
      if (TCalcMapThread::Start(m, main))
        ADD_FAILURE() << "second worker started";
      else
        ++refused;
    };
  };
  install();
  TCalcMapDone next = [&](const std::string& failure) {
    EXPECT_EQ(failure, "");
    // Each end handler prepares and starts the next run until three runs have finished.
    if (++runs < 3) {  // the next epoch, from the end-of-run handler
      Prepare(m, 2);
      install();
      EXPECT_TRUE(TCalcMapThread::Start(m, main, next));
    }
  };
  ASSERT_TRUE(TCalcMapThread::Start(m, main, next));
  // Refused straight after a successful Start, before the worker has reported anything.
  EXPECT_FALSE(TCalcMapThread::Start(m, main));
  ASSERT_TRUE(main.RunUntil([&] { return runs == 3; }));
  EXPECT_GE(progress, 3);
  EXPECT_EQ(refused, progress);
  EXPECT_EQ(progressWhileIdle, 0);
  EXPECT_FALSE(IsBeingFitted(m));
}

TEST(CalcMapThread, FailureIsReportedAndLeavesTheMapIdle) {
  FitFixture fx(CloudData(100, 2, 27), gtRectangular, 3, 3, 1);
  TMap& m = *fx.Map;
  Prepare(m, 10);
  QueueDispatcher main;
  Counters n;
  m.OnProgress = [&] {
    ++n.Progress;
    throw std::runtime_error("handler failed");
  };
  // The handler throws at the first progress call. The run then ends after one iteration with Stop
  // 1, OnProgress cleared and the map idle.
  ASSERT_TRUE(TCalcMapThread::Start(m, main, [&](const std::string& failure) {
    ++n.Ends;
    n.Failure = failure;
  }));
  ASSERT_TRUE(main.RunUntil([&] { return n.Ends > 0; }));
  EXPECT_EQ(n.Progress, 1);
  EXPECT_EQ(n.Failure, "handler failed");
  EXPECT_EQ(m.Stop.load(), 1);
  EXPECT_EQ(m.Iteration, 1);
  EXPECT_FALSE(m.OnProgress);
  EXPECT_FALSE(IsBeingFitted(m));
}

TEST(CalcMapThread, RefusesMapsThatCannotBeFitted) {
  QueueDispatcher main;
  FitFixture fx(CloudData(10, 2, 28), gtRectangular, 3, 3, 1);
  TMap& m = *fx.Map;
  Prepare(m, 10);
  fx.Data.Values.clear();
  // Refused when the data set has no values or the map has no grid. Neither refusal leaves the map
  // marked as being fitted.
  EXPECT_THROW(TCalcMapThread::Start(m, main), TessavoError);
  fx.Data.Values = CloudData(10, 2, 28);
  m.Grid.reset();
  EXPECT_THROW(TCalcMapThread::Start(m, main), TessavoError);
  EXPECT_FALSE(IsBeingFitted(m));
}

}  // namespace
}  // namespace tessavo
