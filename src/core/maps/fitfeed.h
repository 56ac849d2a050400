// What a fit's worker hands to a window that follows the run without making
// the worker wait for it: the energies of every pass, queued in order for
// the main thread to take when it is free, and the pacing of the redraws.
//
// The worker queues the point of each pass (Push) and is told when the main
// thread has to be asked to take them (nothing was waiting), so a busy main
// thread gets one call for any number of passes and loses none of them. A
// redraw needs the map whole, so the worker hands it over and waits while
// the main thread brings the scene up to date; FrameDue says when: at the
// end of the pass nearest to the time the redraw is due, ten a second (a
// redraw that came late brings the next one forward, so they keep to ten a
// second on the whole; passes longer than that are each drawn), and never
// sooner than three times the last hand-over's length after it, so a scene
// that is slow to build holds the fit back by at most a quarter. The
// drawing itself then overlaps the next passes.
//
// Threading: Push from the worker, Take from the main thread, any number of
// times, under the feed's own lock; FrameDue and FrameDrawn from the worker
// only.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "core/model/map.h"

namespace tessavo {

class TFitFeed {
public:
  using Clock = std::chrono::steady_clock;
  // The time between two redraws on the whole while the passes are shorter.
  static constexpr Clock::duration kFrameInterval = std::chrono::milliseconds(100);

  // Queues a pass's point; true when nothing was waiting, so the main
  // thread has to be asked to Take.
  bool Push(const TFitPoint& point);
  // The points queued since the last Take, in the order they came.
  std::vector<TFitPoint> Take();

  // A pass ending at now after lasting pass: true when the map is to be
  // redrawn now. The first pass of a run always is.
  bool FrameDue(Clock::time_point now, Clock::duration pass) const;
  // A redraw handed over at start was done at done.
  void FrameDrawn(Clock::time_point start, Clock::time_point done);

private:
  std::mutex lock_;
  std::vector<TFitPoint> points_;
  bool asked_ = false;
  bool drawn_ = false;
  Clock::time_point due_{};    // when the next redraw is due
  Clock::time_point floor_{};  // three hand-overs after the last was done
};

}  // namespace tessavo
