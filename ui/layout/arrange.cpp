/*
 * Turns a tree of controls into rectangles, working from the root down. ArrangeControl sets a
 * control's position and, for a box, calls ArrangeChildren, which hands the box to the stacking or
 * the plain pass; both passes call ArrangeControl again for the children they place. A parent's
 * rectangle must therefore be set before its children are arranged, since both passes start from
 * box.Pos(). Hidden children are skipped and keep the position they had.
 */
#include "ui/layout/arrange.h"

#include <algorithm>
#include <vector>

#include "ui/control/box.h"
#include "ui/core/value_parse.h"

namespace ui {

namespace {

// Two coordinates at this limit add up to 2^30, which still fits an int.
constexpr long long kMaxCoordinate = 1LL << 29;

// The lower bound wins when the bounds cross: Clamp(50, 80, 60) gives 80. std::clamp would be
// undefined for such bounds.
int Clamp(int value, int lo, int hi) { return std::max(lo, std::min(value, hi)); }

// Sums run in 64 bits: a file can hold many children of huge sizes. Coordinates are held within
// a range where later additions cannot overflow.
int ToCoordinate(long long value) {
  return static_cast<int>(std::max(-kMaxCoordinate, std::min(value, kMaxCoordinate)));
}

// Vertical and horizontal stacking share one pass; `vertical` picks the axis.
void ArrangeStack(Box& box, bool vertical, Measurer& measurer) {
  const Rect area = box.Pos().Deflated(box.Padding());
  const int w = area.Width(), h = area.Height();
  const int extent = vertical ? h : w;
  const int gap = box.ChildMargin();

  std::vector<Control*> visible;
  for (const auto& child : box.Children())
    if (child->IsVisible()) visible.push_back(child.get());
  // The gap count below is visible.size() - 1 in unsigned arithmetic, so it needs at least one
  // child here.
  if (visible.empty()) return;

  // First pass: what the fixed children take along the axis, and how many stretch.
  long long fixed = 0;
  int stretchCount = 0;
  for (Control* c : visible) {
    Size s = c->EstimateSize({w, h}, measurer);
    const Rect& m = c->Margin();
    int along = vertical ? s.height : s.width;
    int marginAlong = vertical ? m.top + m.bottom : m.left + m.right;
    if (along == kLengthStretch) {
      ++stretchCount;
      // Only the margins of a stretch child count as fixed. Its min and max limits play no part in
      // the shares; they are applied when it is placed, and the space they take or free is not
      // shared out again.
      fixed += marginAlong;
    } else {
      fixed += (vertical ? Clamp(along, c->MinHeight(), c->MaxHeight())
                         : Clamp(along, c->MinWidth(), c->MaxWidth())) + marginAlong;
    }
  }
  fixed += static_cast<long long>(visible.size() - 1) * gap;
  long long share = 0, remainder = 0;
  if (stretchCount > 0) {
    // With extent 100, fixed 30 and three stretch children, share is 70 / 3 = 23 and remainder is
    // 100 - 69 - 30 = 1, so the first gets 24 and the others 23. When the fixed part alone exceeds
    // the extent, share is 0 and remainder is negative, so no extra pixel is given.
    share = std::max(0LL, (extent - fixed) / stretchCount);
    remainder = extent - stretchCount * share - fixed;
  }

  // Second pass: place the children one after another.
  long long pos = vertical ? area.top : area.left;
  // Space left along the axis, kept in step with pos. With extent 100, margins of 5, a height of
  // 30 and a gap of 10, the child is offered 95, and 95 - 30 - 5 - 10 = 50 is left for the next
  // one.
  long long left = extent;
  for (Control* c : visible) {
    const Rect& m = c->Margin();
    left -= vertical ? m.top : m.left;
    const int room = ToCoordinate(left);
    // Estimated again because the child now sees only the room left after its predecessors, while
    // the first pass offered it the whole area.
    Size s = vertical ? c->EstimateSize({w, room}, measurer) : c->EstimateSize({room, h}, measurer);
    int along = vertical ? s.height : s.width;
    if (along == kLengthStretch) {
      along = ToCoordinate(share);
      if (remainder > 0) {
        ++along;
        --remainder;
      }
    }
    int across = vertical ? s.width : s.height;
    // Margins wider than the area would make this negative, hence the floor at 0; the min and max
    // limits follow below.
    if (across == kLengthStretch) across = std::max(0, vertical ? w - m.left - m.right : h - m.top - m.bottom);
    Rect r;
    if (vertical) {
      int height = Clamp(along, c->MinHeight(), c->MaxHeight());
      int width = Clamp(across, c->MinWidth(), c->MaxWidth());
      int x = area.left + m.left;
      // Centring works in the area less the margins. With w 100, margins 10 and 20 and width 40, x
      // is (100 + 10 - 20 - 40) / 2 = 25, the middle of the span from 10 to 80.
      if (c->HorAlign() == HAlign::kRight) x = area.right - m.right - width;
      else if (c->HorAlign() == HAlign::kCenter) x = area.left + (w + m.left - m.right - width) / 2;
      const int top = ToCoordinate(pos + m.top);
      r = {x, top, x + width, ToCoordinate(static_cast<long long>(top) + height)};
      pos += m.top + height + m.bottom + gap;
      left -= height + m.bottom + gap;
    } else {
      int width = Clamp(along, c->MinWidth(), c->MaxWidth());
      int height = Clamp(across, c->MinHeight(), c->MaxHeight());
      int y = area.top + m.top;
      if (c->VerAlign() == VAlign::kBottom) y = area.bottom - m.bottom - height;
      else if (c->VerAlign() == VAlign::kCenter) y = area.top + (h + m.top - m.bottom - height) / 2;
      const int leftEdge = ToCoordinate(pos + m.left);
      r = {leftEdge, y, ToCoordinate(static_cast<long long>(leftEdge) + width), y + height};
      pos += m.left + width + m.right + gap;
      left -= width + m.right + gap;
    }
    ArrangeControl(*c, r, measurer);
  }
}

// Each child is measured and aligned against the same area, without regard to its siblings, so
// children may overlap. Only sizes other than stretch go through the min and max limits.
void ArrangePlain(Box& box, Measurer& measurer) {
  const Rect area = box.Pos().Deflated(box.Padding());
  for (const auto& child : box.Children()) {
    Control* c = child.get();
    if (!c->IsVisible()) continue;
    const Rect space = area.Deflated(c->Margin());
    Size s = c->EstimateSize({space.Width(), space.Height()}, measurer);
    int width = s.width == kLengthStretch ? space.Width() : Clamp(s.width, c->MinWidth(), c->MaxWidth());
    int height = s.height == kLengthStretch ? space.Height() : Clamp(s.height, c->MinHeight(), c->MaxHeight());
    // Keeps the rectangle from turning inside out when the size comes out negative.
    width = std::max(0, width);
    height = std::max(0, height);
    int x = space.left, y = space.top;
    if (c->HorAlign() == HAlign::kCenter) x = space.left + (space.Width() - width) / 2;
    else if (c->HorAlign() == HAlign::kRight) x = space.right - width;
    if (c->VerAlign() == VAlign::kCenter) y = space.top + (space.Height() - height) / 2;
    else if (c->VerAlign() == VAlign::kBottom) y = space.bottom - height;
    ArrangeControl(*c, {x, y, x + width, y + height}, measurer);
  }
}

}  // namespace

void ArrangeControl(Control& control, const Rect& rect, Measurer& measurer) {
  // The position comes first: arranging the children reads it back through box.Pos().
  control.SetPos(rect);
  if (Box* box = control.AsBox()) ArrangeChildren(*box, measurer);
}

void ArrangeChildren(Box& box, Measurer& measurer) {
  switch (box.LayoutKind()) {
    case Box::Kind::kVertical: ArrangeStack(box, true, measurer); break;
    case Box::Kind::kHorizontal: ArrangeStack(box, false, measurer); break;
    case Box::Kind::kPlain: ArrangePlain(box, measurer); break;
  }
}

}  // namespace ui
