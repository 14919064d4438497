#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "base/callback.h"

namespace nbase {

// A thread's task loop. The UI thread's loop is the platform's (installed with SetUiLoopFactory);
// other threads use DefaultMessageLoop.
// - Tasks run on the loop's thread, by deadline, equal deadlines in posting order.
// - Posting never runs the task synchronously, and may happen from any thread.
// - Quit may be called from any thread; the loop ends between tasks, never inside one, and the
//   tasks still queued are dropped.
class MessageLoop {
 public:
  virtual ~MessageLoop() = default;

  virtual void PostDelayedTask(Closure task, std::chrono::milliseconds delay) = 0;
  void PostTask(Closure task) { PostDelayedTask(std::move(task), std::chrono::milliseconds(0)); }

  // Runs tasks until Quit.
  virtual void Run() = 0;
  virtual void Quit() = 0;
};

enum class LoopKind { kDefault, kUi };

using MessageLoopFactory = std::function<std::unique_ptr<MessageLoop>()>;

// Installs the loop used for LoopKind::kUi. Without one, the UI thread gets a default loop.
void SetUiLoopFactory(MessageLoopFactory factory);

std::unique_ptr<MessageLoop> CreateMessageLoop(LoopKind kind);

}  // namespace nbase
