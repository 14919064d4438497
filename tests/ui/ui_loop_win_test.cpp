// What only the Win32 UI loop does: it ends on the thread's quit message, and its tasks also run
// inside a modal message loop (a message box, the folder browser) that a task has entered.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "base/task_queue.h"
#include "tests/ui/ui_loop_test_support.h"

using namespace std::chrono_literals;

namespace {

TEST(UiLoopWin, PostQuitMessageEndsTheLoopAndDropsTheRest) {
  bool laterRan = false;
  UiThread ui([&] {
    nbase::ThreadManager::PostTask(0, [] { PostQuitMessage(0); });
    nbase::ThreadManager::PostDelayedTask(0, [&] { laterRan = true; }, 200ms);
  });
  ui.RunFor(10s);
  EXPECT_TRUE(ui.cleanedUp);
  EXPECT_FALSE(laterRan);
}

TEST(UiLoopWin, TasksRunInsideAModalLoopInPostingOrder) {
  std::vector<int> order;
  UiThread ui([&] {
    nbase::ThreadManager::PostTask(0, [&] {
      order.push_back(0);
      bool closed = false;
      nbase::ThreadManager::PostTask(0, [&] { order.push_back(2); });
      nbase::ThreadManager::PostDelayedTask(0, [&] { order.push_back(3); closed = true; }, 30ms);
      // A modal loop as a dialog runs it: only window messages, until the dialog closes (or a
      // deadline passes, so that a failure cannot hang the test).
      auto limit = nbase::Clock::now() + 5s;
      MSG msg;
      while (!closed && nbase::Clock::now() < limit) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      }
      order.push_back(4);
    });
    nbase::ThreadManager::PostTask(0, [&] { order.push_back(1); });
    nbase::ThreadManager::PostDelayedTask(0, [&] { QuitWhen(true); }, 100ms);
  });
  ui.RunFor(10s);
  // Task 1 was queued before the modal loop started and comes first there.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
