#include "app/main_thread.h"

#include "product/product_profile.h"
#include "base/thread_manager.h"
#include "sys/text.h"
#include "ui/window/ui_kit.h"
#include "ui/window/window_impl_base.h"

MainThread::MainThread(WindowFactory makeWindow)
    : FrameworkThread("MainThread"), makeWindow_(std::move(makeWindow)) {}

MainThread::~MainThread() = default;

void MainThread::Init() {
  nbase::ThreadManager::RegisterThread(nbase::kThreadUi, loop());
  // Without the background thread the program still runs; tasks posted to it are dropped.
  misc_ = std::make_unique<MiscThread>();
  misc_->Start();
  ui::UiKit::OpenSkinResource("ZIP", 135);
  const bool started = ui::UiKit::Startup("", "themes\\default", "lang\\zh_CN");
  displayAvailable_ = started;
  // No display, or a main window that cannot be made: nothing to wait for, end at once.
  if (!started || !ShowMainWindow()) nbase::ThreadManager::PostQuit(nbase::kThreadUi);
}

bool MainThread::ShowMainWindow() {
  ui::WindowImplBase* window = makeWindow_();
  WString title = FormatString(u"%s -安装程序", kDisplayName);
  if (!window->Create(nullptr, title, true)) {
    delete window;  // the load-failure message has been shown
    return false;
  }
  window->CenterWindow();
  window->ShowWindow(true, true);
  return true;
}

void MainThread::Cleanup() {
  ui::UiKit::CloseSkin();
  ui::UiKit::Shutdown();
  // The background loop ends between tasks: a task still running is waited for.
  if (misc_) misc_->Stop();
  misc_.reset();
  nbase::ThreadManager::UnregisterThread(nbase::kThreadUi);
}
