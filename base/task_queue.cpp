/*
 * Holds pending tasks in a heap ordered by deadline, then by sequence number. Each method takes
 * the mutex itself, so any thread may call it.
 */
#include "base/task_queue.h"

namespace nbase {

bool TaskQueue::Push(Closure task, Clock::time_point deadline) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Strictly earlier: a task with an equal deadline runs after the present top, so no wake-up is
  // needed.
  bool earliest = tasks_.empty() || deadline < tasks_.top().deadline;
  tasks_.push(Pending{deadline, nextSequence_++, std::move(task)});
  return earliest;
}

std::optional<Closure> TaskQueue::PopReady(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty() || tasks_.top().deadline > now) return std::nullopt;
  // priority_queue::top is const; the task is moved out just before the pop discards it.
  Closure task = std::move(const_cast<Pending&>(tasks_.top()).task);
  tasks_.pop();
  return task;
}

std::optional<Clock::time_point> TaskQueue::NextDeadline() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return std::nullopt;
  return tasks_.top().deadline;
}

void TaskQueue::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_ = {};
}

}  // namespace nbase
