// The UI thread's loop on Linux: GLib's main loop on the default context, where GTK delivers its
// events, with the posted tasks kept in one queue of our own. The loop is woken by one idle source
// when the earliest task changes and by one timeout source for the next deadline, both at a single
// priority, so GLib never reorders tasks. Tasks also run inside the nested loops of GTK's modal
// dialogs, like any other event.
#include <glib.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "base/message_loop.h"
#include "base/task_queue.h"
#include "ui/window/ui_loop.h"

namespace ui {
namespace {

// Below input and painting (GTK redraws at G_PRIORITY_HIGH_IDLE + 20): a flood of posted tasks
// never starves the window.
constexpr int kTaskPriority = G_PRIORITY_DEFAULT_IDLE;

class GtkUiLoop : public nbase::MessageLoop {
 public:
  GtkUiLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}

  ~GtkUiLoop() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dead_ = true;
      DropSource(idle_);
      DropSource(timer_);
    }
    queue_.Clear();
    g_main_loop_unref(loop_);
  }

  void PostDelayedTask(nbase::Closure task, std::chrono::milliseconds delay) override {
    if (delay.count() < 0) delay = std::chrono::milliseconds(0);
    if (queue_.Push(std::move(task), nbase::Clock::now() + delay)) Rearm();
  }

  void Run() override {
    if (!quit_) g_main_loop_run(loop_);
    // Tasks still queued are dropped with the loop; none runs after Run.
  }

  void Quit() override {
    quit_ = true;
    g_main_loop_quit(loop_);
  }

 private:
  static void DropSource(GSource*& source) {
    if (!source) return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
  }

  // Makes sure the loop wakes for the earliest task: at once (idle) when it is due, otherwise at its
  // deadline. Callable from any thread.
  void Rearm() {
    std::optional<nbase::Clock::time_point> next = queue_.NextDeadline();
    std::lock_guard<std::mutex> lock(mutex_);
    if (dead_ || !next) return;
    auto now = nbase::Clock::now();
    if (*next <= now) {
      if (idle_) return;  // one wake is already on its way
      idle_ = g_idle_source_new();
      Attach(idle_, &GtkUiLoop::OnIdle);
      return;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now).count() + 1;
    if (timer_ && timerDeadline_ <= *next) return;  // the pending timer comes first anyway
    DropSource(timer_);
    timer_ = g_timeout_source_new(static_cast<guint>(wait));
    timerDeadline_ = *next;
    Attach(timer_, &GtkUiLoop::OnTimer);
  }

  void Attach(GSource* source, GSourceFunc callback) {
    g_source_set_priority(source, kTaskPriority);
    g_source_set_callback(source, callback, this, nullptr);
    g_source_attach(source, nullptr);
  }

  static gboolean OnIdle(gpointer self) {
    auto* loop = static_cast<GtkUiLoop*>(self);
    loop->Forget(&GtkUiLoop::idle_);
    loop->RunReady();
    return G_SOURCE_REMOVE;
  }

  static gboolean OnTimer(gpointer self) {
    auto* loop = static_cast<GtkUiLoop*>(self);
    loop->Forget(&GtkUiLoop::timer_);
    loop->RunReady();
    return G_SOURCE_REMOVE;
  }

  // The source is being dispatched for the last time: let go of our reference.
  void Forget(GSource* GtkUiLoop::*member) {
    std::lock_guard<std::mutex> lock(mutex_);
    GSource*& source = this->*member;
    if (source) g_source_unref(source);
    source = nullptr;
  }

  // Runs the tasks due when the batch starts (later ones wait for the next wake, so the window's
  // events come in between), then arms the wake for what is left.
  void RunReady() {
    auto batch = nbase::Clock::now();
    while (!quit_) {
      std::optional<nbase::Closure> task = queue_.PopReady(batch);
      if (!task) break;
      (*task)();
    }
    if (!quit_) Rearm();
  }

  GMainLoop* loop_;
  nbase::TaskQueue queue_;
  std::atomic<bool> quit_{false};
  std::mutex mutex_;  // guards the sources below
  GSource* idle_ = nullptr;
  GSource* timer_ = nullptr;
  nbase::Clock::time_point timerDeadline_;
  bool dead_ = false;
};

}  // namespace

void InstallUiLoop() {
  nbase::SetUiLoopFactory([] { return std::unique_ptr<nbase::MessageLoop>(new GtkUiLoop()); });
}

}  // namespace ui
