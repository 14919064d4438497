#pragma once
#include <windows.h>

#include "ui/window/host_window.h"

namespace ui {

// MSAA for a host window: the IAccessible of its client area, whose children are the delegate's
// AccessibleNodes as simple elements (child id = node index + 1), and the WinEvents of changes.
class WindowAccessibility {
 public:
  WindowAccessibility(HWND hwnd, HostWindowDelegate& delegate);
  // Disconnects the object: clients that still hold it get errors, never the delegate.
  ~WindowAccessibility();
  WindowAccessibility(const WindowAccessibility&) = delete;
  WindowAccessibility& operator=(const WindowAccessibility&) = delete;

  // The answer to WM_GETOBJECT: the client object for OBJID_CLIENT, else 0 (the system's).
  LRESULT OnGetObject(WPARAM wParam, LPARAM lParam);
  // NotifyWinEvent for a change of node `index` (-1: the client area itself).
  void Notify(AccessibleEvent event, int index);

 private:
  class ClientObject;
  HWND hwnd_;
  ClientObject* object_;
};

}  // namespace ui
