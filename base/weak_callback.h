#pragma once
#include <memory>
#include <utility>

#include "base/callback.h"

namespace nbase {

// Base for objects that posted tasks may outlive. A task wrapped by ToWeakCallback runs only while
// the object still exists; afterwards it is a no-op.
//
// The flag is checked on the thread that runs the task. Destroying the object on another thread
// while such a task is running is the owner's problem: the check guards against running late, not
// against concurrent destruction.
class SupportWeakCallback {
 public:
  SupportWeakCallback() = default;
  // A copy is a different object: it gets a flag of its own.
  SupportWeakCallback(const SupportWeakCallback&) : SupportWeakCallback() {}
  SupportWeakCallback& operator=(const SupportWeakCallback&) { return *this; }
  virtual ~SupportWeakCallback() = default;

  template <typename F>
  Closure ToWeakCallback(F&& task) const {
    std::weak_ptr<const bool> weak = alive_;
    return [weak, task = std::forward<F>(task)]() mutable {
      if (weak.lock()) task();
    };
  }

  std::weak_ptr<const bool> GetWeakFlag() const { return alive_; }

  // Drops every task bound so far. Derived destructors call it first when their members must not
  // be touched by a task that is already queued.
  void CancelWeakCallbacks() { alive_ = std::make_shared<const bool>(true); }

 private:
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace nbase
