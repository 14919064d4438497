// The Win32 host window: a frameless top-level window whose whole rectangle is the delegate's
// painting. After the window is destroyed every operation does nothing. Layered windows get their pixels, per-pixel alpha included, through
// UpdateLayeredWindow from a premultiplied DIB; the system sends them no WM_PAINT.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/win32/ui/accessible_win.h"
#include "platform/win32/ui/gdiplus_session.h"
#include "platform/win32/wide_path.h"
#include "ui/paint/bitmap.h"
#include "ui/paint/canvas.h"
#include "ui/window/host_window.h"

namespace ui {
namespace {

// Posted to itself so that several Invalidate calls merge into one paint.
constexpr UINT kPaintMessage = WM_APP + 1;
constexpr UINT_PTR kToolId = 1;

Rect Union(const Rect& a, const Rect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

Key KeyOf(WPARAM vk) {
  switch (vk) {
    case VK_ESCAPE: return Key::kEscape;
    case VK_RETURN: return Key::kReturn;
    case VK_SPACE: return Key::kSpace;
    case VK_TAB: return GetKeyState(VK_SHIFT) < 0 ? Key::kBackTab : Key::kTab;
    case VK_UP: return Key::kUp;
    case VK_DOWN: return Key::kDown;
    case VK_PRIOR: return Key::kPageUp;
    case VK_NEXT: return Key::kPageDown;
    case VK_HOME: return Key::kHome;
    case VK_END: return Key::kEnd;
    default: return Key::kOther;
  }
}

class HostWindowWin;

// Live host windows: StopWindowing releases their GDI+ objects before GDI+ goes down, also for
// windows that still exist then (the program may quit without destroying its main window).
std::set<HostWindowWin*>& LiveWindows() {
  static std::set<HostWindowWin*> windows;
  return windows;
}

class HostWindowWin : public HostWindow {
 public:
  HostWindowWin(const HostWindowParams& params, HostWindowDelegate& delegate)
      : delegate_(&delegate), layered_(params.layered), size_(params.size) {
    LiveWindows().insert(this);
  }

  ~HostWindowWin() override {
    LiveWindows().erase(this);
    accessibility_.reset();
    if (hwnd_) {
      // Detached first: the window's last messages must not reach a delegate being destroyed.
      delegate_ = nullptr;
      ::DestroyWindow(hwnd_);
    }
    if (dib_) DeleteObject(dib_);
  }

  bool CreateNative(const HostWindowParams& params) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    const wchar_t* className = params.className.empty() ? L"QhHostWindow" : W(params.className);
    // Registered every time, never looked up: a lookup would also find a system class of the
    // same name (the system's "Message" for our "message"), whose windows never reach this
    // procedure. A class of the program's own shadows the system's.
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &HostWindowWin::WindowProc;
    wc.hInstance = module;
    wc.lpszClassName = className;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    HWND owner = params.owner ? static_cast<HWND>(params.owner->NativeHandle()) : nullptr;
    // The overlapped style without maximise box; the caption the system adds to overlapped
    // windows is taken off in WM_CREATE, and WM_NCCALCSIZE makes the whole window client area.
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
    DWORD exStyle = layered_ ? WS_EX_LAYERED : 0;
    CreateWindowExW(exStyle, className, W(params.title), style, CW_USEDEFAULT, CW_USEDEFAULT,
                    size_.width, size_.height, owner, nullptr, module, this);
    if (!hwnd_) return false;
    SetWindowPos(hwnd_, nullptr, 0, 0, size_.width, size_.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Invalidate({0, 0, size_.width, size_.height});
    return true;
  }

  void Center() override {
    if (!hwnd_) return;
    RECT mine;
    GetWindowRect(hwnd_, &mine);
    HWND owner = GetWindow(hwnd_, GW_OWNER);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    RECT around = work;
    if (owner) GetWindowRect(owner, &around);
    int w = mine.right - mine.left, h = mine.bottom - mine.top;
    int x = around.left + (around.right - around.left - w) / 2;
    int y = around.top + (around.bottom - around.top - h) / 2;
    // Back inside the work area where it sticks out (the top left corner wins when too big).
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void Show(bool activate) override {
    if (!hwnd_) return;
    // The first frame is on the screen when the window appears.
    if (!dirty_.IsEmpty()) Paint();
    ShowWindow(hwnd_, activate ? SW_SHOW : SW_SHOWNA);
    if (activate) Activate();
  }

  void Hide() override {
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  }

  void Destroy() override {
    // WM_NCDESTROY reaches the delegate, which may delete this object: nothing after the call.
    if (hwnd_) ::DestroyWindow(hwnd_);
  }

  void SetEnabled(bool enabled) override {
    if (hwnd_) EnableWindow(hwnd_, enabled ? TRUE : FALSE);
  }
  bool IsEnabled() const override { return hwnd_ && IsWindowEnabled(hwnd_); }

  void Activate() override {
    if (!hwnd_) return;
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
  }

  void Invalidate(const Rect& rect) override {
    Rect clipped = rect.Intersect({0, 0, size_.width, size_.height});
    if (!hwnd_ || clipped.IsEmpty()) return;
    bool wasClean = dirty_.IsEmpty();
    dirty_ = Union(dirty_, clipped);
    if (wasClean) PostMessageW(hwnd_, kPaintMessage, 0, 0);
  }

  void SetCursor(CursorKind cursor) override {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    // The system asks again only on the next move: show the new shape now when over the window.
    POINT p;
    if (hwnd_ && GetCursorPos(&p) && WindowFromPoint(p) == hwnd_) ApplyCursor();
  }

  void SetToolTip(const WString& text, const Rect& area) override {
    if (!hwnd_) return;
    TTTOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = kToolId;
    if (text.empty()) {
      if (tooltip_ && hasTool_) SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      hasTool_ = false;
      return;
    }
    if (!tooltip_) {
      tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
      if (!tooltip_) return;
    }
    tipText_ = text;
    tool.lpszText = const_cast<wchar_t*>(W(tipText_));
    tool.rect = {area.left, area.top, area.right, area.bottom};
    if (hasTool_) {
      SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
      SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
      hasTool_ = SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE;
    }
    // The move that entered the area reached the tooltip before the tool existed: hand it the
    // pointer's place, so that a pointer resting there from now on gets its tip.
    MSG move = {};
    move.hwnd = hwnd_;
    move.message = WM_MOUSEMOVE;
    GetCursorPos(&move.pt);
    POINT client = move.pt;
    ScreenToClient(hwnd_, &client);
    move.lParam = MAKELPARAM(client.x, client.y);
    move.time = GetMessageTime();
    SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
  }

  void SetIconResource(int id) override {
    if (!hwnd_) return;
    HINSTANCE module = GetModuleHandleW(nullptr);
    auto load = [&](int cx, int cy) {
      return reinterpret_cast<LPARAM>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON,
                                                 GetSystemMetrics(cx), GetSystemMetrics(cy), LR_SHARED));
    };
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, load(SM_CXICON, SM_CYICON));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, load(SM_CXSMICON, SM_CYSMICON));
  }

