#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/control/box.h"
#include "ui/layout/layout_builder.h"
#include "ui/layout/measurer.h"
#include "ui/paint/picture_cache.h"

namespace ui {

class Canvas;
class ResourceStore;

// Width of the shadow frame around every window's content.
constexpr int kShadowFrame = 14;

// A window's content without the operating system: the control tree built from a layout file and
// wrapped in the shadow frame, its arrangement, painting, hit testing and pointer states. A host
// window feeds it pointer input in window coordinates (shadow frame included).
class Window : public ControlObserver {
 public:
  Window(const GlobalResources& resources, ResourceStore& store);
  ~Window() override;

  // Builds the tree from root + skin folder + file. False when the file cannot be read or yields
  // no root control; nothing is built then.
  bool Load(const std::string& skinFolder, const std::string& file);
  // Text of the load-failure message: "Failed to load xml file " + folder + "\\" + file.
  // The same from the bytes of a layout file.
  bool LoadFromBytes(const std::string& skinFolder, const std::string& bytes);
  static std::string LoadFailureText(const std::string& skinFolder, const std::string& file);
  // Attributes no control knew while building (0 for the program's own files).
  int UnknownAttributes() const { return unknownAttributes_; }

  Control* Root() const { return root_; }
  Box* Frame() const { return frame_.get(); }
  Size ContentSize() const { return contentSize_; }
  // Content plus the shadow frame on every side.
  Size WindowSize() const;
  const Rect& Caption() const { return caption_; }
  const std::string& SkinFolder() const { return skinFolder_; }

  // Last control of that name in document order, or null.
  Control* FindControl(const std::string& name) const;
  // Every control of the layout in document order (the shadow frame not included).
  std::vector<Control*> Controls() const;

  // Arranges the tree in the window's rectangle; text is measured on `canvas`.
  void Arrange(Canvas& canvas);
  void Arrange(Measurer& measurer);
  bool NeedsArrange() const { return needsArrange_; }
  // Arranges when needed, then paints everything onto the canvas.
  void Paint(Canvas& canvas);
  PictureCache& Pictures() { return *pictures_; }

  // Topmost visible control at the point; with `mouseOnly`, controls with "mouse" "false" are
  // passed through to their box.
  Control* HitTest(Point p, bool mouseOnly) const;
  // Caption rule: true when a press at the point drags the window.
  bool IsCaptionPoint(Point p) const;

  void MouseMove(Point p);
  void MouseDown(Point p);
  void MouseUp(Point p);
  void MouseLeave();
  void MouseWheel(Point p, int delta);
  Control* HotControl() const { return hot_; }

  // Keyboard focus: a control that accepts it (a press on one moves the focus there); null when
  // none has it. A focused control that is hidden (its page left) loses the focus.
  void SetFocus(Control* control);
  Control* Focus() const { return focus_; }
  // Tab and Shift+Tab move the focus through FocusOrder, cycling; other keys go to the focused
  // control, and Enter that it leaves unused to the default button. False when nobody used the key.
  // A handler may destroy the window's owner: nothing of the window is used after it.
  bool KeyDown(Key key);
  // Buttons Enter presses when the focused control does not take it: the first of these names
  // whose control is shown and enabled (one per page, so several names).
  void AddDefaultButton(const std::string& name) { defaultButtons_.push_back(name); }
  Control* DefaultButton() const;
  // The focus ring shows from a key press on until the next press of the pointer, as in browsers.
  bool FocusRingShown() const { return focusRing_ && focus_; }
  // The content rectangle: the window less its shadow frame.
  Rect ContentRect() const;

  // Told the rectangle to paint again whenever the look changes: a control's rectangle for a
  // change of state, the whole window for a change of arrangement.
  void SetRepaintListener(std::function<void(const Rect&)> listener) { repaint_ = std::move(listener); }
  // Told what screen readers should hear of: the control (null for the window) and the change.
  using AccessibleListener = std::function<void(Control*, AccessibleEvent)>;
  void SetAccessibleListener(AccessibleListener listener) { accessible_ = std::move(listener); }

  void OnLayoutChanged() override;
  void OnPaintNeeded(const Rect& rect) override;
  void OnAccessibleChange(Control* control, AccessibleEvent event) override;

 private:
  void ShowFocusRing(bool show);
  void RepaintFocusRing();

  const GlobalResources& resources_;
  ResourceStore& store_;
  std::string skinFolder_;
  std::unique_ptr<Box> frame_;
  Control* root_ = nullptr;
  Size contentSize_;
  Rect caption_;
  int unknownAttributes_ = 0;
  std::unique_ptr<PictureCache> pictures_;
  bool needsArrange_ = true;
  Control* hot_ = nullptr;
  Control* captured_ = nullptr;
  Control* focus_ = nullptr;
  bool focusRing_ = false;
  std::vector<std::string> defaultButtons_;
  std::function<void(const Rect&)> repaint_;
  AccessibleListener accessible_;
};

// Measurer over a canvas and a window's pictures.
class CanvasMeasurer : public Measurer {
 public:
  CanvasMeasurer(Canvas& canvas, PictureSource& pictures) : canvas_(canvas), pictures_(pictures) {}
  Size MeasureText(const WString& text, const FontSpec& font, unsigned flags, int maxWidth) override;
  bool PictureSize(const std::string& file, Size& size) override;

 private:
  Canvas& canvas_;
  PictureSource& pictures_;
};

}  // namespace ui
