#include "core/maps/fitfeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tessavo {
namespace {

using Clock = TFitFeed::Clock;
using std::chrono::milliseconds;

// The main thread is asked once for any number of points that come before it
// takes them, and gets every one in order.
TEST(FitFeed, QueuesEveryPointAndAsksOnce) {
  TFitFeed feed;
  EXPECT_TRUE(feed.Take().empty());
  EXPECT_TRUE(feed.Push({0, 3, 2, 1}));
  EXPECT_FALSE(feed.Push({1, 2.5, 2, 1}));
  EXPECT_FALSE(feed.Push({2, 2.25, 2, 1}));
  const std::vector<TFitPoint> taken = feed.Take();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0], (TFitPoint{0, 3, 2, 1}));
  EXPECT_EQ(taken[2], (TFitPoint{2, 2.25, 2, 1}));
  EXPECT_TRUE(feed.Take().empty());
  // Taken: the next point asks again.
  EXPECT_TRUE(feed.Push({3, 2, 2, 1}));
  EXPECT_EQ(feed.Take().size(), 1u);
}

// A worker pushing while the main thread takes loses nothing and repeats
// nothing; each ask is answered by a take.
TEST(FitFeed, WorkerAndMainThreadTogether) {
  TFitFeed feed;
  constexpr int kPoints = 20000;
  std::atomic<int> asks{0};
  std::thread worker([&] {
    for (int i = 0; i < kPoints; ++i)
      if (feed.Push({double(i), 0, 0, 0})) asks.fetch_add(1);
  });
  std::vector<TFitPoint> all;
  int takes = 0;
  while (all.size() < static_cast<std::size_t>(kPoints)) {
    const std::vector<TFitPoint> part = feed.Take();
    takes += part.empty() ? 0 : 1;
    all.insert(all.end(), part.begin(), part.end());
  }
  worker.join();
  for (int i = 0; i < kPoints; ++i) ASSERT_EQ(all[static_cast<std::size_t>(i)].X, double(i));
  EXPECT_LE(asks.load(), takes + 1);
  EXPECT_GE(asks.load(), 1);
}

// Redraws: the first pass always; then at the end of the pass nearest to
// the time the next is due, a frame interval after the last; never sooner
// than three hand-overs after the last, so a slow scene holds the fit back
// by at most a quarter.
TEST(FitFeed, PacesTheRedraws) {
  struct Case {
    const char* what;
    int handOverMs;  // how long the last redraw held the worker
    int nowMs;       // when the pass ends, from the last redraw's start
    int passMs;      // how long the pass took
    bool due;
  };
  const Case cases[] = {
      {"well inside the interval", 5, 40, 30, false},
      {"the next pass ends nearer", 5, 75, 30, false},
      {"this pass ends nearer", 5, 90, 30, true},
      {"past the interval", 5, 130, 30, true},
      {"slow passes: every one", 5, 200, 200, true},
      {"slow scene: three hand-overs after it", 50, 150, 30, false},
      {"slow scene: then", 50, 200, 30, true},
  };
  for (const Case& c : cases) {
    TFitFeed feed;
    const Clock::time_point t0 = Clock::now();
    EXPECT_TRUE(feed.FrameDue(t0, milliseconds(1))) << "the first pass";
    feed.FrameDrawn(t0, t0 + milliseconds(c.handOverMs));
    EXPECT_EQ(feed.FrameDue(t0 + milliseconds(c.nowMs), milliseconds(c.passMs)), c.due) << c.what;
  }
  EXPECT_EQ(TFitFeed::kFrameInterval, milliseconds(100));
}

// Over a run the redraws come ten a second whatever the passes' length
// below the interval (a late one brings the next forward), and every pass is
// drawn when the passes are longer.
TEST(FitFeed, TenRedrawsASecond) {
  struct Case {
    int passMs, seconds, fewest, most;
  };
  for (const Case& c : {Case{35, 10, 99, 101}, Case{55, 10, 99, 101}, Case{7, 10, 99, 101},
                        Case{99, 10, 99, 101}, Case{250, 10, 40, 40}}) {
    TFitFeed feed;
    const Clock::time_point t0 = Clock::now();
    int frames = 0;
    for (int t = c.passMs; t <= c.seconds * 1000; t += c.passMs) {
      const Clock::time_point now = t0 + milliseconds(t);
      if (feed.FrameDue(now, milliseconds(c.passMs))) {
        ++frames;
        feed.FrameDrawn(now, now + std::chrono::microseconds(500));
      }
    }
    EXPECT_GE(frames, c.fewest) << "passes of " << c.passMs << " ms";
    EXPECT_LE(frames, c.most) << "passes of " << c.passMs << " ms";
  }
}

}  // namespace
}  // namespace tessavo
