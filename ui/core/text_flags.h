#pragma once

namespace ui {

// Text placement flags. Horizontal and vertical placement default to left and top.
enum TextFlags : unsigned {
  kTextCenter = 1u << 0,
  kTextRight = 1u << 1,
  kTextVCenter = 1u << 2,
  kTextBottom = 1u << 3,
  kTextSingleLine = 1u << 4,   // one line; without it the text wraps at word boundaries
  kTextEndEllipsis = 1u << 5,  // an overlong single line ends in "…"
};

}  // namespace ui
