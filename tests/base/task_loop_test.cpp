/*
 * Tests the task loop, its queue and the threads that run it. Tasks reach a loop directly or
 * through ThreadManager, which finds it by the number a thread registers in Init() and gives up in
 * Cleanup(). The tests cover the order of plain and delayed tasks, posting to a number nobody
 * holds, and what Start(), Stop() and RunOnCurrentThread() guarantee when they return. Several
 * rely on short sleeps to make a wrong order visible.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/default_message_loop.h"
#include "base/framework_thread.h"
#include "base/thread_manager.h"

using namespace std::chrono_literals;

namespace {

// A background thread registered under an identifier, as the program's worker thread is.
class RegisteredThread : public nbase::FrameworkThread {
 public:
  explicit RegisteredThread(int id) : FrameworkThread("test"), id_(id) {}
  // Stop() belongs in this destructor: once it has finished, id_ is gone and a virtual call no
  // longer reaches this class's Cleanup(), so the number would stay registered.
  ~RegisteredThread() override { Stop(); }

 protected:
  // Start() returns only after Init(), so a test may post to the number straight after starting
  // the thread.
  void Init() override { nbase::ThreadManager::RegisterThread(id_, loop()); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(id_); }

 private:
  int id_;
};

// Records values from any thread and lets the test wait for a count.
class Recorder {
 public:
  void Add(int v) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(v);
    cv_.notify_all();
  }
  // Gives up after 10 seconds and returns what has arrived, so a lost task shows as a short list
  // and not as a hanging test.
  std::vector<int> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, 10s, [&] { return values_.size() >= count; });
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int> values_;
};

TEST(TaskLoop, RunsPostedTasksInPostingOrder) {
  RegisteredThread thread(1);
  ASSERT_TRUE(thread.Start());
  Recorder r;
  for (int i = 0; i < 1000; ++i) nbase::ThreadManager::PostTask(1, [&r, i] { r.Add(i); });
  std::vector<int> got = r.WaitFor(1000);
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[i], i);
}

TEST(TaskLoop, DelayedTasksRunByDeadlineAndEqualDeadlinesInPostingOrder) {
  nbase::DefaultMessageLoop loop;
  std::vector<int> order;
  // Posted as 60, 20, 0 and 40 ms, and expected as 0, 1, 2, 3: the deadline decides, not the
  // posting. Quit comes last, at 100 ms.
  loop.PostDelayedTask([&] { order.push_back(3); }, 60ms);
  loop.PostDelayedTask([&] { order.push_back(1); }, 20ms);
  loop.PostTask([&] { order.push_back(0); });
  loop.PostDelayedTask([&] { order.push_back(2); }, 40ms);
  loop.PostDelayedTask([&] { loop.Quit(); }, 100ms);
  loop.Run();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));

  // Posted delays rarely produce exactly equal deadlines, so the queue is fed directly for that.
  nbase::TaskQueue queue;
  auto deadline = nbase::Clock::now();
  // All five share one deadline, so only the posting order can separate them. PopReady gets that
  // same instant, which already counts as due.
  for (int i = 0; i < 5; ++i) queue.Push([&order, i] { order.push_back(10 + i); }, deadline);
  order.clear();
  while (auto task = queue.PopReady(deadline)) (*task)();
  EXPECT_EQ(order, (std::vector<int>{10, 11, 12, 13, 14}));
}

TEST(TaskLoop, DelayedTaskWaitsForItsDelay) {
  nbase::DefaultMessageLoop loop;
  auto start = nbase::Clock::now();
  nbase::Clock::time_point ran;
  loop.PostDelayedTask([&] { ran = nbase::Clock::now(); loop.Quit(); }, 50ms);
  loop.Run();
  EXPECT_GE(ran - start, 50ms);
}

TEST(TaskLoop, PostingToAnUnregisteredThreadDoesNothing) {
  std::atomic<bool> ran{false};
  EXPECT_FALSE(nbase::ThreadManager::PostTask(7, [&] { ran = true; }));
  EXPECT_FALSE(nbase::ThreadManager::PostDelayedTask(7, [&] { ran = true; }, 1ms));
  {
    RegisteredThread thread(7);
    ASSERT_TRUE(thread.Start());
  }
  // Stopped and unregistered again.
  EXPECT_FALSE(nbase::ThreadManager::PostTask(7, [&] { ran = true; }));
  // Leaves time for a task that was queued by mistake, the 1 ms one included, to run and be
  // noticed.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(ran);
}

TEST(TaskLoop, StartReturnsAfterInitHasRun) {
  struct Thread : nbase::FrameworkThread {
    Thread() : FrameworkThread("init") {}
    ~Thread() override { Stop(); }
    void Init() override {
      // Without this pause Init() might finish in time by luck even if Start() did not wait for
      // it.
      std::this_thread::sleep_for(30ms);
      initialised = true;
    }
    std::atomic<bool> initialised{false};
  } thread;
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.initialised);
  EXPECT_TRUE(thread.IsRunning());
}

TEST(TaskLoop, StopWaitsForTheRunningTaskAndDropsTheRest) {
  RegisteredThread thread(1);
  ASSERT_TRUE(thread.Start());
  std::atomic<bool> started{false}, finished{false}, laterRan{false};
  nbase::ThreadManager::PostTask(1, [&] {
    started = true;
    // Long enough for Stop() to be called while this task still runs; the wait on started below
    // makes sure that it has begun.
    std::this_thread::sleep_for(150ms);
    finished = true;
  });
  nbase::ThreadManager::PostTask(1, [&] { laterRan = true; });
  while (!started) std::this_thread::sleep_for(1ms);
  thread.Stop();  // the quit request lands while the first task runs
  EXPECT_TRUE(finished);
  EXPECT_FALSE(laterRan);
  EXPECT_FALSE(thread.IsRunning());
}

TEST(TaskLoop, RunOnCurrentThreadReturnsAfterCleanup) {
  struct Thread : nbase::FrameworkThread {
    Thread() : FrameworkThread("ui") {}
    void Init() override {
      nbase::ThreadManager::RegisterThread(0, loop());
      // The number must be registered before this post. The delayed Quit() is what ends the loop
      // and lets RunOnCurrentThread return.
      nbase::ThreadManager::PostDelayedTask(0, [this] { Quit(); }, 10ms);
    }
    void Cleanup() override {
      nbase::ThreadManager::UnregisterThread(0);
      cleanedUp = true;
    }
    bool cleanedUp = false;
  } ui;
  ui.RunOnCurrentThread(nbase::LoopKind::kUi);
  EXPECT_TRUE(ui.cleanedUp);
  EXPECT_FALSE(nbase::ThreadManager::PostTask(0, [] {}));
}

}  // namespace
