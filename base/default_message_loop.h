#pragma once
#include <condition_variable>
#include <mutex>

#include "base/message_loop.h"
#include "base/task_queue.h"

namespace nbase {

// The task loop of a non-UI thread: sleeps on a condition variable until the earliest deadline.
class DefaultMessageLoop : public MessageLoop {
 public:
  void PostDelayedTask(Closure task, std::chrono::milliseconds delay) override;
  void Run() override;
  void Quit() override;

 private:
  TaskQueue queue_;
  std::mutex mutex_;  // guards quit_ and the sleep
  std::condition_variable wake_;
  bool quit_ = false;
};

}  // namespace nbase
