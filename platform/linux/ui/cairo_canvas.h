#pragma once
// The cairo canvas over a surface that is not a Bitmap: a window's frame that the X server shares.
#include <cairo.h>

#include <memory>

#include "ui/paint/canvas.h"

namespace ui {

// Paints into `target`, an ARGB32 image surface that must outlive the canvas.
std::unique_ptr<Canvas> CreateCanvasOnSurface(cairo_surface_t* target);

}  // namespace ui
