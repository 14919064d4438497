#pragma once
#include "ui/core/geometry.h"
#include "ui/paint/bitmap.h"

namespace ui {

// The `source` part of a bitmap resampled to width x height, bilinear, sampling only inside the
// part (its edge pixels repeat outward); only the `window` of the result (in its own coordinates)
// is computed and returned. At 1:1 the pixels are copied exactly. For canvases whose own scaling
// bleeds at cell edges.
Bitmap ScaleBitmapPart(const Bitmap& bitmap, const Rect& source, int width, int height, const Rect& window);

}  // namespace ui
