#include "core/maps/fitfeed.h"

namespace tessavo {

bool TFitFeed::Push(const TFitPoint& point) {
  const std::lock_guard<std::mutex> hold(lock_);
  points_.push_back(point);
  const bool ask = !asked_;
  asked_ = true;
  return ask;
}

std::vector<TFitPoint> TFitFeed::Take() {
  const std::lock_guard<std::mutex> hold(lock_);
  std::vector<TFitPoint> taken;
  taken.swap(points_);
  asked_ = false;
  return taken;
}

bool TFitFeed::FrameDue(Clock::time_point now, Clock::duration pass) const {
  if (!drawn_) return true;
  return now >= floor_ && now + pass / 2 >= due_;
}

void TFitFeed::FrameDrawn(Clock::time_point start, Clock::time_point done) {
  // The next redraw is due a frame interval after this one was: a redraw
  // late by part of a pass makes the next one come that much sooner, so the
  // redraws come ten a second on the whole. One that fell a whole interval
  // behind (passes longer than the interval) starts afresh.
  due_ = drawn_ ? due_ + kFrameInterval : start + kFrameInterval;
  if (due_ < start) due_ = start + kFrameInterval;
  drawn_ = true;
  floor_ = done + 3 * (done - start);
}

}  // namespace tessavo
