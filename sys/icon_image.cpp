#include "sys/icon_image.h"

#include <cstdint>

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr size_t kHeaderSize = 6, kDirectoryEntrySize = 16;

uint32_t Little(std::string_view bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

uint32_t Big32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

bool LargestPngOfIcon(std::string_view ico, std::string_view& png, int& side) {
  // ICONDIR: reserved 0, type 1 (icon), the image count; then one 16-byte entry per image, whose
  // last two fields are the image's size and offset.
  if (ico.size() < kHeaderSize || Little(ico, 0, 2) != 0 || Little(ico, 2, 2) != 1) return false;
  const uint32_t count = Little(ico, 4, 2);
  if (ico.size() < kHeaderSize + count * kDirectoryEntrySize) return false;
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = kHeaderSize + i * kDirectoryEntrySize;
    const uint32_t size = Little(ico, entry + 8, 4), offset = Little(ico, entry + 12, 4);
    // The signature and the IHDR chunk with the width.
    if (offset > ico.size() || size > ico.size() - offset || size < 24) continue;
    const std::string_view image = ico.substr(offset, size);
    if (image.substr(0, kPngSignature.size()) != kPngSignature || image.substr(12, 4) != "IHDR")
      continue;
    const uint32_t width = Big32(image, 16);
    if (width == 0 || width > 4096 || (found && static_cast<int>(width) <= side)) continue;
    png = image;
    side = static_cast<int>(width);
    found = true;
  }
  return found;
}
