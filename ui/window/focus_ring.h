#pragma once
#include "ui/core/geometry.h"

namespace ui {

class Canvas;

// The keyboard focus ring: a 2-pixel rounded outline one pixel outside the control, the pixel
// between them white, so that it shows on the skin's blue banner as well as on white.
constexpr int kFocusRingWidth = 2;
constexpr int kFocusRingGap = 1;

// Everything the ring of a control at `control` paints, before clipping.
Rect FocusRingBounds(const Rect& control);
// Paints the ring in `color`, clipped to `bounds` (the window's content, so that it never reaches
// into the shadow frame).
void PaintFocusRing(Canvas& canvas, const Rect& control, const Rect& bounds, Color color);

}  // namespace ui
