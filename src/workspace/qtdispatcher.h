// The hand-over from map-fitting workers to the user-interface thread.
#pragma once

#include "core/maps/calcthread.h"

namespace tessavo {

// Runs worker tasks in the thread of the QApplication: Invoke through a
// blocking queued call (run at once when called from that thread), Post
// through a queued call. The main thread never waits for a worker.
class TQtDispatcher : public TMainThreadDispatcher {
public:
  void Invoke(const std::function<void()>& task) override;
  void Post(std::function<void()> task) override;
};

// The program's one dispatcher.
TQtDispatcher& GuiDispatcher();

}  // namespace tessavo
