/*
 * Checks callbacks tied to an object's lifetime: ToWeakCallback wraps a function so that it runs
 * while the object lives and does nothing afterwards, whether called directly or from a message
 * loop.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/default_message_loop.h"
#include "base/weak_callback.h"

namespace {

struct Window : nbase::SupportWeakCallback {
  int* hits;
  explicit Window(int* h) : hits(h) {}
  void OnTask() { ++*hits; }
};

TEST(WeakCallback, RunsWhileTheObjectLivesAndIsDroppedAfterwards) {
  int hits = 0;
  auto window = std::make_unique<Window>(&hits);
  nbase::Closure live = window->ToWeakCallback([w = window.get()] { w->OnTask(); });
  nbase::Closure late = window->ToWeakCallback([w = window.get()] { w->OnTask(); });
  live();
  EXPECT_EQ(hits, 1);
  window.reset();
  late();  // would touch a destroyed object if it ran
  EXPECT_EQ(hits, 1);
}

TEST(WeakCallback, QueuedTasksOfADestroyedObjectAreSkipped) {
  nbase::DefaultMessageLoop loop;
  int hits = 0;
  auto window = std::make_unique<Window>(&hits);
  loop.PostTask(window->ToWeakCallback([w = window.get()] { w->OnTask(); }));
  loop.PostTask([&] { window.reset(); });
  // Made while the window still lives, since the reset is only queued. By the time it runs the
  // window is gone, so hits stays at 1.
  loop.PostTask(window->ToWeakCallback([w = window.get()] { w->OnTask(); }));
  loop.PostTask([&] { loop.Quit(); });
  loop.Run();
  EXPECT_EQ(hits, 1);
}

TEST(WeakCallback, ACopyHasItsOwnLifetime) {
  int hits = 0;
  auto original = std::make_unique<Window>(&hits);
  Window copy(*original);
  // Bound to the copy's lifetime, so destroying the original must not silence it.
  nbase::Closure boundToCopy = copy.ToWeakCallback([&] { ++hits; });
  original.reset();
  boundToCopy();
  EXPECT_EQ(hits, 1);
}

}  // namespace
