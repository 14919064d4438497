#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

#include "base/callback.h"

namespace nbase {

using Clock = std::chrono::steady_clock;

// The pending tasks of one thread, shared by every loop kind.
// - Tasks run by deadline; tasks with equal deadlines run in posting order.
// - An immediate task's deadline is the posting time, so immediate tasks keep posting order.
// - Safe to use from any thread.
class TaskQueue {
 public:
  // Adds a task. Returns true when it became the earliest pending task, so that a sleeping loop
  // must be woken (or its timer moved).
  bool Push(Closure task, Clock::time_point deadline);

  // Removes and returns the earliest task whose deadline has passed.
  std::optional<Closure> PopReady(Clock::time_point now);

  // Deadline of the earliest pending task.
  std::optional<Clock::time_point> NextDeadline() const;

  void Clear();

 private:
  struct Pending {
    Clock::time_point deadline;
    uint64_t sequence;
    Closure task;
  };
  struct Later {
    bool operator()(const Pending& a, const Pending& b) const {
      return a.deadline != b.deadline ? a.deadline > b.deadline : a.sequence > b.sequence;
    }
  };

  mutable std::mutex mutex_;
  std::priority_queue<Pending, std::vector<Pending>, Later> tasks_;
  uint64_t nextSequence_ = 0;
};

}  // namespace nbase
