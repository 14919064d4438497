#pragma once
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sys/text.h"
#include "ui/core/accessible_event.h"
#include "ui/core/geometry.h"
#include "ui/core/key.h"
#include "ui/core/image_attribute.h"
#include "ui/core/value_parse.h"
#include "ui/resource/global_resources.h"

namespace ui {

class Box;
class Control;
class Measurer;
struct PaintContext;

enum class ControlState { kNormal = 0, kHot = 1, kPushed = 2, kDisabled = 3 };
enum class HAlign { kLeft, kCenter, kRight };
enum class VAlign { kTop, kCenter, kBottom };

enum class EventType { kClick, kSelect, kUnselect, kReturn };

struct EventArgs {
  EventType type;
  Control* sender;
};
// Returning false stops the event from passing on to the enclosing boxes.
using EventHandler = std::function<bool(const EventArgs&)>;

// Receives notice that something changed the arrangement or the look of a control.
class ControlObserver {
 public:
  virtual ~ControlObserver() = default;
  virtual void OnLayoutChanged() = 0;
  // Only the look of `rect` (window coordinates) changed; the arrangement still holds.
  virtual void OnPaintNeeded(const Rect& rect) {}
  // Something a screen reader shows of `control` changed.
  virtual void OnAccessibleChange(Control* control, AccessibleEvent event) {}
};

// Plain control: background colour and picture, state pictures, border. Every attribute, from a
// file or at run time, goes through SetAttribute.
class Control {
 public:
  explicit Control(const GlobalResources& resources);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Applies one attribute; false when this control does not know its name (it is then ignored).
  virtual bool SetAttribute(const std::string& name, const std::string& value);

  const std::string& ElementName() const { return element_; }
  void SetElementName(const std::string& element) { element_ = element; }
  const std::string& Name() const { return name_; }

  Control* Parent() const { return parent_; }
  void SetParent(Control* parent) { parent_ = parent; }
  virtual Box* AsBox() { return nullptr; }
  void SetObserver(ControlObserver* observer) { observer_ = observer; }

  // Size and placement inputs of arrangement.
  int FixedWidth() const { return width_; }
  int FixedHeight() const { return height_; }
  void SetFixedWidth(int width);
  void SetFixedHeight(int height);
  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }
  int MaxWidth() const { return maxWidth_; }
  int MaxHeight() const { return maxHeight_; }
  const Rect& Margin() const { return margin_; }
  HAlign HorAlign() const { return halign_; }
  VAlign VerAlign() const { return valign_; }

  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible);
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsMouseEnabled() const { return mouse_; }

  // The rectangle given by arrangement, in window coordinates.
  const Rect& Pos() const { return rect_; }
  virtual void SetPos(const Rect& rect) { rect_ = rect; }

  // Size wanted inside `available`; fixed and "stretch" dimensions are returned as they are.
  Size EstimateSize(Size available, Measurer& measurer);

  // Paints the control (and a box its children), clipped to its rectangle.
  void Paint(PaintContext& context);

  ControlState State() const { return enabled_ ? state_ : ControlState::kDisabled; }
  void SetState(ControlState state);
  // The state picture painted now (the normal one where the state has none), or null.
  virtual const ImageAttribute* StateImage() const;
  const std::string& CursorType() const { return cursor_; }
  const WString& ToolTipText() const { return toolTip_; }
  void SetToolTipText(const WString& text) { toolTip_ = text; }

  void AttachEvent(EventType type, EventHandler handler);
  // Runs the handlers of this control, then of each enclosing box up to the root.
  void FireEvent(EventType type);

  // The pointer was pressed and released on this control.
  virtual void Activate() {}
  // Caption rule: true when a press on this control stays a client press.
  virtual bool KeepsClientPoints() const { return false; }
  // Pointer input for controls with inner parts (scroll bars). Points are window coordinates.
  virtual bool OnMouseDown(Point) { return false; }
  virtual void OnMouseMove(Point) {}
  virtual void OnMouseUp(Point) {}
  virtual bool OnMouseWheel(Point, int delta) { return false; }
  virtual void OnMouseLeave() {}
  // Keyboard input while this control has the focus; true when used.
  virtual bool AcceptsFocus() const { return false; }
  virtual bool OnKeyDown(Key key) { return false; }

 protected:
  virtual void PaintBkColor(PaintContext& context);
  virtual void PaintBkImage(PaintContext& context);
  virtual void PaintStatusImage(PaintContext& context);
  virtual void PaintText(PaintContext&) {}
  virtual void PaintBorder(PaintContext& context);
  virtual void PaintChildren(PaintContext&) {}

  // Picture whose size decides "auto" dimensions.
  virtual const ImageAttribute* EstimateImage() const;
  // Text extent for estimation, padding included; 0 x 0 for controls without text.
  virtual Size EstimateText(int maxWidth, Measurer& measurer) { return {}; }
  // Box estimate of "auto" dimensions from the children.
  virtual bool EstimateFromChildren(Size available, Measurer& measurer, Size& size) { return false; }

  // Draws a picture of this control into `dest` (its rectangle unless the image says "dest").
  void DrawImage(PaintContext& context, const ImageAttribute& image, const Rect& dest);
  // The arrangement or the estimate is stale.
  void Invalidate();
  // Only the look changed: the control's rectangle needs painting again.
  void Repaint();
  // Tells screen readers (through the window) what changed.
  void NotifyAccessible(AccessibleEvent event);
  Color LookupColor(const std::string& name) const { return resources_.GetColor(name); }

  const GlobalResources& resources_;
  ImageAttribute stateImages_[4];

 private:
  std::string element_;
  std::string name_;
  Control* parent_ = nullptr;
  ControlObserver* observer_ = nullptr;

  int width_ = kLengthStretch;
  int height_ = kLengthStretch;
  int minWidth_ = 0;
  int minHeight_ = 0;
  int maxWidth_ = INT_MAX / 4;
  int maxHeight_ = INT_MAX / 4;
  Rect margin_;
  HAlign halign_ = HAlign::kLeft;
  VAlign valign_ = VAlign::kTop;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouse_ = true;

  Color bkColor_ = 0;
  ImageAttribute bkImage_;
  Rect borderSize_;
  bool hasBorderColor_ = false;
  Color borderColor_ = 0;
  Point borderRound_;
  std::string cursor_ = "arrow";
  WString toolTip_;

  Rect rect_;
  ControlState state_ = ControlState::kNormal;
  std::map<EventType, std::vector<EventHandler>> handlers_;

  bool estimateValid_ = false;
  Size estimate_;

 protected:
  const ImageAttribute& BkImage() const { return bkImage_; }
  const Point& BorderRound() const { return borderRound_; }
};

}  // namespace ui
