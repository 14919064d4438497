/*
 * Gives a thread its loop and runs the hooks around it, either on the caller's thread or on a new
 * one. Start and Stop belong to the owner, while Quit only needs the loop to exist.
 */
#include "base/framework_thread.h"

namespace nbase {

FrameworkThread::FrameworkThread(std::string name) : name_(std::move(name)) {}

FrameworkThread::~FrameworkThread() { Stop(); }

void FrameworkThread::RunLoop(LoopKind kind, const std::function<void()>& started) {
  {
    std::lock_guard<std::mutex> lock(loopMutex_);
    loop_ = CreateMessageLoop(kind);
  }
  Init();
  if (started) started();
  // Runs without loopMutex_, or Quit could never get in to end it.
  loop_->Run();
  Cleanup();
  // Cleanup comes first because it may still need the loop, for instance to unregister it.
  std::lock_guard<std::mutex> lock(loopMutex_);
  loop_.reset();
}

void FrameworkThread::RunOnCurrentThread(LoopKind kind) {
  running_ = true;
  RunLoop(kind, nullptr);
  running_ = false;
}

bool FrameworkThread::Start(LoopKind kind) {
  if (thread_.joinable()) return false;
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  auto signal = [&] {
    // Notifying under the lock keeps Start, and with it these locals, from going away before
    // notify_one returns.
    std::lock_guard<std::mutex> lock(m);
    started = true;
    cv.notify_one();
  };
  try {
    thread_ = std::thread([this, kind, signal] { RunLoop(kind, signal); });
  } catch (const std::system_error&) {
    return false;
  }
  std::unique_lock<std::mutex> lock(m);
  cv.wait(lock, [&] { return started; });
  running_ = true;
  return true;
}

void FrameworkThread::Quit() {
  std::lock_guard<std::mutex> lock(loopMutex_);
  if (loop_) loop_->Quit();
}

void FrameworkThread::Stop() {
  if (!thread_.joinable()) return;
  Quit();
  thread_.join();
  running_ = false;
}

}  // namespace nbase
