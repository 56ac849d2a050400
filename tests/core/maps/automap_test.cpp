#include "core/maps/automap.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/maps/calcthread.h"
#include "core/maps/elastic.h"
#include "core/mapscene/mapscene.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/numerics/parallel.h"
#include "../elasticfixture.h"
#include "../queuedispatcher.h"

namespace tessavo {
namespace {

using testing::CloudData;
using testing::QueueDispatcher;

// A project with one script and one data set of a fixed cloud, no map yet.
struct RunFixture {
  TProject Project;
  TScript* Script = nullptr;
  TData* Data = nullptr;
  QueueDispatcher Main;
  // Every event in order: its name and the map's node count when raised;
  // runs of iterations are folded into "Iteration xN".
  std::vector<std::string> Events;
  int Finishes = 0;

  explicit RunFixture(int records = 200, unsigned seed = 5) {
    Script = &Project.AddScript("S");
    Script->Project = &Project;
    Data = &Script->AddData("D");
    const TArray2D values = CloudData(records, 3, seed);
    Data->Dimension = 3;
    Data->RecordCount = records;
    Data->Values = values;
    for (int r = 0; r < records; ++r) Data->RecordRows.push_back(r);
    auto note = [this](const char* name) {
      return [this, name](TScript& s) { Note(name, s); };
    };
    Script->OnEpoch = [this](TScript& s) { Note(("Epoch " + std::to_string(s.Epoch)).c_str(), s); };
    Script->OnIteration = note("Iteration");
    Script->OnExtrapolation = note("Extrapolation");
    Script->OnInterpolation = note("Interpolation");
    Script->OnFinish = [this](TScript& s) {
      Note("Finish", s);
      ++Finishes;
    };
  }

  void Note(const std::string& name, TScript& s) {
    const int nodes = s.RunMap != nullptr && s.RunMap->Grid ? s.RunMap->Grid->NodeCount() : -1;
    const std::string tail = " @" + std::to_string(nodes);
    if (name == "Iteration" && !Events.empty() && Events.back().rfind("Iteration x", 0) == 0 &&
        Events.back().ends_with(tail)) {
      std::istringstream in(Events.back().substr(11));
      int n = 0;
      in >> n;
      Events.back() = "Iteration x" + std::to_string(n + 1) + tail;
      return;
    }
    Events.push_back(name == "Iteration" ? "Iteration x1" + tail : name + tail);
  }

