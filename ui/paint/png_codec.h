#pragma once
#include <string>

#include "ui/paint/bitmap.h"

namespace ui {

// Pictures larger than this many pixels are refused as undecodable.
constexpr long long kMaxPicturePixels = 16LL * 1024 * 1024;

// PNG from memory into a premultiplied bitmap; false for anything that does not decode.
bool DecodePng(const std::string& bytes, Bitmap& out);
// The bitmap as PNG bytes (alpha kept).
bool EncodePng(const Bitmap& bitmap, std::string& out);

}  // namespace ui
