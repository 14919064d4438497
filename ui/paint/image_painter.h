#pragma once
#include <vector>

#include "ui/core/geometry.h"
#include "ui/core/image_attribute.h"
#include "ui/paint/bitmap.h"

namespace ui {

class Canvas;

struct GridCell {
  Rect source;
  Rect dest;
};

// The non-empty cells of a nine-grid: corners copied at their size, edges stretched along their
// edge, the middle stretched both ways. Corners wider than the destination shrink to fit it.
std::vector<GridCell> NineGridCells(const Rect& source, const Rect& dest, const Rect& corner);

// Draws a picture as the image string says, for a control at `bounds` ("dest" is relative to it).
void PaintImage(Canvas& canvas, const Bitmap& bitmap, const ImageAttribute& image, const Rect& bounds);

// Draws the `source` part of a picture into `dest` with the image's corners and fade.
void PaintImagePart(Canvas& canvas, const Bitmap& bitmap, const Rect& source, const Rect& dest,
                    const Rect& corner, int fade);

}  // namespace ui
