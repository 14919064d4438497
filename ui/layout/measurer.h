#pragma once
#include <string>

#include "sys/text.h"
#include "ui/core/geometry.h"
#include "ui/resource/global_resources.h"

namespace ui {

struct Bitmap;

// What arrangement needs to know about content: text extents and picture sizes.
class Measurer {
 public:
  virtual ~Measurer() = default;
  virtual Size MeasureText(const WString& text, const FontSpec& font, unsigned flags, int maxWidth) = 0;
  // False when the picture is missing or does not decode.
  virtual bool PictureSize(const std::string& file, Size& size) = 0;
};

}  // namespace ui
