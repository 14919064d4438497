/*
 * Implements what controls have in common: attributes, state, a cached size estimate, painting and
 * events. Attribute changes pass through Invalidate, which clears the estimates from the control
 * up to the root and then tells the observers. EstimateSize fills the cache again, and Paint draws
 * in a fixed order; both call virtual hooks that derived controls override. Notices and events
 * climb the same parent chain, so an observer set on the root hears of changes anywhere below it.
 */
#include "ui/control/control.h"

#include <algorithm>

#include "ui/layout/measurer.h"
#include "ui/paint/canvas.h"
#include "ui/paint/image_painter.h"
#include "ui/paint/paint_context.h"

namespace ui {

namespace {

// The order must match the ControlState values, because stateImages_ is indexed by the state.
const char* const kStateImageNames[4] = {"normalimage", "hotimage", "pushedimage", "disabledimage"};

}  // namespace

Control::Control(const GlobalResources& resources) : resources_(resources) {}

Control::~Control() = default;

bool Control::SetAttribute(const std::string& name, const std::string& value) {
  for (int i = 0; i < 4; ++i) {
    if (name == kStateImageNames[i]) {
      stateImages_[i] = ParseImageString(value);
      Invalidate();
      return true;
    }
  }
  // The entries go through the virtual SetAttribute, so a class can also carry attributes that
  // only a derived control knows. A class name that is not found changes nothing but still counts
  // as handled.
  if (name == "class") {
    // The class's attributes apply here, between the attributes before and after "class".
    if (const AttributeList* list = resources_.Class(value))
      for (const auto& a : *list) SetAttribute(a.first, a.second);
    return true;
  }
  if (name == "name") name_ = value;
  else if (name == "width") SetFixedWidth(ParseLength(value, width_));
  else if (name == "height") SetFixedHeight(ParseLength(value, height_));
  else if (name == "minwidth") minWidth_ = std::max(0, ParseInt(value));
  else if (name == "minheight") minHeight_ = std::max(0, ParseInt(value));
  else if (name == "maxwidth") maxWidth_ = std::max(0, ParseInt(value));
  else if (name == "maxheight") maxHeight_ = std::max(0, ParseInt(value));
  else if (name == "margin") ParseRect(value, margin_);
  else if (name == "halign") {
    // An unknown word leaves the alignment as it was.
    if (value == "left") halign_ = HAlign::kLeft;
    else if (value == "center") halign_ = HAlign::kCenter;
    else if (value == "right") halign_ = HAlign::kRight;
  } else if (name == "valign") {
    if (value == "top") valign_ = VAlign::kTop;
    else if (value == "center") valign_ = VAlign::kCenter;
    else if (value == "bottom") valign_ = VAlign::kBottom;
  } else if (name == "visible") SetVisible(ParseBool(value));
  else if (name == "enabled") SetEnabled(ParseBool(value));
  else if (name == "mouse") mouse_ = ParseBool(value);
  else if (name == "bkcolor") bkColor_ = LookupColor(value.substr(std::min(value.find_first_not_of(" \t"), value.size())));
  else if (name == "bkimage") bkImage_ = ParseImageString(value);
  else if (name == "bordersize") {
    Rect r;
    // With fewer than four numbers the first one applies to all sides: "2" gives 2, 2, 2, 2.
    if (ParseRect(value, r) >= 4) borderSize_ = r;
    else borderSize_ = {r.left, r.left, r.left, r.left};
  } else if (name == "bordercolor") {
    hasBorderColor_ = true;
    borderColor_ = LookupColor(value);
  } else if (name == "borderround") {
    borderRound_ = ParsePair(value);
  } else if (name == "cursortype") cursor_ = value;
  else if (name == "tooltiptext") toolTip_ = Utf8ToUtf16(value);
  else return false;
  // Reached by the known names of the chain above; an unknown name has already returned false
  // without disturbing the layout.
  Invalidate();
  return true;
}

void Control::SetFixedWidth(int width) {
  width_ = width;
  Invalidate();
}

void Control::SetFixedHeight(int height) {
  height_ = height;
  Invalidate();
}

void Control::SetVisible(bool visible) {
  const bool changed = visible != visible_;
  visible_ = visible;
  Invalidate();
  // Sent only on a real change, whereas the layout notice above goes out on each call.
  if (changed) NotifyAccessible(AccessibleEvent::kStructure);
}

void Control::SetEnabled(bool enabled) {
  const bool changed = enabled != enabled_;
  enabled_ = enabled;
  // Forgets hot or pushed, so that the control comes back as normal when it is enabled again.
  if (!enabled) state_ = ControlState::kNormal;
  Invalidate();
  if (changed) NotifyAccessible(AccessibleEvent::kState);
}

void Control::SetState(ControlState state) {
  if (state == ControlState::kDisabled) return;  // disabled follows from "enabled" alone
  if (state_ == state) return;
  state_ = state;
  Repaint();
}

void Control::Invalidate() {
  // Clears the whole chain before any observer is called. An observer that measures at once would
  // otherwise find a parent still holding its old estimate.
  for (Control* c = this; c; c = c->parent_) c->estimateValid_ = false;
  for (Control* c = this; c; c = c->parent_)
    if (c->observer_) c->observer_->OnLayoutChanged();
}

void Control::Repaint() {
  // The rectangle passed is the one of this control, even when the observer belongs to a parent.
  for (Control* c = this; c; c = c->parent_)
    if (c->observer_) c->observer_->OnPaintNeeded(rect_);
}

void Control::NotifyAccessible(AccessibleEvent event) {
  for (Control* c = this; c; c = c->parent_)
    if (c->observer_) c->observer_->OnAccessibleChange(this, event);
}

const ImageAttribute* Control::StateImage() const {
  const ImageAttribute& forState = stateImages_[static_cast<int>(State())];
  if (!forState.file.empty()) return &forState;
  return stateImages_[0].file.empty() ? nullptr : &stateImages_[0];
}

// Takes the first picture present, background before state pictures, and ignores the current
// state. Hovering or pressing therefore does not resize the control.
const ImageAttribute* Control::EstimateImage() const {
  if (!bkImage_.file.empty()) return &bkImage_;
  for (const ImageAttribute& image : stateImages_)
    if (!image.file.empty()) return &image;
  return nullptr;
}

Size Control::EstimateSize(Size available, Measurer& measurer) {
  // Fixed and "stretch" sizes need no measuring; a single "auto" dimension is enough to go on.
  if (width_ != kLengthAuto && height_ != kLengthAuto) return {width_, height_};
  // The cached size is returned whatever `available` is, until Invalidate clears it. A setter that
  // changes something the size depends on must therefore call Invalidate.
  if (estimateValid_) return estimate_;
  Size size{width_, height_};
  // A box fills in the size from its children and skips the picture and text below.
  if (!EstimateFromChildren(available, measurer, size)) {
    const ImageAttribute* image = EstimateImage();
    if (image && image->hasSource) {
      // A complete source rectangle decides the dimensions left on "auto"; a size given in the
      // file stays (the custom-install page's 90-wide "浏览" button on a 94-wide source).
      if (size.width == kLengthAuto) size.width = image->source.Width();
      if (size.height == kLengthAuto) size.height = image->source.Height();
    } else {
      Size picture;
      if (!image || !measurer.PictureSize(image->file, picture)) picture = {};
      if (size.width == kLengthAuto) size.width = picture.width;
      if (size.height == kLengthAuto) size.height = picture.height;
      // A fixed width is passed as the limit for the text; "auto" and "stretch" pass 0.
      Size text = EstimateText(width_ >= 0 ? width_ : 0, measurer);
      // Tests width_ and not size.width, which already holds the picture's width by now. The
      // larger one wins for each "auto" dimension: a 16 x 16 picture with text of 60 x 14 gives 60
      // x 16.
      if (width_ == kLengthAuto) size.width = std::max(size.width, text.width);
      if (height_ == kLengthAuto) size.height = std::max(size.height, text.height);
    }
  }
  estimate_ = size;
  estimateValid_ = true;
  return size;
}

void Control::Paint(PaintContext& context) {
  // Leaves before PaintChildren, so hiding a box hides all it contains.
  if (!visible_) return;
  Canvas& canvas = context.canvas;
  // Paired with Restore below, so the clip set here covers this control and its children but not
  // the siblings painted next. The order of the calls is the stacking order: the border lies over
  // the text and under the children.
  canvas.Save();
  if (borderRound_.x > 0 || borderRound_.y > 0)
    canvas.ClipRoundRect(rect_, borderRound_.x, borderRound_.y);
  else
    canvas.ClipRect(rect_);
  PaintBkColor(context);
  PaintBkImage(context);
  PaintStatusImage(context);
  PaintText(context);
  PaintBorder(context);
  PaintChildren(context);
  canvas.Restore();
}

void Control::PaintBkColor(PaintContext& context) {
  if (bkColor_ != 0) context.canvas.FillRect(rect_, bkColor_);
}

void Control::PaintBkImage(PaintContext& context) { DrawImage(context, bkImage_, rect_); }

void Control::PaintStatusImage(PaintContext& context) {
  DrawImage(context, stateImages_[static_cast<int>(State())], rect_);
}

void Control::PaintBorder(PaintContext& context) {
  if (!hasBorderColor_ || borderColor_ == 0) return;
  const Rect& b = borderSize_;
  if (b.left <= 0 && b.top <= 0 && b.right <= 0 && b.bottom <= 0) return;
  // Equal sides are drawn as one border, which can follow the rounded corners. Unequal sides
  // become straight strips inside the rectangle: with only a bottom of 1 on a control from 0, 0 to
  // 100, 30, the strip covers y 29 to 30.
  if (b.left == b.top && b.left == b.right && b.left == b.bottom) {
    context.canvas.DrawBorder(rect_, b.left, borderColor_, borderRound_.x, borderRound_.y);
    return;
  }
  const Rect& r = rect_;
  if (b.left > 0) context.canvas.FillRect({r.left, r.top, r.left + b.left, r.bottom}, borderColor_);
  if (b.top > 0) context.canvas.FillRect({r.left, r.top, r.right, r.top + b.top}, borderColor_);
  if (b.right > 0) context.canvas.FillRect({r.right - b.right, r.top, r.right, r.bottom}, borderColor_);
  if (b.bottom > 0) context.canvas.FillRect({r.left, r.bottom - b.bottom, r.right, r.bottom}, borderColor_);
}

void Control::DrawImage(PaintContext& context, const ImageAttribute& image, const Rect& dest) {
  if (image.file.empty()) return;
  const Bitmap* bitmap = context.pictures.Picture(image.file);
  // A picture that cannot be supplied is left out, and the rest of the control is still painted.
  if (!bitmap) return;
  PaintImage(context.canvas, *bitmap, image, dest);
}

void Control::AttachEvent(EventType type, EventHandler handler) {
  handlers_[type].push_back(std::move(handler));
}

void Control::FireEvent(EventType type) {
  // The sender stays the control that raised the event while `c` climbs, so a handler on a box can
  // tell which child it came from.
  EventArgs args{type, this};
  for (Control* c = this; c; c = c->parent_) {
    auto it = c->handlers_.find(type);
    if (it == c->handlers_.end()) continue;
    // Copy: a handler may attach further handlers.
    std::vector<EventHandler> handlers = it->second;
    // Handlers run in the order they were attached. The first to return false ends the event for
    // the remaining handlers here and for all parents.
    for (const EventHandler& h : handlers)
      if (!h(args)) return;
  }
}

}  // namespace ui
