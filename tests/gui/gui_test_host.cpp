// A test host for the application shell: the installer's threads and main window, whose close
// cross destroys the window and gives the background thread a task that ends the UI loop and
// then runs until the test lets it finish ($QH_TEST_DIR/release appears). Shows that shutdown waits for that task:
// it writes task-started, then task-done, into $QH_TEST_DIR, and shell-ended when the shell has
// returned. A close request (Escape, Alt+F4) writes close-requested and ends the program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/main_thread.h"
#include "product/product_profile.h"
#include "base/thread_manager.h"
#include "sys/single_instance.h"
#include "ui/window/ui_loop.h"
#include "ui/window/window_impl_base.h"

namespace {

std::string TestFile(const char* name) {
  const char* dir = std::getenv("QH_TEST_DIR");
  return std::string(dir ? dir : ".") + "/" + name;
}

void Touch(const std::string& path) {
  if (FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

bool Exists(const std::string& path) {
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    std::fclose(f);
    return true;
  }
  return false;
}

// Stands for a long installation that is still running when the UI loop ends: it ends the loop
// once it has started, then runs until the test creates the release file.
void LongTask() {
  Touch(TestFile("task-started"));
  nbase::ThreadManager::PostQuit(nbase::kThreadUi);
  while (!Exists(TestFile("release"))) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Touch(TestFile("task-done"));
}

class HostWnd : public ui::WindowImplBase {
 protected:
  WString GetWindowClassName() const override { return kWindowClassName; }
  std::string GetSkinFolder() const override { return Utf16ToUtf8(kSkinFolder); }
  // $QH_TEST_LAYOUT names another layout file (a missing one shows the load-failure message).
  std::string GetSkinFile() const override {
    const char* layout = std::getenv("QH_TEST_LAYOUT");
    return layout ? layout : "controls.xml";
  }
  void InitWindow() override {
    AttachBubbledClick([this](const ui::EventArgs& args) {
      if (args.sender->Name() != "closebtn") return false;
      nbase::ThreadManager::PostTask(nbase::kThreadMisc, LongTask);
      DestroyWindow();
      return false;
    });
  }
  // Escape, Alt+F4 and the window manager's close end the program and leave a mark.
  bool HandleCloseRequest() override {
    Touch(TestFile("close-requested"));
    nbase::ThreadManager::PostQuit(nbase::kThreadUi);
    DestroyWindow();
    return true;
  }
};

}  // namespace

int main() {
  SingleInstance instance;
  if (!instance.Acquire(kMutexName)) return 0;
  ui::InstallUiLoop();
  {
    MainThread thread([] { return new HostWnd(); });
    thread.RunOnCurrentThread(nbase::LoopKind::kUi);
  }
  Touch(TestFile("shell-ended"));
  return 0;
}
