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

// LoweredUntilWaitedFor in both orders: a worker lowered and then waited for, and a worker that
// lowers itself only after the wait began (it must not stay low while someone waits). Either way
// it ends at its former priority.
template <typename CallerPriority>
void CheckLoweredUntilWaitedFor(CallerPriority callerPriority, int lowest, bool mayRaise) {
  for (const bool waitedFirst : {false, true}) {
    SCOPED_TRACE(waitedFirst ? "waited for before it lowers itself" : "lowered, then waited for");
    const int before = callerPriority();
    LoweredUntilWaitedFor priority;
    std::promise<void> loweredItself, waitedFor;
    int lowered = 0, after = 0;
    if (waitedFirst) priority.WaitedFor();
    std::thread worker([&] {
      priority.LowerThisThread();
      lowered = callerPriority();
      loweredItself.set_value();
      waitedFor.get_future().wait();
      after = callerPriority();
    });
    loweredItself.get_future().wait();
    if (!waitedFirst) priority.WaitedFor();
    waitedFor.set_value();
    worker.join();
    EXPECT_EQ(callerPriority(), before) << "only the worker is lowered";
    if (!waitedFirst) EXPECT_EQ(lowered, lowest);
    if (mayRaise) {
      if (waitedFirst) EXPECT_EQ(lowered, before);
      EXPECT_EQ(after, before);
    }
  }
}
