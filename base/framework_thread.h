#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/message_loop.h"
#include "base/weak_callback.h"

namespace nbase {

// A thread with a task loop and two hooks: Init runs on the thread before its loop starts,
// Cleanup on the thread after the loop has ended.
// - RunOnCurrentThread returns only after the loop has ended and Cleanup has run.
// - Start returns after the new thread has run Init (it waits without a time-out).
// - Stop asks the loop to quit, which happens between tasks, and waits for the thread to end:
//   a task that is running is finished first, however long it takes.
class FrameworkThread : public SupportWeakCallback {
 public:
  explicit FrameworkThread(std::string name);
  ~FrameworkThread() override;

  FrameworkThread(const FrameworkThread&) = delete;
  FrameworkThread& operator=(const FrameworkThread&) = delete;

  void RunOnCurrentThread(LoopKind kind);
  bool Start(LoopKind kind = LoopKind::kDefault);
  void Stop();
  bool IsRunning() const { return running_; }

  // Ends the loop; callable from any thread while the loop exists.
  void Quit();

  const std::string& name() const { return name_; }
  // The loop of a running thread; null before it runs and after it ended.
  MessageLoop* loop() const { return loop_.get(); }

 protected:
  virtual void Init() {}
  virtual void Cleanup() {}

 private:
  void RunLoop(LoopKind kind, const std::function<void()>& started);

  std::string name_;
  std::thread thread_;
  std::unique_ptr<MessageLoop> loop_;
  std::mutex loopMutex_;  // guards loop_ against Quit from another thread
  std::atomic<bool> running_{false};
};

}  // namespace nbase
