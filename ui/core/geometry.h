/*
 * Supplies the integer points, sizes and rectangles that layout, painting and hit-testing share.
 * The operations return new values and leave their operands alone. Results are not normalised
 * except in Intersect, so callers that shrink a rectangle may have to test IsEmpty.
 */
#pragma once
#include <algorithm>
#include <cstdint>

namespace ui {

struct Point {
  int x = 0;
  int y = 0;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

// Edges, right and bottom exclusive. Also used for insets (margin, padding, corner widths).
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  // With exclusive right and bottom edges, a rectangle from 0 to 10 contains 9 but not 10, so two
  // that touch never share a point.
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // Insets larger than the rectangle turn it inside out: a width of 10 less 6 on both sides gives
  // -2, which IsEmpty reports as empty.
  Rect Deflated(const Rect& insets) const {
    return {left + insets.left, top + insets.top, right - insets.right, bottom - insets.bottom};
  }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    // Disjoint rectangles give the all-zero one, not inverted edges.
    if (r.IsEmpty()) return {};
    return r;
  }
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};

// 0xAARRGGBB, not premultiplied. 0 is fully transparent and paints nothing.
using Color = uint32_t;

}  // namespace ui