  TMap* Run(const TMapCreationAlg& preset, bool* newMap = nullptr) {
    bool made = false;
    TMap* m = Script->RunAlgorithm(*Data, preset, made, Main);
    if (newMap) *newMap = made;
    return m;
  }
  bool WaitForFinish(int finishes = 1) {
    return Main.RunUntil([&] { return Finishes >= finishes && !Script->IsRunning(); });
  }
};

TMapCreationAlg Preset(TGridType type, int rows, int cols, TArray1D kl, TArray1D km) {
  TMapCreationAlg p;
  p.Name = "test";
  p.GridType = type;
  p.Init = mMainComp;
  p.NumRow = rows;
  p.NumCol = cols;
  p.NumDep = 1;
  p.Size = 0.6;
  p.Epsilon = 30;
  p.Eps = 1e-3;
  p.MaxNumIter = 1000;
  p.NumKl = std::move(kl);
  p.NumKm = std::move(km);
  p.NumComps = 3;
  p.AdaptStopCondition = asmNumIterations;
  p.AdaptStopQuality = 0.1;
  p.AdaptStopNumIterations = 10;
  return p;
}

// The stages of a small preset in order, with the node count at each:
// two epochs on 4 x 4 nodes, one extrapolation (6 x 6), one interpolation
// (8 x 8), then two growth runs, a node added before each and one more
// before the final test. The iteration counts are those of this fixed cloud
// and tolerance; they do not depend on the number of threads.
TEST(AutoMap, SmallPresetRaisesItsStagesInOrder) {
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    SetHardwareThreads(threads);
    RunFixture fx;
    TMapCreationAlg p = Preset(gtRectangular, 4, 4, {1.0, 0.1}, {1.0, 0.1});
    p.ExtrNum = 1;
    p.InterNum = 1;
    p.AdaptType = atLinearFractalGrowth;
    p.AdaptStopNumIterations = 2;
    bool made = false;
    TMap* m = fx.Run(p, &made);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(made);
    EXPECT_EQ(fx.Script->RunMap, m);
    ASSERT_TRUE(fx.WaitForFinish());
    const std::vector<std::string> expected = {
        "Epoch 0 @16",       "Iteration x6 @16", "Epoch 1 @16",       "Iteration x2 @16",
        "Extrapolation @16", "Iteration x1 @36", "Interpolation @36", "Iteration x1 @64",
        "Iteration x5 @65",  "Iteration x1 @66", "Finish @67",
    };
    EXPECT_EQ(fx.Events, expected);
    // One count for the whole schedule: the fits' iterations, grid steps
    // excluded.
    EXPECT_EQ(m->Iteration, 6 + 2 + 5 + 1);
    EXPECT_EQ(m->GrowthCount, 2);
    EXPECT_EQ(m->NumRow, 8);
    EXPECT_EQ(m->NumCol, 8);
    EXPECT_EQ(m->Stop.load(), 1);
    EXPECT_FALSE(IsBeingFitted(*m));
    EXPECT_FALSE(fx.Script->RunStopped);
    EXPECT_EQ(fx.Script->RunFailure, "");
    EXPECT_EQ(fx.Script->RunMapIndex, -1);
    EXPECT_EQ(fx.Script->RunData, nullptr);
    EXPECT_EQ(fx.Script->Epoch, 0);
    // The growth runs kept the last epoch's elasticities.
    EXPECT_EQ(m->Lambda, 0.1);
    EXPECT_EQ(m->Mu, 0.1);
  }
  SetHardwareThreads(0);
}

TEST(AutoMap, NewMapIsNamedAfterScriptDataSetAndCount) {
  RunFixture fx;
  const TMapCreationAlg p = Preset(gtRectangular, 3, 3, {}, {});
  TMap* first = fx.Run(p);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name, "Map001");
  // The data set has a map now: it is reused unless the flag asks for a new one.
  TMap* again = fx.Run(p);
  EXPECT_EQ(again, first);
  EXPECT_EQ(fx.Data->MapCount(), 1);
  fx.Data->AutoNewMap = 1;
  bool made = false;
  TMap* second = fx.Run(p, &made);
  EXPECT_TRUE(made);
  EXPECT_EQ(second->Name, "Map002");
  EXPECT_EQ(fx.Data->CurrentMap, 1);
}

TEST(AutoMap, ToleranceIsRelativeToTheInitialEnergy) {
  RunFixture fx;
  TMapCreationAlg p = Preset(gtRectangular, 5, 5, {}, {});
  p.Eps = 1e-5;
  TMap* m = fx.Run(p);
  ASSERT_NE(m, nullptr);
  EXPECT_GT(fx.Script->InitialEnergy, 0);
  EXPECT_EQ(m->Eps, fx.Script->InitialEnergy * 1e-5);
}

TEST(AutoMap, EpochsRunInOrderWithTheirElasticities) {
  RunFixture fx;
  const TMapCreationAlg p = Preset(gtRectangular, 4, 4, {5.0, 1.0, 0.1}, {2.0, 0.5, 0.05});
  std::vector<std::pair<double, double>> seen;
  fx.Script->OnIteration = [&](TScript& s) {
    if (seen.empty() || seen.back() != std::make_pair(s.RunMap->Lambda, s.RunMap->Mu))
      seen.emplace_back(s.RunMap->Lambda, s.RunMap->Mu);
  };
  ASSERT_NE(fx.Run(p), nullptr);
  ASSERT_TRUE(fx.WaitForFinish());
  const std::vector<std::pair<double, double>> expected = {{5.0, 2.0}, {1.0, 0.5}, {0.1, 0.05}};
  EXPECT_EQ(seen, expected);
}