  void NotifyAccessible(AccessibleEvent event, int index) override {
    if (accessibility_) accessibility_->Notify(event, index);
  }

  Rect ScreenRect() const override {
    RECT r = {};
    GetWindowRect(hwnd_, &r);
    return {r.left, r.top, r.right, r.bottom};
  }

  void* NativeHandle() const override { return hwnd_; }

  // Drops the GDI+ objects (the canvas and its fonts); the next paint makes new ones.
  void ReleasePaintResources() { canvas_.reset(); }

 private:
  // Paints the dirty part into the window-sized frame and hands the frame to the system.
  void Paint() {
    Rect dirty = dirty_;
    dirty_ = {};
    if (dirty.IsEmpty() || !hwnd_ || !delegate_) return;
    if (frame_.width != size_.width || frame_.height != size_.height) {
      canvas_.reset();
      frame_ = Bitmap(size_.width, size_.height);
    }
    if (!canvas_) canvas_ = CreateCanvas(frame_);
    for (int y = dirty.top; y < dirty.bottom; ++y)
      std::memset(&frame_.pixels[static_cast<size_t>(y) * frame_.width + dirty.left], 0, dirty.Width() * 4);
    canvas_->Save();
    canvas_->ClipRect(dirty);
    delegate_->OnPaint(*canvas_, dirty);
    canvas_->Restore();
    Present();
  }

  void Present() {
    if (!dib_) {
      BITMAPINFO info = {};
      info.bmiHeader.biSize = sizeof(info.bmiHeader);
      info.bmiHeader.biWidth = size_.width;
      info.bmiHeader.biHeight = -size_.height;  // top-down rows, as the frame holds them
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      dib_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &dibBits_, nullptr, 0);
      if (!dib_) return;
    }
    // The frame's premultiplied 0xAARRGGBB words are the DIB's BGRA bytes.
    std::memcpy(dibBits_, frame_.pixels.data(), frame_.pixels.size() * 4);
    if (!layered_) {
      InvalidateRect(hwnd_, nullptr, FALSE);
      return;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, dib_);
    SIZE size = {size_.width, size_.height};
    POINT origin = {0, 0};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(hwnd_, screen, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
  }

