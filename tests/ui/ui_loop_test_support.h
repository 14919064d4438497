#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "base/framework_thread.h"
#include "base/thread_manager.h"
#include "ui/window/ui_loop.h"

// The test's main thread run as the program's UI thread: the platform's UI loop, registered as
// thread 0, `start` run in the initialisation hook. RunFor ends a loop that hangs after a deadline
// and fails the test then.
class UiThread : public nbase::FrameworkThread {
 public:
  explicit UiThread(std::function<void()> start) : FrameworkThread("MainThread"), start_(std::move(start)) {}

  void RunFor(std::chrono::milliseconds limit) {
    bool done = false;
    std::mutex m;
    std::condition_variable cv;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(m);
      if (!cv.wait_for(lock, limit, [&] { return done; })) {
        timedOut = true;
        Quit();
      }
    });
    ui::InstallUiLoop();
    RunOnCurrentThread(nbase::LoopKind::kUi);
    {
      std::lock_guard<std::mutex> lock(m);
      done = true;
    }
    cv.notify_one();
    watchdog.join();
    EXPECT_FALSE(timedOut) << "the UI loop did not end in time";
  }

  bool cleanedUp = false;
  bool timedOut = false;

 protected:
  void Init() override {
    Current() = this;
    nbase::ThreadManager::RegisterThread(nbase::kThreadUi, loop());
    start_();
  }
  void Cleanup() override {
    nbase::ThreadManager::UnregisterThread(nbase::kThreadUi);
    Current() = nullptr;
    cleanedUp = true;
  }

 private:
  friend UiThread* CurrentUiThread();
  static UiThread*& Current() {
    static UiThread* current = nullptr;
    return current;
  }
  std::function<void()> start_;
};

inline UiThread* CurrentUiThread() { return UiThread::Current(); }

// Ends the running UI thread's loop when `condition` holds (called from its tasks).
inline void QuitWhen(bool condition) {
  if (condition && CurrentUiThread()) CurrentUiThread()->Quit();
}
