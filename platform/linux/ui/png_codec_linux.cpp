// PNG through libpng's simplified reader, straight into the bitmap and premultiplied as cairo's own
// reader does it (a decode through a cairo image took twice the time: one more picture-sized
// buffer, filled and copied). Pictures with 16-bit samples or a colour space other than sRGB still
// go through cairo's reader, which gives them the pixels they always had (the simplified reader
// would convert them to sRGB). Written through cairo.
#include <cairo.h>
#include <png.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/paint/png_codec.h"

namespace ui {

namespace {

struct ReadState {
  const std::string* bytes;
  size_t pos;
};

cairo_status_t ReadChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* s = static_cast<ReadState*>(closure);
  if (s->bytes->size() - s->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, s->bytes->data() + s->pos, length);
  s->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

bool DecodeThroughCairo(const std::string& bytes, Bitmap& out) {
  ReadState state{&bytes, 0};
  cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(ReadChunk, &state);
  if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(decoded);
    return false;
  }
  const int width = cairo_image_surface_get_width(decoded), height = cairo_image_surface_get_height(decoded);
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPicturePixels) {
    cairo_surface_destroy(decoded);
    return false;
  }
  Bitmap bitmap(width, height);
  // Whatever format the reader chose, painting onto an ARGB32 surface over our pixels converts it.
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(bitmap.pixels.data()), CAIRO_FORMAT_ARGB32, bitmap.width,
      bitmap.height, bitmap.width * 4);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, decoded, 0, 0);
  cairo_paint(cr);
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(target);
  cairo_surface_destroy(target);
  cairo_surface_destroy(decoded);
  if (ok) out = std::move(bitmap);
  return ok;
}

// The bitmap's 0xAARRGGBB words as libpng names their bytes in memory.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr png_uint_32 kNativeArgb = PNG_FORMAT_BGRA;
#else
constexpr png_uint_32 kNativeArgb = PNG_FORMAT_ARGB;
#endif

// alpha * colour / 255, rounded as cairo rounds it.
inline uint32_t MultiplyAlpha(uint32_t alpha, uint32_t colour) {
  const uint32_t t = alpha * colour + 0x80;
  return (t + (t >> 8)) >> 8;
}

void Premultiply(std::vector<uint32_t>& pixels) {
  for (uint32_t& p : pixels) {
    const uint32_t alpha = p >> 24;
    if (alpha == 0xff) continue;
    p = alpha == 0 ? 0
                   : alpha << 24 | MultiplyAlpha(alpha, p >> 16 & 0xff) << 16 |
                         MultiplyAlpha(alpha, p >> 8 & 0xff) << 8 | MultiplyAlpha(alpha, p & 0xff);
  }
}

cairo_status_t WriteChunk(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool DecodePng(const std::string& bytes, Bitmap& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    png_image_free(&image);
    return false;
  }
  if (image.width == 0 || image.height == 0 || image.width > INT_MAX / 4 ||
      static_cast<long long>(image.width) * image.height > kMaxPicturePixels) {
    png_image_free(&image);
    return false;
  }
  if ((image.format & PNG_FORMAT_FLAG_LINEAR) || (image.flags & PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB)) {
    png_image_free(&image);
    return DecodeThroughCairo(bytes, out);
  }
  image.format = kNativeArgb;  // 8-bit sRGB, alpha not premultiplied
  Bitmap bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
  // Ends the read and releases the reader, whatever the outcome.
  if (!png_image_finish_read(&image, nullptr, bitmap.pixels.data(), bitmap.width * 4, nullptr)) return false;
  Premultiply(bitmap.pixels);
  out = std::move(bitmap);
  return true;
}

bool EncodePng(const Bitmap& bitmap, std::string& out) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return false;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap.pixels.data())), CAIRO_FORMAT_ARGB32,
      bitmap.width, bitmap.height, bitmap.width * 4);
  std::string bytes;
  bool ok = cairo_surface_write_to_png_stream(surface, WriteChunk, &bytes) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (ok) out.swap(bytes);
  return ok;
}

}  // namespace ui
