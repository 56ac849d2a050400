// A main thread for core tests: the test thread drains a queue of the tasks
// that worker threads hand over through TMainThreadDispatcher.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/maps/calcthread.h"

namespace tessavo::testing {

// The test thread plays the main thread: it drains a queue of tasks that
// workers hand over.
class QueueDispatcher : public TMainThreadDispatcher {
public:
  const std::thread::id MainThread = std::this_thread::get_id();

  void Invoke(const std::function<void()>& task) override {
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    Post([&] {
      task();
      done.set_value();
    });
    ran.wait();
  }
  // Signals while it holds the lock: once the test thread has taken the task
  // it may end and destroy the dispatcher, so the worker must be done with
  // the condition variable by then.
  void Post(std::function<void()> task) override {
    std::lock_guard lock(Mutex_);
    Tasks_.push_back(std::move(task));
    Ready_.notify_one();
  }
  // Runs the handed-over tasks until done() holds; false after a minute.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(Mutex_);
        if (!Ready_.wait_until(lock, deadline, [&] { return !Tasks_.empty(); })) return false;
        task = std::move(Tasks_.front());
        Tasks_.pop_front();
      }
      task();
    }
    return true;
  }

private:
  std::mutex Mutex_;
  std::condition_variable Ready_;
  std::deque<std::function<void()>> Tasks_;
};

}  // namespace tessavo::testing
