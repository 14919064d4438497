// The UI thread's loop on Windows: the thread's ordinary message loop, with the posted tasks kept
// in one queue. A hidden message-only window is woken by one posted message when the earliest
// task changes, and by a timer for the next deadline. Tasks therefore also run inside modal loops
// (message boxes, the folder browser), like any window message.
#include <windows.h>

#include <atomic>
#include <memory>

#include "base/message_loop.h"
#include "base/task_queue.h"
#include "ui/window/ui_loop.h"

namespace ui {
namespace {

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kDeadlineTimer = 1;
constexpr wchar_t kWakeClass[] = L"QhUiLoopWake";

class WinUiLoop : public nbase::MessageLoop {
 public:
  WinUiLoop() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &WinUiLoop::WakeProc;
    wc.hInstance = module;
    wc.lpszClassName = kWakeClass;
    RegisterClassExW(&wc);  // fails harmlessly when a loop registered it before
    wake_ = CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    SetWindowLongPtrW(wake_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  ~WinUiLoop() override {
    if (wake_) {
      SetWindowLongPtrW(wake_, GWLP_USERDATA, 0);
      DestroyWindow(wake_);
    }
  }

  void PostDelayedTask(nbase::Closure task, std::chrono::milliseconds delay) override {
    if (delay.count() < 0) delay = std::chrono::milliseconds(0);
    if (queue_.Push(std::move(task), nbase::Clock::now() + delay)) Wake();
  }

  void Quit() override {
    quit_ = true;
    Wake();
  }

  void Run() override {
    MSG msg;
    while (!quit_) {
      if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;  // WM_QUIT (PostQuitMessage) ends it too
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Like the default loop: a quit request is consumed and the tasks left are dropped.
    quit_ = false;
    queue_.Clear();
    KillTimer(wake_, kDeadlineTimer);
  }

 private:
  // One wake message in flight at a time; the handler clears the mark before it looks at the
  // queue, so a task pushed after that look posts a new one.
  void Wake() {
    if (!wakePending_.exchange(true) && !PostMessageW(wake_, kWakeMessage, 0, 0)) wakePending_ = false;
  }

  // Runs the tasks due when it starts (those posted meanwhile wait for the next round, so input
  // and painting are not starved), then arranges the next wake-up.
  void RunDueTasks() {
    wakePending_ = false;
    auto now = nbase::Clock::now();
    while (!quit_) {
      auto task = queue_.PopReady(now);
      if (!task) break;
      // The task may enter a modal loop (a message box, the folder browser): a wake already in
      // the thread's queue lets the tasks behind it run in there.
      if (queue_.NextDeadline()) Wake();
      (*task)();
    }
    if (quit_) return;
    auto next = queue_.NextDeadline();
    if (!next) {
      KillTimer(wake_, kDeadlineTimer);
    } else if (*next <= nbase::Clock::now()) {
      Wake();
    } else {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - nbase::Clock::now());
      SetTimer(wake_, kDeadlineTimer, static_cast<UINT>(wait.count()), nullptr);
    }
  }

  static LRESULT CALLBACK WakeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* loop = reinterpret_cast<WinUiLoop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (loop && (message == kWakeMessage || (message == WM_TIMER && wParam == kDeadlineTimer))) {
      if (message == WM_TIMER) KillTimer(hwnd, kDeadlineTimer);
      loop->RunDueTasks();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND wake_ = nullptr;
  nbase::TaskQueue queue_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> wakePending_{false};
};

}  // namespace

void InstallUiLoop() {
  nbase::SetUiLoopFactory([] { return std::make_unique<WinUiLoop>(); });
}

}  // namespace ui
