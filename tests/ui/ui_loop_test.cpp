// The platform's UI loop, run as the program runs it: a framework thread with LoopKind::kUi on the
// test's main thread, registered as thread 0.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/framework_thread.h"
#include "base/task_queue.h"
#include "base/thread_manager.h"
#include "tests/ui/ui_loop_test_support.h"
#include "ui/window/ui_loop.h"

using namespace std::chrono_literals;

namespace {

TEST(UiLoop, PostedTasksKeepTheirOrderUnderLoadFromAnotherThread) {
  // Far more posts than a Windows message queue holds (10,000): the loop must not need one
  // message per task.
  constexpr int kPosts = 30000;
  std::vector<int> fromWorker, fromUi;
  int postersDone = 0;  // touched by UI tasks only
  std::thread worker;
  UiThread ui([&] {
    worker = std::thread([&] {
      for (int i = 0; i < kPosts; ++i) nbase::ThreadManager::PostTask(0, [&, i] { fromWorker.push_back(i); });
      nbase::ThreadManager::PostTask(0, [&] { QuitWhen(++postersDone == 2); });
    });
    // The UI thread posts to itself at the same time.
    for (int i = 0; i < kPosts; ++i) nbase::ThreadManager::PostTask(0, [&, i] { fromUi.push_back(i); });
    nbase::ThreadManager::PostTask(0, [&] { QuitWhen(++postersDone == 2); });
  });
  ui.RunFor(60s);
  worker.join();
  ASSERT_EQ(fromWorker.size(), static_cast<size_t>(kPosts));
  ASSERT_EQ(fromUi.size(), static_cast<size_t>(kPosts));
  for (int i = 0; i < kPosts; ++i) {
    ASSERT_EQ(fromWorker[i], i);
    ASSERT_EQ(fromUi[i], i);
  }
}

TEST(UiLoop, DelayedTasksRunByDeadlineAndNeverEarly) {
  struct Run {
    int id;
    std::chrono::milliseconds delay;
    nbase::Clock::time_point posted{}, ran{};
  };
  std::vector<Run> runs = {{3, 120ms}, {1, 40ms}, {0, 0ms}, {2, 80ms}, {4, 120ms}};
  std::vector<int> order;
  UiThread ui([&] {
    for (Run& r : runs) {
      r.posted = nbase::Clock::now();
      nbase::ThreadManager::PostDelayedTask(0, [&] {
        r.ran = nbase::Clock::now();
        order.push_back(r.id);
        if (order.size() == runs.size()) QuitWhen(true);
      }, r.delay);
    }
  });
  ui.RunFor(10s);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));  // equal delays in posting order
  for (const Run& r : runs) EXPECT_GE(r.ran - r.posted, r.delay) << "task " << r.id;
}

TEST(UiLoop, DelayedTaskPostedFromAnotherThreadWakesTheIdleLoop) {
  std::atomic<bool> ran{false};
  std::thread poster;
  UiThread ui([&] {
    poster = std::thread([&] {
      std::this_thread::sleep_for(30ms);  // let the loop go idle first
      nbase::ThreadManager::PostDelayedTask(0, [&] { ran = true; QuitWhen(true); }, 50ms);
    });
  });
  ui.RunFor(10s);
  poster.join();
  EXPECT_TRUE(ran);
}

TEST(UiLoop, QuitFromAnotherThreadEndsTheLoopBetweenTasks) {
  std::atomic<bool> started{false}, finished{false}, laterRan{false};
  std::thread quitter;
  UiThread ui([&] {
    nbase::ThreadManager::PostTask(0, [&] {
      started = true;
      std::this_thread::sleep_for(150ms);
      finished = true;
    });
    nbase::ThreadManager::PostTask(0, [&] { laterRan = true; });
    nbase::ThreadManager::PostDelayedTask(0, [&] { laterRan = true; }, 300ms);
    quitter = std::thread([&] {
      while (!started) std::this_thread::sleep_for(1ms);
      CurrentUiThread()->Quit();  // lands while the first task runs
    });
  });
  ui.RunFor(10s);
  quitter.join();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(laterRan);
  EXPECT_TRUE(ui.cleanedUp);
  EXPECT_FALSE(nbase::ThreadManager::PostTask(0, [] {}));
}

}  // namespace
