#include "ui/window/focus_ring.h"

#include <algorithm>

#include "ui/control/control.h"
#include "ui/paint/bitmap.h"
#include "ui/paint/canvas.h"
#include "ui/paint/paint_context.h"

namespace ui {
namespace {

constexpr Color kGapColor = 0xFFFFFFFF;
// Corners of a ring round a plain rectangle.
constexpr int kPlainRadius = 2;
// Pixels at least this opaque belong to the face; soft drop shadows stay outside.
constexpr uint32_t kOpaqueAlpha = 128;

Rect Inflated(const Rect& r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

bool Opaque(const Bitmap& bitmap, int x, int y) { return (bitmap.Pixel(x, y) >> 24) >= kOpaqueAlpha; }

// The opaque part of `source` in the picture, and how far its top row starts in from the left
// (the radius of a rounded face). False when nothing of it is opaque.
bool OpaquePart(const Bitmap& bitmap, const Rect& source, Rect& part, int& corner) {
  part = {source.right, source.bottom, source.left, source.top};
  for (int y = source.top; y < source.bottom; ++y)
    for (int x = source.left; x < source.right; ++x)
      if (Opaque(bitmap, x, y)) {
        part = {std::min(part.left, x), std::min(part.top, y), std::max(part.right, x + 1), std::max(part.bottom, y + 1)};
      }
  if (part.IsEmpty()) return false;
  corner = 0;
  while (part.left + corner < part.right && !Opaque(bitmap, part.left + corner, part.top)) ++corner;
  return true;
}

}  // namespace

FocusShape FocusShapeOf(const Control& control, PictureSource& pictures) {
  FocusShape shape{control.Pos(), kPlainRadius};
  const ImageAttribute* image = control.StateImage();
  const Bitmap* bitmap = image && !image->hasDest ? pictures.Picture(image->file) : nullptr;
  if (!bitmap) return shape;
  const Rect whole{0, 0, bitmap->width, bitmap->height};
  const Rect source = image->hasSource ? image->source.Intersect(whole) : whole;
  Rect part;
  int corner = 0;
  if (source.IsEmpty() || !OpaquePart(*bitmap, source, part, corner)) return shape;
  // The picture is stretched onto the control: the part lands in proportion.
  const Rect& to = control.Pos();
  auto mapX = [&](int x) { return to.left + (x - source.left) * to.Width() / source.Width(); };
  auto mapY = [&](int y) { return to.top + (y - source.top) * to.Height() / source.Height(); };
  shape.bounds = {mapX(part.left), mapY(part.top), mapX(part.right), mapY(part.bottom)};
  shape.radius = std::max(kPlainRadius, std::min(corner, shape.bounds.Height() / 2));
  return shape;
}

Rect FocusRingBounds(const FocusShape& shape) { return Inflated(shape.bounds, kFocusRingGap + kFocusRingWidth); }

void PaintFocusRing(Canvas& canvas, const FocusShape& shape, const Rect& clip, Color color) {
  const int gapRadius = shape.radius + kFocusRingGap;
  const int ringRadius = gapRadius + kFocusRingWidth;
  canvas.Save();
  canvas.ClipRect(clip);
  canvas.DrawBorder(Inflated(shape.bounds, kFocusRingGap), kFocusRingGap, kGapColor, gapRadius, gapRadius);
  canvas.DrawBorder(FocusRingBounds(shape), kFocusRingWidth, color, ringRadius, ringRadius);
  canvas.Restore();
}

}  // namespace ui
