#pragma once
#include <memory>

#include "sys/text.h"
#include "ui/core/geometry.h"
#include "ui/core/text_flags.h"
#include "ui/paint/bitmap.h"
#include "ui/resource/global_resources.h"

namespace ui {

// What controls paint through: one per target bitmap. Clips nest through Save/Restore.
class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void Save() = 0;
  virtual void Restore() = 0;
  virtual void ClipRect(const Rect& rect) = 0;
  virtual void ClipRoundRect(const Rect& rect, int radiusX, int radiusY) = 0;

  virtual void FillRect(const Rect& rect, Color color) = 0;
  // A frame of `width` pixels inside `rect`, following rounded corners when the radii are set.
  virtual void DrawBorder(const Rect& rect, int width, Color color, int radiusX, int radiusY) = 0;
  // Part `source` of the bitmap stretched onto `dest`, its alpha multiplied by alpha / 255.
  virtual void DrawBitmap(const Bitmap& bitmap, const Rect& source, const Rect& dest, int alpha) = 0;

  virtual void DrawText(const WString& text, const Rect& rect, const FontSpec& font, Color color,
                        unsigned flags) = 0;
  // Size of the text; `maxWidth` > 0 limits the line width of wrapping text.
  virtual Size MeasureText(const WString& text, const FontSpec& font, unsigned flags, int maxWidth) = 0;
};

// The platform's canvas painting into `target`, which must outlive it.
std::unique_ptr<Canvas> CreateCanvas(Bitmap& target);

// Starts loading the text renderer's fonts on a worker thread while this thread does other work
// (the window system's start, the first window), so that the first canvas this thread makes
// measures and draws text without loading them. Once per process; a no-op where loading is cheap.
void StartTextWarmUp();
// Waits for the warm-up; called when the kit shuts down, in case no canvas has taken it.
void EndTextWarmUp();

}  // namespace ui
