// The Win32 host window with a recording delegate: window classes, the close request, painting
// merged into one frame, the end of the window, what MSAA clients see. Needs a display (the Wine
// tests run in one).
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/wide_path.h"
#include "sys/text.h"
#include "ui/paint/canvas.h"
#include "ui/window/host_window.h"

namespace {

// Drives real Win32 host windows with window messages, MSAA calls and WinEvents, and checks what
// reaches the delegate and what comes back. Recorder stands in as the delegate: it logs paints,
// keys, close requests and destruction, and serves a node list that the test fills. Make creates a
// 200 x 120 window on a Recorder, which has to outlive that window. Sent messages act at once,
// while paints and WinEvents arrive only when Pump runs the thread's queue.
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
  // The top 20 rows act as the title bar; the hit test cases below probe y = 10 and y = 60 against
  // this limit.
  bool IsCaptionPoint(ui::Point p) override { return p.y < 20; }
  void OnKeyDown(ui::Key key) override { keys.push_back(key); }
  // Only counts. The window is left alone, which lets a test check that a close request by itself
  // destroys nothing.
  void OnCloseRequest() override { ++closeRequests; }
  void OnDestroyed() override { ++destroyed; }
  std::vector<ui::AccessibleNode> AccessibleNodes() override { return nodes; }

  // MSAA child ids count from 1, so nodes[0] is child 1; id 0 is the client area itself.
  std::vector<ui::AccessibleNode> nodes;
  std::vector<ui::Rect> paints;
  std::vector<ui::Key> keys;
  int closeRequests = 0;
  int destroyed = 0;
};

