// The PNG image of an icon file: the program's own icon, and icon files that are cut, lie about
// their images or hold none.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sys/icon_image.h"
#include "sys/resource.h"

namespace {

// A PNG's first bytes as far as its IHDR chunk's width and height: enough for the lookup.
std::string PngStart(uint32_t side) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (int twice = 0; twice < 2; ++twice)
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>(side >> shift & 0xff);
  return png;
}

void Put(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xff);
}

// An icon file of `images`; `type` 1 is an icon, 2 a cursor. `lie` is added to the last entry's
// offset.
std::string Icon(const std::vector<std::string>& images, uint16_t type = 1, uint32_t lie = 0) {
  std::string out;
  Put(out, 0, 2);
  Put(out, type, 2);
  Put(out, static_cast<uint32_t>(images.size()), 2);
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    out += std::string("\0\0\0\0\1\0\x20\0", 8);
    Put(out, static_cast<uint32_t>(images[i].size()), 4);
    Put(out, offset + (i + 1 == images.size() ? lie : 0), 4);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::string& image : images) out += image;
  return out;
}

// Where the icon file is a resource of its own: Linux, whose launchers take its PNG image (Windows
// keeps an icon resource as its images, for LoadImage).
TEST(IconImageTest, TheProgramsIconHasItsBigImageAsPng) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows links show the program's icon itself";
#endif
  std::string ico;
  ASSERT_TRUE(LoadResource("ICON", 108, ico));
  std::string_view png;
  int side = 0;
  ASSERT_TRUE(LargestPngOfIcon(ico, png, side));
  EXPECT_EQ(side, 256);
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");  // the whole image, to its last chunk
}

TEST(IconImageTest, Cases) {
  const std::string bitmap(40, 'b');  // an image stored as a bitmap, as the small sizes are
  const struct {
    const char* name;
    std::string ico;
    int side;  // 0: none found
  } cases[] = {
      {"biggest of two", Icon({bitmap, PngStart(48), PngStart(256), PngStart(32)}), 256},
      {"bitmaps only", Icon({bitmap, bitmap}), 0},
      {"a cursor file", Icon({PngStart(48)}, 2), 0},
      {"no images", Icon({}), 0},
      {"cut inside the directory", Icon({PngStart(48)}).substr(0, 12), 0},
      {"cut inside the image", Icon({PngStart(48)}).substr(0, 30), 0},
      {"image beyond the end", Icon({PngStart(48)}, 1, 1000), 0},
      {"offset overflows", Icon({PngStart(48)}, 1, 0xfffffff0u), 0},
      {"width zero", Icon({PngStart(0)}), 0},
      {"empty", std::string(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string_view png;
    int side = 0;
    EXPECT_EQ(LargestPngOfIcon(c.ico, png, side), c.side != 0);
    if (c.side != 0) {
      EXPECT_EQ(side, c.side);
      EXPECT_EQ(png, PngStart(c.side));
    }
  }
}

}  // namespace
