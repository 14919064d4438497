// Process entry of the installer: one instance per user, the UI thread on this thread.
#include "app/main_thread.h"
#include "app/product_profile.h"
#include "sys/single_instance.h"
#include "ui/window/ui_loop.h"
#include "wizard/exe_page_wnd.h"

int main() {
  SingleInstance instance;
  if (!instance.Acquire(kMutexName)) return 0;  // another installer runs: leave silently
  ui::InstallUiLoop();
  {
    MainThread thread([] { return new ExePageWnd(); });
    thread.RunOnCurrentThread(nbase::LoopKind::kUi);
  }
  instance.Release();
  return 0;
}
