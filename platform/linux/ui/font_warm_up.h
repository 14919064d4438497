#pragma once
// The text set-up that the cairo canvas and the font warm-up share, so that the warm-up loads
// exactly the fonts the canvas asks for.
#include <pango/pango.h>

namespace ui {

// Font options, resolution and language of every context the canvas lays text out in.
void ConfigureTextContext(PangoContext* context);

// On the thread that started the warm-up: waits for it and makes its font map this thread's
// default, where the canvas finds the fonts already loaded. On any other thread, or when no
// warm-up is pending, it only makes sure that the interface faces are registered.
void TakeWarmedFontMap();

}  // namespace ui
