#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ui/control/control.h"
#include "ui/core/xml_element.h"

namespace ui {

// What a "Window" element of a layout file describes.
struct WindowLayout {
  Size size;     // content size ("size")
  Rect caption;  // drag area ("caption"): left, top, right insets and height
  std::unique_ptr<Control> root;
};

// Builds the control of `element` and its subtree: attributes applied in document order through
// SetAttribute, then the children appended in order. Null for an element name the kit does not
// know (its subtree is skipped). `unknown`, when given, counts attributes nobody knew.
std::unique_ptr<Control> BuildControl(const XmlElement& element, const GlobalResources& resources,
                                      int* unknown = nullptr);

// Pictures named by the elements of a layout that start visible (an element with "visible"
// "false" hides its whole subtree), every state's picture included, in document order without
// repeats: what the window's first frame may paint.
std::vector<std::string> InitiallyVisiblePictures(const XmlElement& document);

// A window layout: the "Window" attributes and its one root control. False when the document is
// not a "Window" or yields no root control.
bool BuildWindowLayout(const XmlElement& document, const GlobalResources& resources,
                       WindowLayout& layout, int* unknown = nullptr);

}  // namespace ui
