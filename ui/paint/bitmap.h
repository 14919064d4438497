#pragma once
#include <cstdint>
#include <vector>

namespace ui {

// 32-bit pixels, premultiplied alpha, 0xAARRGGBB in native byte order, rows top to bottom without
// padding. The format both canvases paint on and the PNG decoders produce.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  Bitmap() = default;
  Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  uint32_t Pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

}  // namespace ui
