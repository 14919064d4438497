// PNG decoding on Linux against cairo's own reader, which decoded the pictures before: each colour
// type a skin picture may have gives the same premultiplied pixels, and what does not decode is
// refused.
#include <cairo.h>
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/paint/png_codec.h"

namespace {

using ui::Bitmap;

// Seven by two RGBA pixels: every kind of alpha (none, faint, half, nearly full, full) on colours
// whose premultiplied values round differently.
const std::vector<png_byte> kRgba = {
    255, 0,   0,   255, 0,   255, 0,   128, 0,   0,   255, 0,   200, 100, 50,  1,
    255, 255, 255, 127, 10,  20,  30,  254, 77,  88,  99,  255,
    0,   0,   0,   0,   255, 255, 0,   64,  0,   255, 255, 192, 128, 128, 128, 128,
    1,   2,   3,   4,   250, 5,   130, 200, 33,  66,  99,  255};
constexpr int kWidth = 7, kHeight = 2;

std::string WritePng(png_uint_32 format, const void* pixels, const void* colormap = nullptr, int entries = 0) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = format;
  image.colormap_entries = entries;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap)) return {};
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colormap)) return {};
  bytes.resize(size);
  return bytes;
}

// The pixels that cairo's reader gives, painted onto an ARGB32 image as the old decoder did.
std::vector<uint32_t> CairoPixels(const std::string& bytes) {
  struct Reader {
    const std::string* bytes;
    size_t pos = 0;
  } reader{&bytes};
  cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->bytes->size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->pos, length);
        r->pos += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  std::vector<uint32_t> pixels(kWidth * kHeight);
  cairo_surface_t* target = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, decoded, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(target);
  cairo_surface_destroy(decoded);
  return pixels;
}

// Sets a chunk's CRC after its data was changed.
void FixCrc(std::string& png, size_t chunkStart, size_t dataLength) {
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + chunkStart + 4), 4 + dataLength);
  for (int i = 0; i < 4; ++i) png[chunkStart + 8 + dataLength + i] = static_cast<char>(crc >> (24 - 8 * i));
}

TEST(PngCodecLinux, EveryColourTypeDecodesAsCairoDecodedIt) {
  std::vector<png_byte> gray, grayAlpha, rgb, indices;
  std::vector<png_byte> colormap;
  for (size_t i = 0; i < kRgba.size(); i += 4) {
    gray.push_back(kRgba[i + 1]);
    grayAlpha.insert(grayAlpha.end(), {kRgba[i + 1], kRgba[i + 3]});
    rgb.insert(rgb.end(), kRgba.begin() + i, kRgba.begin() + i + 3);
    indices.push_back(static_cast<png_byte>(i / 4));
    colormap.insert(colormap.end(), kRgba.begin() + i, kRgba.begin() + i + 4);  // palette with transparency
  }
  std::vector<png_uint_16> linear;
  for (png_byte value : kRgba) linear.push_back(static_cast<png_uint_16>(value * 257));
  struct Case {
    const char* name;
    std::string png;
  } cases[] = {
      {"gray", WritePng(PNG_FORMAT_GRAY, gray.data())},
      {"gray and alpha", WritePng(PNG_FORMAT_GA, grayAlpha.data())},
      {"rgb", WritePng(PNG_FORMAT_RGB, rgb.data())},
      {"rgba", WritePng(PNG_FORMAT_RGBA, kRgba.data())},
      {"palette", WritePng(PNG_FORMAT_RGBA_COLORMAP, indices.data(), colormap.data(), kWidth * kHeight)},
      {"16-bit", WritePng(PNG_FORMAT_LINEAR_RGB_ALPHA, linear.data())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.png.empty());
    Bitmap bitmap;
    ASSERT_TRUE(ui::DecodePng(c.png, bitmap));
    ASSERT_EQ(bitmap.width, kWidth);
    ASSERT_EQ(bitmap.height, kHeight);
    EXPECT_EQ(bitmap.pixels, CairoPixels(c.png));
  }
}

TEST(PngCodecLinux, WhatDoesNotDecodeIsRefusedWithoutTouchingTheBitmap) {
  const std::string good = WritePng(PNG_FORMAT_RGBA, kRgba.data());
  ASSERT_GT(good.size(), 33u);
  std::string huge = good;  // IHDR (at 8) claims 5000 x 4000 pixels, more than a picture may have
  const char size[8] = {0, 0, 0x13, static_cast<char>(0x88), 0, 0, 0x0f, static_cast<char>(0xa0)};
  std::memcpy(&huge[16], size, sizeof size);
  FixCrc(huge, 8, 13);
  std::string badData = good;  // a byte of the compressed pixels changed, its CRC not
  badData[good.size() - 20] ^= 0x55;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a PNG", "GIF89a...."},
      {"cut short", good.substr(0, good.size() / 2)},
      {"damaged pixel data", badData},
      {"too large", huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bitmap(1, 1);
    bitmap.pixels[0] = 0x12345678;
    EXPECT_FALSE(ui::DecodePng(c.bytes, bitmap));
    EXPECT_EQ(bitmap.width, 1);
    EXPECT_EQ(bitmap.pixels[0], 0x12345678u);
  }
}

}  // namespace
