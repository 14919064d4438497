#pragma once
#include <string_view>

// The biggest image of an icon file (.ico) that is stored as PNG, as Windows stores its 256-pixel
// images, with its width in pixels from the PNG's own header. False when the file is no icon
// file or holds no such image.
bool LargestPngOfIcon(std::string_view ico, std::string_view& png, int& side);
