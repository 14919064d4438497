/*
 * Resamples part of a bitmap with separable bilinear filtering. Taps works out, once per axis,
 * which two source pixels feed each destination position and how strongly; ScaleBitmapPart then
 * blends four pixels per output pixel through Mix.
 */
#include "ui/paint/bitmap_scale.h"

#include <algorithm>
#include <vector>

namespace ui {

namespace {

struct Tap {
  int a, b;
  int weight;  // of b, in 1/256
};

// Source positions (inside the part) for destination positions [first, last) along one axis.
std::vector<Tap> Taps(int from, int sourceLength, int length, int first, int last) {
  std::vector<Tap> taps(last - first);
  for (int i = first; i < last; ++i) {
    // Maps pixel centres. Shrinking 4 pixels to 2 puts position 0 at 0.5 * 4 / 2 - 0.5 = 0.5,
    // halfway between pixels 0 and 1, weight 128. At equal lengths s is i and the weight 0.
    double s = (i + 0.5) * sourceLength / length - 0.5;
    s = std::clamp(s, 0.0, static_cast<double>(sourceLength - 1));
    int a = static_cast<int>(s);
    int b = std::min(a + 1, sourceLength - 1);
    taps[i - first] = {from + a, from + b, static_cast<int>((s - a) * 256 + 0.5)};
  }
  return taps;
}

uint32_t Mix(uint32_t p, uint32_t q, int w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int a = (p >> shift) & 0xff, b = (q >> shift) & 0xff;
    // Adding 128 rounds to nearest. Weight 0 returns p unchanged and weight 256 returns q.
    out |= static_cast<uint32_t>((a * (256 - w) + b * w + 128) >> 8) << shift;
  }
  return out;
}

}  // namespace

// `source` must lie inside the bitmap, as Pixel does not check its coordinates.
Bitmap ScaleBitmapPart(const Bitmap& bitmap, const Rect& source, int width, int height, const Rect& window) {
  Rect part = window.Intersect({0, 0, width, height});
  if (source.IsEmpty() || part.IsEmpty()) return Bitmap();
  Bitmap out(part.Width(), part.Height());
  std::vector<Tap> xs = Taps(source.left, source.Width(), width, part.left, part.right);
  std::vector<Tap> ys = Taps(source.top, source.Height(), height, part.top, part.bottom);
  for (int y = 0; y < out.height; ++y) {
    const Tap& ty = ys[y];
    for (int x = 0; x < out.width; ++x) {
      const Tap& tx = xs[x];
      uint32_t top = Mix(bitmap.Pixel(tx.a, ty.a), bitmap.Pixel(tx.b, ty.a), tx.weight);
      uint32_t bottom = Mix(bitmap.Pixel(tx.a, ty.b), bitmap.Pixel(tx.b, ty.b), tx.weight);
      out.pixels[static_cast<size_t>(y) * out.width + x] = Mix(top, bottom, ty.weight);
    }
  }
  return out;
}

}  // namespace ui
