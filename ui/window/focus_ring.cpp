#include "ui/window/focus_ring.h"

#include "ui/paint/canvas.h"

namespace ui {
namespace {

constexpr Color kGapColor = 0xFFFFFFFF;
constexpr int kRingRadius = 4;

Rect Inflated(const Rect& r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

}  // namespace

Rect FocusRingBounds(const Rect& control) { return Inflated(control, kFocusRingGap + kFocusRingWidth); }

void PaintFocusRing(Canvas& canvas, const Rect& control, const Rect& bounds, Color color) {
  canvas.Save();
  canvas.ClipRect(bounds);
  canvas.DrawBorder(Inflated(control, kFocusRingGap), kFocusRingGap, kGapColor, kRingRadius - kFocusRingWidth,
                    kRingRadius - kFocusRingWidth);
  canvas.DrawBorder(FocusRingBounds(control), kFocusRingWidth, color, kRingRadius, kRingRadius);
  canvas.Restore();
}

}  // namespace ui
