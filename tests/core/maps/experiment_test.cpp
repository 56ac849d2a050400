// Fitting experiments: the minima log (energy texts, distances, mean edge
// length), the number of runs, repeatable series with a fixed seed, one
// minimum from a fixed start, stopping a series and the refusals.
#include "core/maps/experiment.h"

#include <gtest/gtest.h>

#include "../elasticfixture.h"
#include "../queuedispatcher.h"
#include "core/maps/calcthread.h"
#include "core/grids/grids.h"
#include "core/model/map.h"
#include "core/numerics/random.h"

namespace tessavo {
namespace {

using testing::CloudData;
using testing::FitFixture;
using testing::QueueDispatcher;

// A 2 x 2 grid of two-dimensional nodes.
std::unique_ptr<TRectangularGrid> Square(const TArray2D& nodes) {
  auto g = std::make_unique<TRectangularGrid>();
  g->NumRow = 2;
  g->NumCol = 2;
  g->NumDep = 1;
  g->GridDimension = 2;
  g->Dimension = 2;
  g->MakeGrid();
  g->Nodes = nodes;
  return g;
}

struct Recorder : TExperimentEvents {
  std::vector<int> counts;
  std::vector<TMinimumEntry> minima;
  int ends = 0, endMinima = -1;
  bool stopped = false;
  std::string failure;
  std::function<void()> onRun;
  void RunCounted(int counter) override {
    counts.push_back(counter);
    if (onRun) onRun();
  }
  void MinimumFound(const TMinimumEntry& e) override { minima.push_back(e); }
  void SeriesEnded(int n, bool s, const std::string& f) override {
    ++ends;
    endMinima = n;
    stopped = s;
    failure = f;
  }
};

// A map of 150 records ready for a series: a 4 x 4 grid placed at random.
struct SeriesFixture {
  FitFixture fx{CloudData(150, 3, 31), gtRectangular, 4, 4, 1};
  TMap& m = *fx.Map;
  SeriesFixture(TMapInit init = mRandom) {
    m.NumRow = 4;
    m.NumCol = 4;
    m.NumDep = 1;
    m.Size = 1;
    m.Initialization = init;
  }
};

TExperimentSettings Settings(double starts) {
  TExperimentSettings s;
  s.Lambda = 0.05;
  s.Mu = 0.2;
  s.Eps = 1e-4;
  s.Starts = starts;
  return s;
}

}  // namespace

TEST(Experiment, MinimaLog) {
  TMinimaLog log;
  auto a = Square({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
  const auto first = log.Add(*a, 1.23456);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Energy, "    1.2346");
  EXPECT_EQ(first->Distance, "1E100");
  EXPECT_EQ(first->EdgeLength, "1");
  // Another nodes, the same ten characters: the same minimum.
  auto b = Square({{5, 5}, {0, 1}, {1, 0}, {1, 1}});
  EXPECT_FALSE(log.Add(*b, 1.23459).has_value());
  // A new energy: the distance to the first (squared, summed over nodes)
  // and the mean edge length of a square twice as large.
  auto c = Square({{0, 0}, {0, 2}, {2, 0}, {2, 2}});
  const auto second = log.Add(*c, 12.5);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->Energy, "   12.5000");
  EXPECT_EQ(second->Distance, "4");  // 0 + 1 + 1 + 2
  EXPECT_EQ(second->EdgeLength, "2");
  // The nearest of the earlier minima.
  auto d = Square({{0, 0}, {0, 2}, {2, 0}, {2, 2.5}});
  EXPECT_EQ(log.Add(*d, -3)->Distance, "0.25");
  EXPECT_EQ(log.Count(), 3);
  log.Clear();
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(log.Add(*d, -3)->Distance, "1E100");
}

TEST(Experiment, RunsExactlyTheStartsAskedFor) {
  struct Case {
    double starts;
    int runs;
  };
  for (const Case c : {Case{8, 8}, Case{1, 1}, Case{2.5, 3}, Case{0, 1}, Case{-4, 1}})
    EXPECT_EQ(TExperiment::RunsFor(c.starts), c.runs) << c.starts;

  SeriesFixture s;
  QueueDispatcher main;
  TExperiment e;
  Recorder r;
  SetRandSeed(7);
  e.Start(s.m, main, Settings(3), &r);
  EXPECT_TRUE(e.Running());
  EXPECT_EQ(s.m.Eps, 1e-4);
  ASSERT_TRUE(main.RunUntil([&] { return !e.Running(); }));
  EXPECT_EQ(r.counts, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(r.ends, 1);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.endMinima, e.Minima().Count());
  EXPECT_EQ(r.minima.size(), static_cast<std::size_t>(e.Minima().Count()));
  EXPECT_EQ(r.minima.front().Distance, "1E100");
  EXPECT_FALSE(IsBeingFitted(s.m));
  EXPECT_EQ(s.m.Lambda, 0.05);
  EXPECT_EQ(s.m.Mu, 0.2);
}

// Random starts drawn from a fixed seed: the same minima twice.
TEST(Experiment, FixedSeedRepeatsTheMinima) {
  SetClockSeeding(false);
  std::vector<std::vector<TMinimumEntry>> series;
  for (int i = 0; i < 2; ++i) {
    SeriesFixture s;
    QueueDispatcher main;
    TExperiment e;
    Recorder r;
    SetRandSeed(2026);
    e.Start(s.m, main, Settings(5), &r);
    ASSERT_TRUE(main.RunUntil([&] { return !e.Running(); }));
    EXPECT_EQ(r.counts.size(), 5u);
    series.push_back(e.Minima().Entries());
  }
  SetClockSeeding(true);
  ASSERT_FALSE(series[0].empty());
  EXPECT_GT(series[0].size(), 1u);  // random starts reach several minima
  EXPECT_EQ(series[0], series[1]);
}

// Placed on the principal components without noise, every run starts from
// the same nodes: one minimum.
TEST(Experiment, FixedStartFindsOneMinimum) {
  SeriesFixture s(mMainComp);
  QueueDispatcher main;
  TExperiment e;
  Recorder r;
  e.Start(s.m, main, Settings(3), &r);
  ASSERT_TRUE(main.RunUntil([&] { return !e.Running(); }));
  EXPECT_EQ(r.counts.size(), 3u);
  EXPECT_EQ(e.Minima().Count(), 1);
  EXPECT_EQ(r.endMinima, 1);
}

// Every run fits its map to the end: each starts from a fresh energy, not
// from the energy the previous run ended on, so none stops after one
// iteration however close the energies of its first steps.
TEST(Experiment, EveryRunFitsUntilTheEnergySettles) {
  SeriesFixture s;
  s.m.Energy = 0;
  QueueDispatcher main;
  TExperiment e;
  Recorder r;
  std::vector<int> iterations;
  r.onRun = [&] { iterations.push_back(s.m.Iteration); };
  SetRandSeed(11);
  e.Start(s.m, main, Settings(3), &r);
  ASSERT_TRUE(main.RunUntil([&] { return !e.Running(); }));
  ASSERT_EQ(iterations.size(), 3u);
  for (int n : iterations) EXPECT_GT(n, 2);
}

TEST(Experiment, StopEndsTheSeries) {
  SeriesFixture s;
  QueueDispatcher main;
  TExperiment e;
  Recorder r;
  r.onRun = [&] { e.Stop(); };
  e.Start(s.m, main, Settings(6), &r);
  ASSERT_TRUE(main.RunUntil([&] { return !e.Running(); }));
  EXPECT_EQ(r.counts, (std::vector<int>{1}));
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.ends, 1);

