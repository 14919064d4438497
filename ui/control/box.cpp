#include "ui/control/box.h"

#include <algorithm>

#include "ui/paint/paint_context.h"

namespace ui {

Box::Box(const GlobalResources& resources, Kind kind) : Control(resources), kind_(kind) {}

bool Box::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "padding") {
    Rect r;
    ParseRect(value, r);
    SetPadding(r);
  } else if (name == "childmargin") {
    childMargin_ = std::max(0, ParseInt(value));
    Invalidate();
  } else {
    return Control::SetAttribute(name, value);
  }
  return true;
}

void Box::SetPadding(const Rect& padding) {
  padding_ = padding;
  Invalidate();
}

Control* Box::Add(std::unique_ptr<Control> child) {
  child->SetParent(this);
  children_.push_back(std::move(child));
  Invalidate();
  return children_.back().get();
}

void Box::PaintChildren(PaintContext& context) {
  for (const auto& child : children_) child->Paint(context);
}

bool Box::EstimateFromChildren(Size available, Measurer& measurer, Size& size) {
  // Along the axis the children's estimates add up, across it the largest counts; "stretch"
  // children add nothing.
  int along = 0, across = 0, count = 0;
  const bool vertical = kind_ == Kind::kVertical;
  for (const auto& child : children_) {
    if (!child->IsVisible()) continue;
    Size s = child->EstimateSize(available, measurer);
    const Rect& m = child->Margin();
    int w = std::max(0, s.width) + m.left + m.right;
    int h = std::max(0, s.height) + m.top + m.bottom;
    if (kind_ == Kind::kPlain) {
      along = std::max(along, h);
      across = std::max(across, w);
    } else {
      along += vertical ? h : w;
      across = std::max(across, vertical ? w : h);
    }
    ++count;
  }
  if (kind_ != Kind::kPlain && count > 1) along += (count - 1) * childMargin_;
  int width = (vertical || kind_ == Kind::kPlain) ? across : along;
  int height = (vertical || kind_ == Kind::kPlain) ? along : across;
  if (size.width == kLengthAuto) size.width = width + padding_.left + padding_.right;
  if (size.height == kLengthAuto) size.height = height + padding_.top + padding_.bottom;
  return true;
}

}  // namespace ui