  // A plain window copies the frame in WM_PAINT (without per-pixel alpha).
  void PaintOpaque() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    if (dib_) {
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, dib_);
      BitBlt(dc, 0, 0, size_.width, size_.height, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    EndPaint(hwnd_, &ps);
  }

  void ApplyCursor() const {
    ::SetCursor(LoadCursorW(nullptr, cursor_ == CursorKind::kHand    ? IDC_HAND
                                     : cursor_ == CursorKind::kIBeam ? IDC_IBEAM
                                                                     : IDC_ARROW));
  }

  static Point PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

  Point FromScreen(LPARAM lParam) const {
    RECT r = {};
    GetWindowRect(hwnd_, &r);
    return {GET_X_LPARAM(lParam) - r.left, GET_Y_LPARAM(lParam) - r.top};
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_CREATE:
        SetWindowLongPtrW(hwnd_, GWL_STYLE, GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~WS_CAPTION);
        return 0;
      case WM_NCCALCSIZE:
        return 0;  // no frame: the client area is the whole window
      case WM_NCPAINT:
        return 0;
      case WM_NCACTIVATE:
        return TRUE;  // nothing to draw, the activation change is allowed
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        PaintOpaque();
        return 0;
      case kPaintMessage:
        Paint();
        return 0;
      case WM_NCHITTEST: {
        Point p = FromScreen(lParam);
        if (p.x < 0 || p.y < 0 || p.x >= size_.width || p.y >= size_.height) return HTNOWHERE;
        return delegate_->IsCaptionPoint(p) ? HTCAPTION : HTCLIENT;
      }
      case WM_SETCURSOR:
        if (LOWORD(lParam) != HTCLIENT) break;
        ApplyCursor();
        return TRUE;
      case WM_MOUSEMOVE:
        if (!tracking_) {
          TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd_, 0};
          tracking_ = TrackMouseEvent(&track) != FALSE;
        }
        delegate_->OnMouseMove(PointOf(lParam));
        return 0;
      case WM_MOUSELEAVE:
        tracking_ = false;
        delegate_->OnMouseLeave();
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        SetCapture(hwnd_);
        delegate_->OnMouseDown(PointOf(lParam));
        return 0;
      case WM_LBUTTONUP:
        if (GetCapture() == hwnd_) ReleaseCapture();
        delegate_->OnMouseUp(PointOf(lParam));
        return 0;
      case WM_MOUSEWHEEL:
        delegate_->OnMouseWheel(FromScreen(lParam), GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
      case WM_KEYDOWN:
        delegate_->OnKeyDown(KeyOf(wParam));
        return 0;
      case WM_CLOSE:  // Alt+F4, the system menu, the taskbar: the delegate decides
        delegate_->OnCloseRequest();
        return 0;
      case WM_GETOBJECT:
        // Made on the first question: a screen reader or another client asks for the controls.
        if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT)) break;
        if (!accessibility_) accessibility_ = std::make_unique<WindowAccessibility>(hwnd_, *delegate_);
        return accessibility_->OnGetObject(wParam, lParam);
      case WM_DESTROY:
        accessibility_.reset();  // clients still holding the object get errors from now on
        if (tooltip_) ::DestroyWindow(tooltip_);
        tooltip_ = nullptr;
        hasTool_ = false;
        return 0;
      default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<HostWindowWin*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      self->hwnd_ = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<HostWindowWin*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      if (!self) return 0;
      self->hwnd_ = nullptr;
      // Last: the delegate may delete this object here.
      if (HostWindowDelegate* delegate = self->delegate_) delegate->OnDestroyed();
      return 0;
    }
    if (!self || !self->delegate_) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
  }

  HWND hwnd_ = nullptr;
  HostWindowDelegate* delegate_;
  bool layered_;
  Size size_;
  Bitmap frame_;
  std::unique_ptr<Canvas> canvas_;  // paints into frame_
  HBITMAP dib_ = nullptr;
  void* dibBits_ = nullptr;
  Rect dirty_;
  CursorKind cursor_ = CursorKind::kArrow;
  bool tracking_ = false;
  HWND tooltip_ = nullptr;
  bool hasTool_ = false;
  WString tipText_;
  std::unique_ptr<WindowAccessibility> accessibility_;
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::Create(const HostWindowParams& params, HostWindowDelegate& delegate) {
  auto window = std::make_unique<HostWindowWin>(params, delegate);
  if (!window->CreateNative(params)) return nullptr;
  return window;
}

void PrepareWindowing() {}

bool StartWindowing() {
  EnsureGdiplus();
  INITCOMMONCONTROLSEX controls = {};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);
  return true;
}

void StopWindowing() {
  for (HostWindowWin* window : LiveWindows()) window->ReleasePaintResources();
  ShutdownGdiplus();
}

}  // namespace ui
