#pragma once
#include "ui/core/geometry.h"

namespace ui {

class Canvas;
class Control;
class PictureSource;

// The keyboard focus ring: a 2-pixel rounded outline one pixel outside what the control shows,
// the pixel between them white, so that it shows on the skin's blue banner as well as on white.
constexpr int kFocusRingWidth = 2;
constexpr int kFocusRingGap = 1;

// What the ring goes round: the opaque part of the control's face (its state picture, when that
// covers the whole control: the big buttons' pictures have transparent margins) with that part's
// corner radius; otherwise the control's rectangle with small corners.
struct FocusShape {
  Rect bounds;
  int radius = 0;
};
FocusShape FocusShapeOf(const Control& control, PictureSource& pictures);

// Everything the ring round `shape` paints, before clipping.
Rect FocusRingBounds(const FocusShape& shape);
// Paints the ring in `color`, clipped to `clip` (the window's content, so that it never reaches
// into the shadow frame).
void PaintFocusRing(Canvas& canvas, const FocusShape& shape, const Rect& clip, Color color);

}  // namespace ui
