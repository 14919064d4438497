// PNG through cairo's reader and writer.
#include <cairo.h>

#include <cstring>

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

cairo_status_t WriteChunk(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool DecodePng(const std::string& bytes, Bitmap& out) {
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