// Runs the thread's pending messages (the host paints from a posted message).
void Pump() {
  MSG msg;
  // Returns as soon as the queue is empty, without waiting. The null window handle takes in
  // messages of every window of this thread, and out-of-context WinEvent callbacks are delivered
  // during this call too.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The delegate is passed by reference. Tests declare the Recorder before the window so that the
// window is destroyed first.
std::unique_ptr<ui::HostWindow> Make(Recorder& r, const char16_t* className) {
  ui::HostWindowParams params;
  params.title = u"host test";
  params.className = className;
  params.size = {200, 120};
  return ui::HostWindow::Create(params, r);
}

class HostWindowWin : public ::testing::Test {
 protected:
  // When this assertion fails, the test body is skipped but TearDown still runs.
  void SetUp() override { ASSERT_TRUE(ui::StartWindowing()); }
  void TearDown() override { ui::StopWindowing(); }
};

// "message" is also the name of the system's class of message-only windows.
TEST_F(HostWindowWin, ClassNamesOfTheProgramWinOverSystemClasses) {
  for (const char16_t* name : {u"message", u"installPage"}) {
    // A new Recorder for each name, so the close count starts from 0 each time.
    Recorder r;
    auto window = Make(r, name);
    ASSERT_TRUE(window) << Utf16ToUtf8(name);
    HWND hwnd = static_cast<HWND>(window->NativeHandle());
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    EXPECT_EQ(FromW(className), WString(name));
    // SendMessageW returns only after the window has handled the message, so the count can be read
    // without Pump.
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
  for (WPARAM vk : {WPARAM{VK_ESCAPE}, WPARAM{VK_NEXT}, WPARAM{VK_HOME}, WPARAM{'A'}, WPARAM{VK_SPACE},
                    WPARAM{VK_TAB}, WPARAM{VK_RETURN}})
    SendMessageW(hwnd, WM_KEYDOWN, vk, 0);
  // Shift+Tab: the shift key held in the thread's keyboard state.
  BYTE state[256];
  // Reads all 256 key states first, so that writing them back changes nothing but Shift.
  GetKeyboardState(state);
  // The high bit of a key's byte marks it as held down.
  state[VK_SHIFT] = 0x80;
  SetKeyboardState(state);
  SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 0);
  // The state belongs to the thread, so a Shift left down would turn Tab into Shift+Tab in later
  // tests.
  state[VK_SHIFT] = 0;
  SetKeyboardState(state);
  using K = ui::Key;
  // 'A' has no key of its own and arrives as kOther. The same VK_TAB gives kTab first and kBackTab
  // once Shift is held.
  EXPECT_EQ(r.keys, (std::vector<K>{K::kEscape, K::kPageDown, K::kHome, K::kOther, K::kSpace, K::kTab, K::kReturn,
                                    K::kBackTab}));
}

// A WinEvent callback gets no user pointer, so the target list is reached through this global.
// Null means nothing is recorded; it points to a test's local vector and must be reset before that
// vector ends.
std::vector<std::pair<DWORD, LONG>>* g_winEvents = nullptr;

void CALLBACK RecordWinEvent(HWINEVENTHOOK, DWORD event, HWND, LONG object, LONG child, DWORD, DWORD) {
  // Other objects, such as the window itself or the caret, raise events in the same range; they
  // are dropped here.
  if (g_winEvents && object == OBJID_CLIENT) g_winEvents->push_back({event, child});
}

// Takes ownership of the string and frees it, so the caller must not use it afterwards. Null
// becomes an empty string, and SysFreeString accepts null.
std::string Text(BSTR text) {
  std::string out = text ? Utf16ToUtf8(FromW(text)) : std::string();
  SysFreeString(text);
  return out;
}

VARIANT Child(LONG id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

TEST_F(HostWindowWin, MsaaListsTheNodesWithRolesNamesStatesValuesAndPlaces) {
  using namespace ui;
  Recorder r;
  // The fourth node has the same bounds as the first but is hidden, which the hit test below
  // relies on. The third carries the value 37 in the range 0 to 100.
  r.nodes = {
      {AccessibleRole::kPushButton, u"立即安装", kAccessibleFocusable | kAccessibleFocused, {10, 20, 70, 50}},
      {AccessibleRole::kCheckBox, u"我已阅读并同意", kAccessibleFocusable | kAccessibleChecked, {10, 60, 26, 76}},
      {AccessibleRole::kProgressBar, u"", 0, {10, 80, 190, 90}, 37, 0, 100},
      {AccessibleRole::kLabel, u"gone", kAccessibleHidden, {10, 20, 70, 50}},
      {AccessibleRole::kText, u"licence", kAccessibleFocusable | kAccessibleReadOnly | kAccessibleUnavailable,
       {100, 20, 190, 70}},
  };
  auto window = Make(r, u"installPage");
  ASSERT_TRUE(window);
  HWND hwnd = static_cast<HWND>(window->NativeHandle());
  window->Show(true);
  Pump();
  // Balanced by CoUninitialize at the end, which has to come after the client's Release.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IAccessible* client = nullptr;
  ASSERT_EQ(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&client)), S_OK);
  ASSERT_NE(client, nullptr);
  LONG count = 0;
  EXPECT_EQ(client->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 5);
  // Whether the shown window really gets the keyboard focus depends on the display, so the focused
  // state and get_accFocus are expected to match what GetFocus says.
  const bool focused = GetFocus() == hwnd;
  struct Row {
    LONG role;
    const char* name;
    LONG state;
    const char* value;
  } rows[] = {
      {ROLE_SYSTEM_PUSHBUTTON, "立即安装", STATE_SYSTEM_FOCUSABLE | (focused ? STATE_SYSTEM_FOCUSED : 0), ""},
      {ROLE_SYSTEM_CHECKBUTTON, "我已阅读并同意", STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_CHECKED, ""},
      {ROLE_SYSTEM_PROGRESSBAR, "", 0, "37%"},
      {ROLE_SYSTEM_STATICTEXT, "gone", STATE_SYSTEM_INVISIBLE, ""},
      {ROLE_SYSTEM_TEXT, "licence", STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_READONLY | STATE_SYSTEM_UNAVAILABLE, "licence"},
  };
  // Node bounds are relative to the window, while MSAA answers in screen coordinates; this
  // rectangle converts between the two.
  const Rect at = window->ScreenRect();
  for (LONG id = 1; id <= 5; ++id) {
    const Row& row = rows[id - 1];
    SCOPED_TRACE(row.name);
    VARIANT role, state;
    BSTR name = nullptr, value = nullptr;
    EXPECT_EQ(client->get_accRole(Child(id), &role), S_OK);
    EXPECT_EQ(role.lVal, row.role);
    EXPECT_EQ(client->get_accState(Child(id), &state), S_OK);
    EXPECT_EQ(state.lVal, row.state);
    // The result code is left out because a node without a name may answer something other than
    // S_OK; only the text is compared.
    client->get_accName(Child(id), &name);
    EXPECT_EQ(Text(name), row.name);
    client->get_accValue(Child(id), &value);
    // The progress bar reports a percentage and the text field its own text. The other roles have
    // an empty value.
    EXPECT_EQ(Text(value), row.value);
    long x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(client->accLocation(&x, &y, &w, &h, Child(id)), S_OK);
    const Rect& b = r.nodes[id - 1].bounds;
    // accLocation gives a corner and a size. For child 1 the size is 60 x 30, which leads back to
    // {10, 20, 70, 50} moved by the window's origin.
    EXPECT_EQ((Rect{x, y, x + w, y + h}), b.Offset(at.left, at.top));
  }
  // The client area itself, and ids that name nothing.
  BSTR title = nullptr;
  client->get_accName(Child(CHILDID_SELF), &title);
  EXPECT_EQ(Text(title), "host test");
  BSTR none = nullptr;
  // With five nodes, 6 is the first id past the end.
  EXPECT_EQ(client->get_accName(Child(6), &none), E_INVALIDARG);
  VARIANT focus;
  EXPECT_EQ(client->get_accFocus(&focus), focused ? S_OK : S_FALSE);
  if (focused) {
    EXPECT_EQ(focus.lVal, 1);
  }
  // Navigation and hit tests: the hidden label under the button is passed over.
  VARIANT end;
  EXPECT_EQ(client->accNavigate(NAVDIR_FIRSTCHILD, Child(CHILDID_SELF), &end), S_OK);
  EXPECT_EQ(end.lVal, 1);
  EXPECT_EQ(client->accNavigate(NAVDIR_NEXT, Child(5), &end), S_FALSE);
  VARIANT hit;
  // The point 30,30 lies in the bounds of children 1 and 4.
  EXPECT_EQ(client->accHitTest(at.left + 30, at.top + 30, &hit), S_OK);
  EXPECT_EQ(hit.lVal, 1);
  // The point 5,5 is inside the window but in no node, so the answer is the client area itself.
  EXPECT_EQ(client->accHitTest(at.left + 5, at.top + 5, &hit), S_OK);
  EXPECT_EQ(hit.lVal, CHILDID_SELF);

  // Changes go out as WinEvents with the node's child id.
  std::vector<std::pair<DWORD, LONG>> events;
  g_winEvents = &events;
  // Covers all four events expected below, for this process and any of its threads. An
  // out-of-context hook calls back on the thread that set it, through its message loop, hence the
  // Pump before unhooking.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_VALUECHANGE, nullptr, RecordWinEvent,
                                       GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  // NotifyAccessible takes an index into the nodes, counted from 0, and the event carries the
  // index plus 1: 1 becomes child 2, 2 becomes child 3, and -1 becomes 0, which is CHILDID_SELF.
  window->NotifyAccessible(AccessibleEvent::kFocus, 1);
  window->NotifyAccessible(AccessibleEvent::kState, 1);
  window->NotifyAccessible(AccessibleEvent::kValue, 2);
  window->NotifyAccessible(AccessibleEvent::kStructure, -1);
  Pump();
  UnhookWinEvent(hook);
  g_winEvents = nullptr;
  const std::vector<std::pair<DWORD, LONG>> expected = {{EVENT_OBJECT_FOCUS, 2},
                                                        {EVENT_OBJECT_STATECHANGE, 2},
                                                        {EVENT_OBJECT_VALUECHANGE, 3},
                                                        {EVENT_OBJECT_REORDER, CHILDID_SELF}};
  EXPECT_EQ(events, expected);

  // A client that keeps the object after the window has gone gets errors, never the delegate.
  window->Destroy();
  r.nodes.clear();
  EXPECT_EQ(client->get_accChildCount(&count), RPC_E_DISCONNECTED);
  client->Release();
  CoUninitialize();
}

