// Fuzz target: the image-string parse and the value syntax it relies on, then the nine-grid cut
// of whatever rectangles came out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/core/image_attribute.h"
#include "ui/core/value_parse.h"
#include "ui/paint/image_painter.h"
#include "ui/resource/resource_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ui::ImageAttribute image = ui::ParseImageString(text);
  ui::NormaliseResourcePath(image.file);
  ui::Rect source = image.hasSource ? image.source : ui::Rect{0, 0, 94, 38};
  ui::Rect dest = image.hasDest ? image.dest : ui::Rect{0, 0, 80, 30};
  ui::NineGridCells(source, dest, image.corner);
  ui::Rect r;
  ui::ParseRect(text, r);
  ui::ParseLength(text, 0);
  ui::ParsePair(text);
  return 0;
}
