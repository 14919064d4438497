#pragma once
#include <functional>
#include <memory>

#include "app/misc_thread.h"
#include "base/framework_thread.h"

namespace ui {
class WindowImplBase;
}

// The UI thread (identifier 0): runs on the process's first thread with the platform's UI loop.
// Its initialisation starts the background thread, opens the skin, starts the kit and shows the
// main window; its clean-up undoes that in a fixed order and waits for the background thread's
// running task, however long it takes.
class MainThread : public nbase::FrameworkThread {
 public:
  // Makes the main window object (not yet created); the kit owns it once its window exists.
  using WindowFactory = std::function<ui::WindowImplBase*()>;

  explicit MainThread(WindowFactory makeWindow);
  ~MainThread() override;

  // After the loop: whether the window system could be started at all (false: no display).
  bool DisplayAvailable() const { return displayAvailable_; }

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  bool ShowMainWindow();

  WindowFactory makeWindow_;
  std::unique_ptr<MiscThread> misc_;
  bool displayAvailable_ = true;
};
