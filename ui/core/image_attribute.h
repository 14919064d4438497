#pragma once
#include <string>

#include "ui/core/geometry.h"

namespace ui {

// One image string of a layout: which picture, which part of it, where and how to draw it.
struct ImageAttribute {
  std::string text;  // the string as given; empty means "no picture"
  std::string file;  // picture path relative to the window's skin folder
  bool hasSource = false;
  Rect source;  // picture pixels; valid only with hasSource
  bool hasDest = false;
  Rect dest;    // relative to the control's top-left corner; valid only with hasDest
  Rect corner;  // unscaled border widths of the nine-grid; all 0 means plain stretch
  int fade = 255;

  bool IsSet() const { return !text.empty(); }
};

// Strict left-to-right parse: a bare file name, or blank-separated key='value' items. The parse
// stops at the first malformed item; items read before it stay in force.
ImageAttribute ParseImageString(const std::string& text);

}  // namespace ui
