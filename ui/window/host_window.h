#pragma once
#include <memory>
#include <vector>

#include "sys/text.h"
#include "ui/core/geometry.h"
#include "ui/core/key.h"
#include "ui/window/accessible_tree.h"

namespace ui {

class Canvas;
class HostWindow;

// Mouse pointer shapes a control can ask for ("cursortype").
enum class CursorKind { kArrow, kHand, kIBeam };

// What a host window asks of the window it shows. Every call comes on the UI thread, from the
// window system's event handling. Any call may destroy the window and delete the HostWindow
// object (a click handler closing its own window): the host touches nothing of itself after a
// delegate call returns. Points are window coordinates: (0,0) is the top left corner of
// the whole window, the shadow frame included.
class HostWindowDelegate {
 public:
  virtual ~HostWindowDelegate() = default;

  // Paints the window into `canvas`, a window-sized canvas whose pixels start transparent. Only
  // `dirty` needs to be right; the canvas is already clipped to it.
  virtual void OnPaint(Canvas& canvas, const Rect& dirty) = 0;

  // Pointer input. The first move after a leave is the pointer's entry. A press on a caption point
  // (IsCaptionPoint) starts a window move instead and is not reported.
  virtual void OnMouseMove(Point p) = 0;
  virtual void OnMouseLeave() = 0;
  virtual void OnMouseDown(Point p) = 0;
  virtual void OnMouseUp(Point p) = 0;
  // `delta` in wheel units of 120 per notch, positive away from the user (up).
  virtual void OnMouseWheel(Point p, int delta) = 0;
  // True when a press at the point drags the window (the layout's caption rule).
  virtual bool IsCaptionPoint(Point p) = 0;

  // A key went down while the window had the keyboard focus. Alt+F4 is not a key here: it is a
  // close request (the host makes it one where the window system does not).
  virtual void OnKeyDown(Key key) = 0;

  // The user or the system asked the window to close: Alt+F4, the system menu, the taskbar, the
  // window manager's close. The host does nothing else with it; the delegate decides.
  virtual void OnCloseRequest() = 0;

  // The operating-system window is gone. The host's last call for this window: the delegate may
  // delete the HostWindow from inside it, and the host touches nothing of itself afterwards.
  virtual void OnDestroyed() = 0;

  // Screen readers: the window's controls as AccessibleControls lists them, described now. Asked
  // whenever a screen reader asks; never destroys the window.
  virtual std::vector<AccessibleNode> AccessibleNodes() { return {}; }
};

struct HostWindowParams {
  HostWindow* owner = nullptr;  // owner window (stays below, shares the taskbar entry), or none
  WString title;                // the window's title (taskbar, window lists)
  WString className;            // the window class ("installPage", "message"); Windows only uses it
  bool layered = true;          // per-pixel transparency: the shadow blends with what is behind
  Size size;                    // the whole window, shadow frame included
};

// A top-level operating-system window without system frame that shows what its delegate paints.
// Created hidden. Every operation is called on the UI thread; after the window has been destroyed
// every operation does nothing.
class HostWindow {
 public:
  // Creates the window (hidden). Null when the window system refuses.
  static std::unique_ptr<HostWindow> Create(const HostWindowParams& params, HostWindowDelegate& delegate);

  // Destroys the window when it still exists (OnDestroyed is then not called).
  virtual ~HostWindow() = default;

  // With an owner: the window's middle on the owner's middle, moved back inside the work area of
  // the owner's monitor where it would stick out. Without: centred on its monitor's work area.
  virtual void Center() = 0;
  // Makes the window visible; with `activate`, also the active window with the keyboard focus.
  virtual void Show(bool activate) = 0;
  // Hides the window at once (it stays alive).
  virtual void Hide() = 0;
  // Destroys the window; OnDestroyed follows (at once or from the event loop, before any other
  // callback). Nothing when already destroyed.
  virtual void Destroy() = 0;
  // A disabled window takes no pointer or key input (modal popups disable their owner).
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  // Brings the window to the front and gives it the keyboard focus. A hidden window stays hidden.
  virtual void Activate() = 0;

  // Asks for a repaint of `rect` (window coordinates); OnPaint follows from the event loop, and
  // several requests before it merge into one paint.
  virtual void Invalidate(const Rect& rect) = 0;
  // The pointer shape while the pointer is over the window, until the next call.
  virtual void SetCursor(CursorKind cursor) = 0;
  // The tooltip for the pointer resting inside `area`: shown after the system's usual delay, hidden
  // when the pointer leaves the area or presses. An empty text removes it.
  virtual void SetToolTip(const WString& text, const Rect& area) = 0;
  // Window and taskbar icon from the program's icon resource `id` (108), at the system's sizes.
  virtual void SetIconResource(int id) = 0;
  // Tells screen readers of a change of node `index` of the delegate's AccessibleNodes (-1: the
  // window itself: the focus on no control, or a change of the page).
  virtual void NotifyAccessible(AccessibleEvent event, int index) = 0;

  // The window's rectangle on the screen.
  virtual Rect ScreenRect() const = 0;
  // The native window (HWND, GtkWindow*), for the platform's own dialogs only.
  virtual void* NativeHandle() const = 0;
};

// Sets what the window system takes from the environment, before the threads that read it start
// (Linux: GTK's scale 1 and its style sheet left for later, desktop_style_gtk.h; Windows: nothing).
void PrepareWindowing();
// Starts the process's window system side on the UI thread before the first window, after
// PrepareWindowing (Linux: GTK; Windows: GDI+ and the common controls). False when there is no
// display.
bool StartWindowing();
// Undoes StartWindowing after the last window (Windows: GdiplusShutdown).
void StopWindowing();

}  // namespace ui