  // Stopped while a fit runs: the fit ends and no run follows.
  Recorder r2;
  s.m.MaxNumIter = -1;
  TExperimentSettings endless = Settings(4);
  endless.Eps = -1;
  e.Start(s.m, main, endless, &r2);
  EXPECT_TRUE(IsBeingFitted(s.m));
  e.Stop();
  ASSERT_TRUE(main.RunUntil([&] { return !e.Running(); }));
  EXPECT_TRUE(r2.counts.empty());
  EXPECT_TRUE(r2.stopped);
  EXPECT_FALSE(IsBeingFitted(s.m));
}

TEST(Experiment, Refusals) {
  QueueDispatcher main;
  TExperiment e;
  Recorder r;
  {
    TData d;
    TMap& m = d.AddMap("m");
    EXPECT_THROW(e.Start(m, main, Settings(2), &r), TessavoError);  // no grid
  }
  SeriesFixture s;
  s.m.Stop = 0;  // as while a worker fits it
  EXPECT_THROW(e.Start(s.m, main, Settings(2), &r), TessavoError);
  EXPECT_FALSE(e.Running());
  EXPECT_EQ(r.ends, 0);
  // A map read from a file has its grid but no grid size of its own: the
  // series says to initialise it first, starting nothing.
  s.m.Stop = 1;
  for (auto size : {&TMap::NumRow, &TMap::NumCol}) {
    SeriesFixture read;
    read.m.*size = 0;
    try {
      e.Start(read.m, main, Settings(2), &r);
      ADD_FAILURE() << "a series started on a map without a grid size";
    } catch (const TessavoError& x) {
      EXPECT_STREQ(x.what(), kExperimentNeedsInit);
    }
    EXPECT_FALSE(e.Running());
    EXPECT_EQ(r.ends, 0);
    EXPECT_EQ(read.m.Grid->NodeCount(), 16);
  }
  // A map that cannot be initialised ends the series with the reason.
  s.m.GridType = static_cast<TGridType>(4);
  e.Start(s.m, main, Settings(2), &r);
  EXPECT_FALSE(e.Running());
  EXPECT_EQ(r.ends, 1);
  EXPECT_EQ(r.failure, "Maps of grid type 4 cannot be made.");
}

}  // namespace tessavo
