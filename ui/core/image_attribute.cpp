/*
 * Reads an image string into its fields with a single forward scan. ParseImageString splits the
 * text into key and quoted value, and ApplyItem stores one item at a time, so what was read before
 * a malformed item remains.
 */
#include "ui/core/image_attribute.h"

#include <algorithm>

#include "ui/core/value_parse.h"

namespace ui {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void ApplyItem(const std::string& key, const std::string& value, ImageAttribute& image) {
  Rect r;
  if (key == "file" || key == "res") {
    image.file = value;
  } else if (key == "source") {
    // An incomplete rectangle is dropped and an earlier one stays in force, whereas "corner" below
    // accepts fewer numbers: '4' sets the left width and zeroes the others.
    if (ParseRect(value, r) == 4) {
      image.source = r;
      image.hasSource = true;
    }
  } else if (key == "dest") {
    if (ParseRect(value, r) == 4) {
      image.dest = r;
      image.hasDest = true;
    }
  } else if (key == "corner") {
    ParseRect(value, r);
    image.corner = r;
  } else if (key == "fade") {
    image.fade = std::clamp(ParseInt(value), 0, 255);
  }
  // "destscale", "xtiled", "ytiled", "playcount" and unknown keys: accepted, no effect here.
}

}  // namespace

ImageAttribute ParseImageString(const std::string& text) {
  ImageAttribute image;
  image.text = text;
  // Assume a bare file name first. For "a.png" the scan finds no '=' and stops, leaving this
  // value; a "file" or "res" item replaces it.
  image.file = text;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && IsBlank(text[i])) ++i;
    size_t keyStart = i;
    while (i < n && text[i] != '=' && !IsBlank(text[i])) ++i;
    std::string key = text.substr(keyStart, i - keyStart);
    if (i >= n || text[i] != '=') break;
    ++i;
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n || text[i] != '\'') break;
    ++i;
    size_t valueStart = i;
    while (i < n && text[i] != '\'') ++i;
    if (i >= n) break;  // no closing quote: the item is lost
    std::string value = text.substr(valueStart, i - valueStart);
    ++i;
    if (!value.empty()) ApplyItem(key, value, image);
    // Items have to be separated by a blank; the one just applied still counts.
    if (i >= n || !IsBlank(text[i])) break;
  }
  return image;
}

}  // namespace ui
