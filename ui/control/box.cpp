/*
 * Keeps an owned list of child controls, paints them in list order and derives the box's automatic
 * size from theirs. Changes to the padding, child margin or list call Invalidate, which drops the
 * cached estimates up to the root. Control::EstimateSize calls EstimateFromChildren, which calls
 * EstimateSize on the visible children, so sizes are gathered from the leaves upwards.
 */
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
  NotifyAccessible(AccessibleEvent::kStructure);
  return children_.back().get();
}

Control* Box::Insert(size_t index, std::unique_ptr<Control> child) {
  if (index >= children_.size()) return Add(std::move(child));
  child->SetParent(this);
  // Points to the control itself, which stays in place when the vector later moves its
  // unique_ptrs.
  Control* inserted = children_.insert(children_.begin() + index, std::move(child))->get();
  Invalidate();
  NotifyAccessible(AccessibleEvent::kStructure);
  return inserted;
}

void Box::PaintChildren(PaintContext& context) {
  for (const auto& child : children_) child->Paint(context);
}

bool Box::EstimateFromChildren(Size available, Measurer& measurer, Size& size) {
  // Along the axis the children's estimates add up, across it the largest counts; "stretch"
  // children add nothing.
  long long along = 0, across = 0;
  int count = 0;
  const bool vertical = kind_ == Kind::kVertical;
  for (const auto& child : children_) {
    if (!child->IsVisible()) continue;
    Size s = child->EstimateSize(available, measurer);
    const Rect& m = child->Margin();
    // Only the size is held at 0 or more; the margins of a "stretch" child still count.
    long long w = static_cast<long long>(std::max(0, s.width)) + m.left + m.right;
    long long h = static_cast<long long>(std::max(0, s.height)) + m.top + m.bottom;
    if (kind_ == Kind::kPlain) {
      along = std::max(along, h);
      across = std::max(across, w);
    } else {
      along += vertical ? h : w;
      across = std::max(across, vertical ? w : h);
    }
    ++count;
  }
  // Gaps lie between visible children only. A VBox with children 20 and 30 high, child margin 5
  // and padding 10 above and below gets 20 + 30 + 5 + 20 = 75.
  if (kind_ != Kind::kPlain && count > 1) along += (count - 1) * childMargin_;
  long long width = (vertical || kind_ == Kind::kPlain) ? across : along;
  long long height = (vertical || kind_ == Kind::kPlain) ? along : across;
  // Held within what arrangement can add to without overflowing.
  auto fit = [](long long v) { return static_cast<int>(std::max(0LL, std::min(v, 1LL << 28))); };
  if (size.width == kLengthAuto) size.width = fit(width + padding_.left + padding_.right);
  if (size.height == kLengthAuto) size.height = fit(height + padding_.top + padding_.bottom);
  // True tells EstimateSize to skip the picture and text measurement.
  return true;
}

}  // namespace ui
