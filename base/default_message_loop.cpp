/*
 * Implements a sleeping task loop and the choice of loop for a thread. Posting threads fill the
 * queue and wake the loop only when its next deadline moves forward.
 */
#include "base/default_message_loop.h"

namespace nbase {

void DefaultMessageLoop::PostDelayedTask(Closure task, std::chrono::milliseconds delay) {
  if (delay.count() < 0) delay = std::chrono::milliseconds(0);
  if (queue_.Push(std::move(task), Clock::now() + delay)) {
    // Taking the lock orders the notify after a sleeper's last look at the queue.
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_one();
  }
}

void DefaultMessageLoop::Quit() {
  std::lock_guard<std::mutex> lock(mutex_);
  quit_ = true;
  wake_.notify_one();
}

void DefaultMessageLoop::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        if (quit_) {
          // Reset so that the loop could be run again; a Quit that came before Run still ends it
          // here.
          quit_ = false;
          queue_.Clear();
          return;
        }
        auto next = queue_.NextDeadline();
        if (next && *next <= Clock::now()) break;
        if (next)
          wake_.wait_until(lock, *next);
        else
          wake_.wait(lock);
      }
    }
    // The task runs with mutex_ released, because posting or quitting from inside it takes that
    // mutex.
    if (auto task = queue_.PopReady(Clock::now())) (*task)();
  }
}

MessageLoopFactory& UiLoopFactory() {
  static MessageLoopFactory factory;
  return factory;
}

void SetUiLoopFactory(MessageLoopFactory factory) { UiLoopFactory() = std::move(factory); }

std::unique_ptr<MessageLoop> CreateMessageLoop(LoopKind kind) {
  if (kind == LoopKind::kUi && UiLoopFactory()) return UiLoopFactory()();
  return std::make_unique<DefaultMessageLoop>();
}

}  // namespace nbase