TEST_F(HostWindowWin, CaptionPointsAnswerHitTestsAsTheTitleBar) {
  Recorder r;
  auto window = Make(r, u"installPage");
  ASSERT_TRUE(window);
  HWND hwnd = static_cast<HWND>(window->NativeHandle());
  ui::Rect at = window->ScreenRect();
  EXPECT_EQ(at.Width(), 200);
  EXPECT_EQ(at.Height(), 120);
  // WM_NCHITTEST carries screen coordinates, whereas the delegate is asked about a point inside
  // the window, so the window's origin is added here.
  EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(at.left + 50, at.top + 10)), HTCAPTION);
  EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(at.left + 50, at.top + 60)), HTCLIENT);
}

TEST_F(HostWindowWin, InvalidationsMergeIntoOnePaint) {
  Recorder r;
  auto window = Make(r, u"installPage");
  ASSERT_TRUE(window);
  Pump();  // the first frame
  // Drops the first frame's paint, so that only the invalidations below are counted.
  r.paints.clear();
  window->Invalidate({10, 10, 20, 20});
  window->Invalidate({50, 40, 60, 90});
  window->Invalidate({-30, -30, -10, -10});  // outside: nothing
  Pump();
  ASSERT_EQ(r.paints.size(), 1u);
  // The smallest rectangle round both areas. Had the third one been merged in, the left and top
  // edges would lie further out than 10.
  EXPECT_EQ(r.paints[0], (ui::Rect{10, 10, 60, 90}));
}

TEST_F(HostWindowWin, DestroyReportsOnceAndLaterCallsDoNothing) {
  Recorder r;
  auto window = Make(r, u"installPage");
  ASSERT_TRUE(window);
  HWND hwnd = static_cast<HWND>(window->NativeHandle());
  // The paint count so far is the baseline; the calls after Destroy must not add to it.
  size_t painted = r.paints.size();
  window->Destroy();
  EXPECT_EQ(r.destroyed, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  // The HostWindow object outlives its native window, and each of these calls has to cope with the
  // window being gone.
  window->Invalidate({0, 0, 10, 10});
  window->SetToolTip(u"tip", {0, 0, 10, 10});
  window->Show(true);
  window->Destroy();
  // Runs whatever is still queued, so a late paint or a second destroy report would show up in the
  // checks below.
  Pump();
  EXPECT_EQ(r.destroyed, 1);
  EXPECT_EQ(r.paints.size(), painted);
}

}  // namespace
