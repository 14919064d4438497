#pragma once
#include <string>

namespace ui {

class Canvas;
struct Bitmap;

// Pictures of one window, by the names its layout uses (relative to its skin folder).
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // Null when the picture is missing or does not decode.
  virtual const Bitmap* Picture(const std::string& file) = 0;
};

struct PaintContext {
  Canvas& canvas;
  PictureSource& pictures;
};

}  // namespace ui