// Without epochs nothing is fitted: the grid steps and the end follow inside
// RunAlgorithm. A 10 x 10 map becomes 14 x 14 and then 16 x 16; every grid
// the steps support is resized, a circle by rings.
TEST(AutoMap, PresetWithoutEpochsOnlyResizes) {
  struct Case {
    TGridType Type;
    int Rows, Cols, Extr, Inter;
    int RowsAfter, ColsAfter;
    std::vector<std::string> Events;
  };
  const Case cases[] = {
      {gtRectangular, 10, 10, 2, 1, 16, 16,
       {"Extrapolation @100", "Iteration x1 @144", "Extrapolation @144", "Iteration x1 @196", "Interpolation @196",
        "Iteration x1 @256", "Finish @256"}},
      {gtHexagonal, 4, 5, 1, 1, 8, 9,
       {"Extrapolation @20", "Iteration x1 @42", "Interpolation @42", "Iteration x1 @72", "Finish @72"}},
      {gtCircle, 3, 6, 2, 0, 5, 6,
       {"Extrapolation @19", "Iteration x1 @25", "Extrapolation @25", "Iteration x1 @31", "Finish @31"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Type));
    RunFixture fx;
    TMapCreationAlg p = Preset(c.Type, c.Rows, c.Cols, {}, {});
    p.ExtrNum = c.Extr;
    p.InterNum = c.Inter;
    TMap* m = fx.Run(p);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(fx.Finishes, 1);
    EXPECT_FALSE(fx.Script->IsRunning());
    EXPECT_EQ(fx.Events, c.Events);
    EXPECT_EQ(typeid(*m->Grid), typeid(*CreateGrid(c.Type)));
    EXPECT_EQ(m->NumRow, c.RowsAfter);
    EXPECT_EQ(m->NumCol, c.ColsAfter);
    EXPECT_EQ(m->Grid->NumRow, c.RowsAfter);
    EXPECT_EQ(m->Iteration, 0);
    EXPECT_EQ(m->Lambda, 0);
    EXPECT_EQ(m->Mu, 0);
  }
}

