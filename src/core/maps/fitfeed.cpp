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
  return !drawn_ || (now >= floor_ && now + pass >= soft_);
}

void TFitFeed::FrameDrawn(Clock::time_point start, Clock::time_point done) {
  drawn_ = true;
  soft_ = start + kFrameInterval;
  floor_ = done + 3 * (done - start);
}

}  // namespace tessavo
