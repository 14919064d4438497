#pragma once
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "sys/thread_priority.h"

// A worker lowers itself; the test's thread, which must keep its own priority, restores it. The
// worker reads its priority after each step with `callerPriority` (the system's own numbers).
template <typename CallerPriority>
void CheckLowerAndRestore(CallerPriority callerPriority, int lowest, bool mayRaise) {
  const int before = callerPriority();
  std::promise<LoweredThread> loweredThread;
  std::promise<void> restoredThread;
  int lowered = 0, restored = 0;
  std::thread worker([&] {
    LoweredThread self = LoweredThread::LowerThisThread();
    lowered = callerPriority();
    loweredThread.set_value(std::move(self));
    restoredThread.get_future().wait();
    restored = callerPriority();
  });
  LoweredThread handle = loweredThread.get_future().get();
  EXPECT_EQ(callerPriority(), before) << "only the calling thread is lowered";
  handle.Restore();
  restoredThread.set_value();
  worker.join();
  EXPECT_EQ(lowered, lowest);
  if (mayRaise) {
    EXPECT_EQ(restored, before);
  }
}