TEST(AutoMap, RefusedPresetsChangeNothing) {
  struct Case {
    const char* Name;
    TMapCreationAlg Preset;
    const char* Message;
  };
  auto with = [](TMapCreationAlg p, auto change) {
    change(p);
    return p;
  };
  const TMapCreationAlg base = Preset(gtRectangular, 4, 4, {1.0, 0.1}, {1.0, 0.1});
  const Case cases[] = {
      {"unequal lists", with(base, [](TMapCreationAlg& p) { p.NumKm.pop_back(); }),
       "The preset has 2 lambda values but 1 mu values: every epoch needs both."},
      {"zero epoch", with(base, [](TMapCreationAlg& p) { p.NumKl.push_back(0), p.NumKm.push_back(0); }),
       "Epoch 2 has l = 0 and m = 0: set its coefficients or delete it."},
      {"custom grid", with(base, [](TMapCreationAlg& p) { p.GridType = gtCustom; }),
       "Maps of grid type 4 cannot be made."},
      {"no rows", with(base, [](TMapCreationAlg& p) { p.NumRow = 0; }),
       "The map's grid needs at least 1 node in every direction."},
      {"sphere extrapolated", with(base, [](TMapCreationAlg& p) { p.GridType = gtSpherical, p.ExtrNum = 1; }),
       "Spherical maps cannot be extrapolated. Set the extrapolation steps to 0."},
      {"torus interpolated", with(base, [](TMapCreationAlg& p) { p.GridType = gtTorus, p.InterNum = 1; }),
       "Toroidal maps cannot be interpolated. Set the interpolation steps to 0."},
      {"circle interpolated", with(base, [](TMapCreationAlg& p) { p.GridType = gtCircle, p.InterNum = 1; }),
       "Circle maps cannot be interpolated. Set the interpolation steps to 0."},
      {"circle of one ring", with(base, [](TMapCreationAlg& p) { p.GridType = gtCircle, p.NumRow = 1, p.ExtrNum = 1; }),
       "A circle map needs at least 2 rings of 2 nodes to gain a ring. Set the extrapolation steps to 0."},
      {"three-dimensional", with(base, [](TMapCreationAlg& p) { p.NumDep = 3, p.ExtrNum = 1; }),
       "Only two-dimensional maps can be extrapolated. Set the extrapolation steps to 0."},
      {"one-dimensional", with(base, [](TMapCreationAlg& p) { p.NumCol = 1, p.InterNum = 1; }),
       "Only two-dimensional maps can be interpolated. Set the interpolation steps to 0."},
      {"a single row", with(base, [](TMapCreationAlg& p) { p.NumRow = 1, p.ExtrNum = 1; }),
       "A map must have at least 2 x 2 nodes to be extrapolated. Set the extrapolation steps to 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RunFixture fx;
    try {
      fx.Run(c.Preset);
      ADD_FAILURE() << "not refused";
    } catch (const TessavoError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    EXPECT_EQ(fx.Data->MapCount(), 0);
    EXPECT_FALSE(fx.Script->IsRunning());
    EXPECT_TRUE(fx.Events.empty());
  }
  // Grid steps set to 0 make the same grids runnable.
  EXPECT_NO_THROW(CheckPresetRunnable(with(base, [](TMapCreationAlg& p) { p.GridType = gtSpherical; })));
}

// A failed initialisation takes the new map away again; a reused map gets
// its settings back.
TEST(AutoMap, FailedInitialisationRollsBack) {
  RunFixture fx;
  TMapCreationAlg p = Preset(gtRectangular, 4, 4, {1.0}, {1.0});
  p.Size = 0;
  EXPECT_THROW(fx.Run(p), TessavoError);
  EXPECT_EQ(fx.Data->MapCount(), 0);
  ASSERT_NE(fx.Run(Preset(gtRectangular, 3, 3, {}, {})), nullptr);
  TMap& m = *fx.Data->Maps[0];
  const TArray2D nodes = m.Grid->Nodes;
  p.GridType = gtHexagonal;
  EXPECT_THROW(fx.Run(p), TessavoError);
  EXPECT_EQ(fx.Data->MapCount(), 1);
  EXPECT_EQ(m.GridType, gtRectangular);
  EXPECT_EQ(m.Size, 0.6);
  EXPECT_EQ(m.Grid->Nodes, nodes);
}

TEST(AutoMap, NoSecondRunOrWorkerOnAMapBeingFitted) {
  RunFixture fx;
  const TMapCreationAlg p = Preset(gtRectangular, 4, 4, {1.0, 0.1}, {1.0, 0.1});
  TMap* m = fx.Run(p);
  ASSERT_NE(m, nullptr);
  EXPECT_THROW(fx.Run(p), TessavoError);  // this script is running
  EXPECT_FALSE(TCalcMapThread::Start(*m, fx.Main));  // the schedule's worker holds it
  ASSERT_TRUE(fx.WaitForFinish());
  // A fit started elsewhere keeps the map from being reused.
  m->Stop = 0;
  EXPECT_THROW(fx.Run(p), TessavoError);
  m->Stop = 1;
  EXPECT_EQ(fx.Data->MapCount(), 1);
}

// Stop during the first of three epochs ends the whole schedule: no later
// epoch, grid step or growth; OnFinish follows and the map stays as the last
// whole iteration left it.
TEST(AutoMap, StopEndsTheWholeSchedule) {
  RunFixture fx;
  TMapCreationAlg p = Preset(gtRectangular, 4, 4, {1.0, 0.5, 0.1}, {1.0, 0.5, 0.1});
  p.Eps = 0;
  p.ExtrNum = 1;
  p.AdaptType = atLinearFractalGrowth;
  int iterations = 0;
  fx.Script->OnIteration = [&](TScript& s) {
    if (++iterations == 3) s.StopRun();
  };
  TMap* m = fx.Run(p);
  ASSERT_TRUE(fx.WaitForFinish());
  EXPECT_EQ(iterations, 3);
  EXPECT_EQ(m->Iteration, 3);
  EXPECT_EQ(m->Grid->NodeCount(), 16);
  EXPECT_TRUE(fx.Script->RunStopped);
  EXPECT_EQ(fx.Script->RunFailure, "");
  const std::vector<std::string> expected = {"Epoch 0 @16", "Finish @16"};
  EXPECT_EQ(fx.Events, expected);
  EXPECT_FALSE(IsBeingFitted(*m));
}

// A view changed while the run fits the map only asks for its scene; the
// next progress call, where the worker waits, builds it whole from the
// nodes of that iteration.
TEST(AutoMap, AViewChangeDuringARunIsBuiltAtTheNextIteration) {
  RunFixture fx;
  TMapCreationAlg p = Preset(gtRectangular, 4, 4, {1.0}, {1.0});
  p.Eps = 0;
  int iterations = 0;
  std::vector<int> asked;   // AskedScene at each progress call
  std::vector<bool> whole;  // the scene then equals a whole Update
  bool changed = false;
  fx.Script->OnIteration = [&](TScript& s) {
    TMap& m = *s.RunMap;
    asked.push_back(m.AskedScene);
    const TArray2D net = m.Layers[1]->Points->Points;
    {
      const TFitHandOver handOver(m);
      m.Update();
    }
    if (changed) whole.push_back(m.Layers[1]->Points->Points == net);
    if (++iterations == 4) s.StopRun();
  };
  TMap* m = fx.Run(p);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(fx.Main.RunUntil([&] {
    if (!changed && iterations == 2) {
      m->ViewType = kViewInternal;
      m->Update();
      EXPECT_NE(m->AskedScene, 0);
      changed = true;
    }
    return fx.Finishes >= 1 && !fx.Script->IsRunning();
  }));
  EXPECT_TRUE(changed);
  EXPECT_EQ(asked, std::vector<int>(4, 0));
  EXPECT_EQ(whole, std::vector<bool>(2, true));
  EXPECT_EQ(m->AskedScene, 0);
  EXPECT_FALSE(IsBeingFitted(*m));
}

TEST(AutoMap, StopDuringGrowthKeepsTheMapAsFitted) {
  RunFixture fx;
  TMapCreationAlg p = Preset(gtRectangular, 2, 1, {1.0}, {1.0});
  p.AdaptType = atLinearFractalGrowth;
  p.AdaptStopCondition = asmQuality;
  p.AdaptStopQuality = 0;  // would grow on and on
  int nodesAtStop = 0;
  fx.Script->OnIteration = [&](TScript& s) {
    if (s.RunMap->GrowthCount == 3 && nodesAtStop == 0) {
      nodesAtStop = s.RunMap->Grid->NodeCount();
      s.StopRun();
    }
  };
  TMap* m = fx.Run(p);
  ASSERT_TRUE(fx.WaitForFinish());
  EXPECT_EQ(nodesAtStop, 2 + 3);
  EXPECT_EQ(m->Grid->NodeCount(), nodesAtStop);
  EXPECT_EQ(m->GrowthCount, 3);
  EXPECT_TRUE(fx.Script->RunStopped);
  EXPECT_EQ(fx.Finishes, 1);
}

// asmNumIterations 5: a node is added before every test, so six nodes and
// five runs; the last node is not fitted.
TEST(AutoMap, GrowthByIterationCountAddsOneNodeMoreThanItRuns) {
  RunFixture fx;
  TMapCreationAlg p = Preset(gtRectangular, 2, 1, {1.0}, {1.0});
  p.AdaptType = atLinearFractalGrowth;
  p.AdaptStopNumIterations = 5;
  int runs = 0;
  int lastNodes = 0;
  fx.Script->OnIteration = [&](TScript& s) {
    const int nodes = s.RunMap->Grid->NodeCount();
    if (nodes != lastNodes) ++runs;
    lastNodes = nodes;
  };
  TMap* m = fx.Run(p);
  ASSERT_TRUE(fx.WaitForFinish());
  EXPECT_EQ(runs, 1 + 5);  // the epoch and five growth runs
  EXPECT_EQ(m->Grid->NodeCount(), 2 + 6);
  EXPECT_EQ(m->GrowthCount, 5);
}

// The map's iteration limit bounds the schedule as a whole: once passed,
// every later run makes one iteration.
TEST(AutoMap, IterationLimitCountsAcrossEpochs) {
  RunFixture fx;
  ASSERT_NE(fx.Run(Preset(gtRectangular, 4, 4, {}, {})), nullptr);
  TMap& m = *fx.Data->Maps[0];
  m.MaxNumIter = 5;
  m.Iteration = 1000;  // an earlier fit's count does not carry over
  TMapCreationAlg p = Preset(gtRectangular, 4, 4, {1.0, 0.5, 0.1}, {1.0, 0.5, 0.1});
  p.Eps = 0;
  ASSERT_NE(fx.Run(p), nullptr);
  ASSERT_TRUE(fx.WaitForFinish(2));
  EXPECT_EQ(m.Iteration, 6 + 1 + 1);
}

TEST(AutoMap, FailureEndsTheRunAndSaysWhy) {
  RunFixture fx;
  const TMapCreationAlg p = Preset(gtRectangular, 4, 4, {1.0, 0.1}, {1.0, 0.1});
  int iterations = 0;
  fx.Script->OnIteration = [&](TScript&) {
    if (++iterations == 2) throw TessavoError("drawing failed");
  };
  TMap* m = fx.Run(p);
  ASSERT_TRUE(fx.WaitForFinish());
  EXPECT_EQ(fx.Script->RunFailure, "drawing failed");
  EXPECT_FALSE(fx.Script->RunStopped);
  EXPECT_EQ(iterations, 2);
  EXPECT_EQ(m->Stop.load(), 1);
  EXPECT_FALSE(m->OnProgress);
  // The script is ready for the next run.
  fx.Script->OnIteration = nullptr;
  EXPECT_NE(fx.Run(p), nullptr);
  ASSERT_TRUE(fx.WaitForFinish(2));
  EXPECT_EQ(fx.Script->RunFailure, "");
}

}  // namespace
}  // namespace tessavo
