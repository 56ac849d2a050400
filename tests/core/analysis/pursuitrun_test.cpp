/*
 * Tests the projection-pursuit runner: refusal texts for settings, log text helpers, the
 * synchronous RunPursuit with its loading lines, and the threaded TPursuitRun, which reports its
 * end through a main-thread dispatcher. QueueDispatcher stands in for the event loop: Invoke runs
 * a task at once, Post queues it, and RunUntil drains the queue on the test thread, so end
 * callbacks fire only while a test pumps it. PursuitData wraps generated records in a data set
 * without transforms, so loading lines can be checked against plain values or against one chosen
 * normalisation.
 */
#include "core/analysis/pursuitrun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "core/maps/calcthread.h"
#include "core/model/dataset.h"
#include "core/numerics/random.h"
#include "core/numerics/vectors.h"
#include "../elasticfixture.h"
#include "core/numtext.h"

namespace tessavo {
namespace {

using testing::CloudData;

// Posted tasks wait in a queue until the test runs them, as the main
// thread's event loop would.
class QueueDispatcher : public TMainThreadDispatcher {
public:
  // Runs the task at once on the calling thread.
  void Invoke(const std::function<void()>& task) override { task(); }
  // Post may be called from the worker thread, so the queue is guarded by the mutex.
  void Post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Runs the queued tasks until Done holds (at most about 60 s).
  bool RunUntil(const std::function<bool()>& done) {
    // At most 60000 rounds, sleeping 1 ms only when a round found no task; this gives the rough 60
    // s bound.
    for (int i = 0; i < 60000 && !done(); ++i) {
      std::deque<std::function<void()>> now;
      {
        std::lock_guard lock(mutex_);
        // The tasks are taken out under the lock and run after it is released, so a task that
        // posts again cannot block on the mutex, and its new task waits for the next round.
        now.swap(tasks_);
      }
      for (auto& t : now) t();
      if (now.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

// Sets only the number of kept dimensions and of vectors, leaving the other settings at their
// defaults.
TPursuitSettings Settings(int dims, int vectors) {
  TPursuitSettings s;
  s.NewDim = dims;
  s.VecNum = vectors;
  return s;
}

TEST(PursuitRun, SettingsTheDataCannotGiveAreRefusedBeforeTheRun) {
  struct Case {
    int dims, vectors, sample, iterations;
    bool onlyWhite;
    std::size_t fields, records;
    const char* refusal;
  };
  // Kept dimensions are capped by both fields and records; vectors may not exceed dimensions
  // unless only whitening is asked for; the sample must be 1 to 100 %, and at least one iteration
  // and one record are needed.
  const Case cases[] = {
      {3, 3, 100, 100, false, 4, 50, ""},
      {4, 2, 1, 1, false, 4, 4, ""},
      {5, 3, 100, 100, false, 4, 50, "The data set has 4 fields: at most 4 dimensions can be kept, not 5."},
      {3, 3, 100, 100, false, 4, 2, "The data set has 2 records: at most 2 dimensions can be kept, not 3."},
      {0, 1, 100, 100, false, 4, 50, "Keep at least one dimension."},
      {2, 3, 100, 100, false, 4, 50, "At most 2 vectors can be found in 2 dimensions, not 3."},
      {2, 3, 100, 100, true, 4, 50, ""},  // only whitening searches no vector
      {2, 0, 100, 100, false, 4, 50, "Calculate at least one vector."},
      {2, 1, 0, 100, false, 4, 50, "The sample size must be 1 to 100 % of all records."},
      {2, 1, 100, 0, false, 4, 50, "Allow at least one iteration."},
      {2, 1, 100, 100, false, 0, 0, "The data set has no records to search."},
  };
  for (const Case& c : cases) {
    TPursuitSettings s = Settings(c.dims, c.vectors);
    s.SamplePercent = c.sample;
    s.MaxIterations = c.iterations;
    s.OnlyWhite = c.onlyWhite;
    EXPECT_EQ(PursuitSettingsRefusal(s, c.fields, c.records), c.refusal) << c.dims << " " << c.vectors;
  }
  TPursuitSettings s = Settings(2, 2);
  // Each start vector must have as many components as there are kept dimensions, and there must be
  // at least as many as the vectors asked for.
  s.StartVectors = {{1, 0}, {0, 1, 0}};
  EXPECT_EQ(PursuitSettingsRefusal(s, 3, 10), "The start vectors have 3 components, not 2.");
  s.StartVectors = {{1, 0}};
  EXPECT_EQ(PursuitSettingsRefusal(s, 3, 10), "The start vectors are fewer than the vectors asked for.");
}

TEST(PursuitRun, LogTexts) {
  struct Case {
    double v;
    const char* text;
  };
  // Each text is at most five characters: -0.3754 is cut to "-0.37", and -1.5e-7 to "-1.5E".
  const Case cases[] = {{0.3754, "0.375"}, {-0.3754, "-0.37"}, {12, "12"}, {-1.5e-7, "-1.5E"}, {0, "0"}};
  for (const Case& c : cases) EXPECT_EQ(ContrastText(c.v), c.text);
  // FitText cuts or pads to a width counted in characters rather than bytes, as the Cyrillic cases
  // show.
  EXPECT_EQ(FitText("Sepal length", 10), "Sepal leng");
  EXPECT_EQ(FitText("a", 10), "a         ");
  EXPECT_EQ(FitText("Длина лепестка", 10), "Длина лепе");
  EXPECT_EQ(FitText("Ширина", 10), "Ширина    ");
  EXPECT_EQ(FitText("", 3), "   ");
}

// A data set of the records whose field names and transforms the loadings use.
struct PursuitData {
  TData Data;
  explicit PursuitData(const TArray2D& values, const TArray1S& names) {
    const std::size_t d = names.size();
    Data.Dimension = static_cast<int>(d);
    Data.RecordCount = static_cast<int>(values.size());
    Data.Values = values;
    Data.FieldNames = names;
    Data.LogFlags = Data.HypTanFlags = Data.UnitIntFlags = Data.SigFlags = TArray1B(d, 0);
    Data.NormStatLow.assign(4, TArray1D(d, 0.0));
    Data.NormStatHigh.assign(4, TArray1D(d, 0.0));
  }
};

TEST(PursuitRun, TheLogOfARunAndOfOnlyWhitening) {
  const TArray2D records = CloudData(200, 4, 3);
  PursuitData pd(records, {"a", "second field", "c", "d"});
  TArray1S log;
  const auto add = [&](const std::string& l) { log.push_back(l); };

  EFastICA white;
  TPursuitSettings s = Settings(3, 3);
  // Only whitening logs two lines, and both the directions and the vectors equal the whitening
  // basis.
  s.OnlyWhite = true;
  RunPursuit(records, s, white, add);
  EXPECT_EQ(log, (TArray1S{"The data is white...", "Calculate..."}));
  EXPECT_EQ(white.Directions, white.Basis);
  EXPECT_EQ(white.Vectors, white.Basis);
  TArray1S loadings = PursuitLoadingLines(white, pd.Data);
  ASSERT_EQ(loadings.size(), 4u);
  EXPECT_EQ(loadings[1].substr(0, 10), "second fie");
  EXPECT_EQ(loadings[0].substr(0, 10), "a         ");
  for (const std::string& l : loadings) {
    // Three columns of a blank and at most 5 characters.
    std::size_t blanks = 0;
    // Counts column starts: a blank at position 10, or a blank that follows a non-blank.
    for (std::size_t i = 10; i < l.size(); ++i) blanks += l[i] == ' ' && (i == 10 || l[i - 1] != ' ');
    EXPECT_EQ(blanks, 3u) << l;
  }
  EXPECT_EQ(loadings[2], "c          " + FormatGeneral(white.Basis[0][2]).substr(0, 5) + " " +
                             FormatGeneral(white.Basis[1][2]).substr(0, 5) + " " +
                             FormatGeneral(white.Basis[2][2]).substr(0, 5));

  log.clear();
  EFastICA ica;
  s = Settings(3, 2);
  // Given start vectors fix the run; the log holds two opening lines, then one line per vector.
  s.StartVectors = {{1, 0, 0}, {0, 1, 0}};
  RunPursuit(records, s, ica, add);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], PursuitVectorLine(ica, 0));
  EXPECT_EQ(log[2].rfind("B:", 0), 0u);
  EXPECT_NE(log[2].find(" A:"), std::string::npos);
  // The last line ends with the iteration count taken from the run's log as an integer.
  EXPECT_EQ(log[3].substr(log[3].find(" I:")), " I:" + std::to_string(static_cast<int>(ica.Log[1][2])));
  // Two vectors give two 6-character columns after the 10-character name.
  EXPECT_EQ(PursuitLoadingLines(ica, pd.Data)[0].size(), 10u + 2 * 6);
}

// The loadings are logged in the table's units: each goes back through its
// field's normalisation.
TEST(PursuitRun, LoadingsOfNormalisedFieldsInTableUnits) {
  PursuitData pd({{0, 0}, {1, 1}}, {"a", "b"});
  // Field a takes its loadings back through value * deviation + mean: 0.5 * 2 + 1 = 2 and -1.5 * 2
  // + 1 = -2; b has no flags, so its loadings stay as they are.
  pd.Data.SigFlags = {1, 0};
  pd.Data.NormStatHigh[1] = {1, 0};    // mean of a
  pd.Data.NormStatLow[1] = {2, 1};     // standard deviation of a
  EFastICA r;
  r.Directions = {{0.5, 0.25}, {-1.5, 1}};
  EXPECT_EQ(PursuitLoadingLines(r, pd.Data), (TArray1S{"a          2 -2", "b          0.25 1"}));
}

TEST(PursuitRun, TheSameStartVectorsGiveTheSameVectors) {
  const TArray2D records = CloudData(300, 4, 9);
  QueueDispatcher d;
  std::shared_ptr<EFastICA> first, second;
  TArray2D starts;
  {
    // The run sits in its own block so that it is gone before the second run starts; the start
    // vectors are read right after construction.
    TPursuitRun run(records, Settings(4, 3), d, {}, [&](std::shared_ptr<EFastICA> r, const std::string&, bool) {
      first = std::move(r);
    });
    starts = run.StartVectors();
    ASSERT_TRUE(d.RunUntil([&] { return !run.Running(); }));
  }
  ASSERT_TRUE(first);
  ASSERT_EQ(starts.size(), 3u);
  // Each generated start vector has unit length.
  for (const TArray1D& v : starts) EXPECT_NEAR(SqrNorm(v), 1.0, 1e-12);
  EXPECT_EQ(first->StartVectors, starts);
  TPursuitSettings again = Settings(4, 3);
  again.StartVectors = starts;
  // A fourth vector is added; only the first three are used.
  RandomUnitVector(4, again.StartVectors.emplace_back());  // one more than needed is fine
  TPursuitRun run(records, again, d, {}, [&](std::shared_ptr<EFastICA> r, const std::string&, bool) {
    second = std::move(r);
  });
  ASSERT_TRUE(d.RunUntil([&] { return !run.Running(); }));
  ASSERT_TRUE(second);
  // Equal start vectors give exactly equal vectors and directions.
  EXPECT_EQ(second->Vectors, first->Vectors);
  EXPECT_EQ(second->Directions, first->Directions);
}

TEST(PursuitRun, AStoppedRunEndsWithoutAResult) {
  // The large cloud keeps the run busy while Stop is called.
  const TArray2D records = CloudData(40000, 8, 4);
  QueueDispatcher d;
  TArray1S log;
  bool ended = false, stopped = false;
  // result starts non-null, so the null check below proves that the end callback cleared it.
  std::shared_ptr<EFastICA> result = std::make_shared<EFastICA>();
  TPursuitSettings s = Settings(8, 8);
  TPursuitRun run(records, s, d, [&](const std::string& l) { log.push_back(l); },
                  [&](std::shared_ptr<EFastICA> r, const std::string& failure, bool wasStopped) {
                    ended = true;
                    stopped = wasStopped;
                    result = std::move(r);
                    EXPECT_EQ(failure, "");
                  });
  // Right after the start, Running stays true until the end is delivered through the queue.
  run.Stop();
  EXPECT_TRUE(run.Running());  // until the end is handed to this thread
  ASSERT_TRUE(d.RunUntil([&] { return ended; }));
  EXPECT_FALSE(run.Running());
  EXPECT_TRUE(stopped);
  EXPECT_EQ(result, nullptr);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Whitening data...");
}

TEST(PursuitRun, AFailureIsHandedOverWithItsReason) {
  TArray2D records = CloudData(50, 3, 2);
  // The third column copies the first, so the third kept dimension has no variance of its own.
  for (TArray1D& r : records) r[2] = r[0];  // the third dimension has no variance of its own
  QueueDispatcher d;
  std::string failure;
  bool ended = false;
  TPursuitRun run(records, Settings(3, 1), d, {}, [&](std::shared_ptr<EFastICA> r, const std::string& f, bool s) {
    ended = true;
    failure = f;
    EXPECT_EQ(r, nullptr);
    EXPECT_FALSE(s);
  });
  ASSERT_TRUE(d.RunUntil([&] { return ended; }));
  EXPECT_EQ(failure, "Projection pursuit: kept dimension 3 has no variance; keep fewer dimensions.");
  // Settings the data cannot give start nothing.
  EXPECT_THROW(TPursuitRun(records, Settings(4, 1), d, {}, {}), TessavoError);
}

TEST(PursuitRun, EachThreadHasItsOwnAccuracy) {
  // Setting NumericAccuracy on another thread leaves this thread's value unchanged.
  const double before = NumericAccuracy;
  std::thread([] { NumericAccuracy = 1.0; }).join();
  EXPECT_EQ(NumericAccuracy, before);
}

}  // namespace
}  // namespace tessavo
