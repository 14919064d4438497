#pragma once
#include <memory>
#include <string>

#include "base/weak_callback.h"
#include "sys/text.h"
#include "ui/control/control.h"
#include "ui/window/host_window.h"
#include "ui/window/window.h"

namespace ui {

// Base of the program's windows: a ui::Window (the content built from a layout file) shown in a
// HostWindow. Derived classes name their class, skin folder and layout file, fill the tree in
// InitWindow and may intercept the close request. Everything runs on the UI thread; tasks and
// handlers that outlive the window are bound to it weakly (ToWeakCallback, AttachBubbledClick).
//
// Ownership: after a successful Create the kit owns the object and deletes it after its window has
// been destroyed (OnFinalMessage). Before that, and when Create fails, the creator owns it.
class WindowImplBase : public nbase::SupportWeakCallback, private HostWindowDelegate {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  // Builds the tree from the started kit's theme: SkinFolder() + "\\" + SkinFile(); runs
  // InitWindow; creates the hidden host window of the layout's size plus the shadow frame.
  // A layout that cannot be loaded shows the message box "Failed to load xml file <folder>\<file>"
  // with the caption "Duilib" and returns false: no window exists then.
  bool Create(WindowImplBase* owner, const WString& title, bool layered);

  // Centred on the owner, kept inside its monitor's work area; without owner on the work area.
  void CenterWindow();
  // Shows (and with `takeFocus` activates) or hides the window.
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Modal without a nested loop: disables the owner, shows and activates this window and marks it
  // modal, so that Close enables the owner again. Returns at once.
  void ShowModalFake();
  // Closes with a result nobody reads: a modal window re-enables and focuses its owner at once;
  // the content is hidden at once and the window destroyed 300 ms later (dropped when it has been
  // destroyed by then).
  void Close(int result = 0);
  // Destroys the window; the object is deleted (OnFinalMessage) once the window is gone: before
  // this returns, or, when called from the window's own input handling (a click handler), when
  // that handling returns. Touch no member after calling it.
  void DestroyWindow();
  void EnableWindow(bool enable);
  // Brings the window to the front with the keyboard focus.
  void SetForegroundWindow();
  // Window and taskbar icon from the program's icon resource `id`.
  void SetIcon(int id);
  // The system's folder chooser and message box with this window as owner.
  bool ChooseFolder(const WString& title, WString& folder);
  void ShowMessageBox(const WString& text, const WString& caption);

  // The content: controls by name, the root, keyboard focus.
  Window& Content() { return *content_; }
  Control* FindControl(const std::string& name) const;
  Control* Root() const;
  void SetFocusControl(Control* control);
  // A button Enter presses when the focused control does not take the key; name one per page.
  void AddDefaultButton(const std::string& name);
  // The root control's bubbled click event, handled while this object exists.
  void AttachBubbledClick(EventHandler handler);

  bool IsWindow() const { return host_ != nullptr && !destroyed_; }
  HostWindow* Host() const { return host_.get(); }

 protected:
  // Window class name ("installPage", "message").
  virtual WString GetWindowClassName() const = 0;
  // Folder of the layout inside the theme ("pdf") and the layout file ("controls.xml").
  virtual std::string GetSkinFolder() const = 0;
  virtual std::string GetSkinFile() const = 0;
  // Runs once after the tree is built, before the window is first shown.
  virtual void InitWindow() {}
  // The close message: Alt+F4, Escape, the system menu, the taskbar, the window manager. Return
  // true when handled (the window stays); false lets the base destroy the window.
  virtual bool HandleCloseRequest() { return false; }
  // After the window has been destroyed: deletes the object.
  virtual void OnFinalMessage() { delete this; }

 private:
  // HostWindowDelegate
  void OnPaint(Canvas& canvas, const Rect& dirty) override;
  void OnMouseMove(Point p) override;
  void OnMouseLeave() override;
  void OnMouseDown(Point p) override;
  void OnMouseUp(Point p) override;
  void OnMouseWheel(Point p, int delta) override;
  bool IsCaptionPoint(Point p) override;
  void OnKeyDown(Key key) override;
  void OnCloseRequest() override;
  void OnDestroyed() override;
  std::vector<AccessibleNode> AccessibleNodes() override;

  class HostCall;
  WindowImplBase* Owner() const;  // null once the owner is gone
  void EndModal();
  void AfterPointer();
  // Passes a change of the content on to the host's screen-reader side; a page change (several
  // controls shown and hidden at once) goes once, from a posted task.
  void NotifyAccessible(Control* control, AccessibleEvent event);

  std::unique_ptr<Window> content_;
  std::unique_ptr<HostWindow> host_;
  WindowImplBase* owner_ = nullptr;
  std::weak_ptr<const bool> ownerAlive_;
  bool modal_ = false;
  int hostCalls_ = 0;
  bool destroyed_ = false;
  bool structurePending_ = false;
  WString tipText_;
  Rect tipArea_;
};

// Destroys every window that still exists (the kit's shutdown, after the UI loop has ended).
void DestroyAllWindows();

}  // namespace ui
