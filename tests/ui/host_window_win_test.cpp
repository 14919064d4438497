// The Win32 host window with a recording delegate: window classes, the close request, painting
// merged into one frame, the end of the window. Needs a display (the Wine tests run in one).
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/wide_path.h"
#include "sys/text.h"
#include "ui/paint/canvas.h"
#include "ui/window/host_window.h"

namespace {

class Recorder : public ui::HostWindowDelegate {
 public:
  void OnPaint(ui::Canvas& canvas, const ui::Rect& dirty) override {
    paints.push_back(dirty);
    canvas.FillRect(dirty, 0xFF336699);
  }
  void OnMouseMove(ui::Point) override {}
  void OnMouseLeave() override {}
  void OnMouseDown(ui::Point) override {}
  void OnMouseUp(ui::Point) override {}
  void OnMouseWheel(ui::Point, int) override {}
  bool IsCaptionPoint(ui::Point p) override { return p.y < 20; }
  void OnKeyDown(ui::Key key) override { keys.push_back(key); }
  void OnCloseRequest() override { ++closeRequests; }
  void OnDestroyed() override { ++destroyed; }

  std::vector<ui::Rect> paints;
  std::vector<ui::Key> keys;
  int closeRequests = 0;
  int destroyed = 0;
};

// Runs the thread's pending messages (the host paints from a posted message).
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::unique_ptr<ui::HostWindow> Make(Recorder& r, const char16_t* className) {
  ui::HostWindowParams params;
  params.title = u"host test";
  params.className = className;
  params.size = {200, 120};
  return ui::HostWindow::Create(params, r);
}

class HostWindowWin : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ui::StartWindowing()); }
  void TearDown() override { ui::StopWindowing(); }
};

// "message" is also the name of the system's class of message-only windows.
TEST_F(HostWindowWin, ClassNamesOfTheProgramWinOverSystemClasses) {
  for (const char16_t* name : {u"message", u"installPage"}) {
    Recorder r;
    auto window = Make(r, name);
    ASSERT_TRUE(window) << Utf16ToUtf8(name);
    HWND hwnd = static_cast<HWND>(window->NativeHandle());
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    EXPECT_EQ(FromW(className), WString(name));
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(r.closeRequests, 1) << Utf16ToUtf8(name);
    EXPECT_TRUE(IsWindow(hwnd)) << "the delegate decides whether the window goes";
  }
}

TEST_F(HostWindowWin, SystemMenuCloseAndKeysReachTheDelegate) {
  Recorder r;
  auto window = Make(r, u"installPage");
  ASSERT_TRUE(window);
  HWND hwnd = static_cast<HWND>(window->NativeHandle());
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(r.closeRequests, 1);
  for (WPARAM vk : {WPARAM{VK_ESCAPE}, WPARAM{VK_NEXT}, WPARAM{VK_HOME}, WPARAM{'A'}}) SendMessageW(hwnd, WM_KEYDOWN, vk, 0);
  EXPECT_EQ(r.keys, (std::vector<ui::Key>{ui::Key::kEscape, ui::Key::kPageDown, ui::Key::kHome, ui::Key::kOther}));
}

TEST_F(HostWindowWin, CaptionPointsAnswerHitTestsAsTheTitleBar) {
  Recorder r;
  auto window = Make(r, u"installPage");
  ASSERT_TRUE(window);
  HWND hwnd = static_cast<HWND>(window->NativeHandle());
  ui::Rect at = window->ScreenRect();
  EXPECT_EQ(at.Width(), 200);
  EXPECT_EQ(at.Height(), 120);
  EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(at.left + 50, at.top + 10)), HTCAPTION);
  EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(at.left + 50, at.top + 60)), HTCLIENT);
}

TEST_F(HostWindowWin, InvalidationsMergeIntoOnePaint) {
  Recorder r;
  auto window = Make(r, u"installPage");
  ASSERT_TRUE(window);
  Pump();  // the first frame
  r.paints.clear();
  window->Invalidate({10, 10, 20, 20});
  window->Invalidate({50, 40, 60, 90});
  window->Invalidate({-30, -30, -10, -10});  // outside: nothing
  Pump();
  ASSERT_EQ(r.paints.size(), 1u);
  EXPECT_EQ(r.paints[0], (ui::Rect{10, 10, 60, 90}));
}

TEST_F(HostWindowWin, DestroyReportsOnceAndLaterCallsDoNothing) {
  Recorder r;
  auto window = Make(r, u"installPage");
  ASSERT_TRUE(window);
  HWND hwnd = static_cast<HWND>(window->NativeHandle());
  size_t painted = r.paints.size();
  window->Destroy();
  EXPECT_EQ(r.destroyed, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  window->Invalidate({0, 0, 10, 10});
  window->SetToolTip(u"tip", {0, 0, 10, 10});
  window->Show(true);
  window->Destroy();
  Pump();
  EXPECT_EQ(r.destroyed, 1);
  EXPECT_EQ(r.paints.size(), painted);
}

}  // namespace
