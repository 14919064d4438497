#include "ui/layout/layout_builder.h"

#include <algorithm>

#include "ui/control/box.h"
#include "ui/control/control_registry.h"
#include "ui/core/value_parse.h"

namespace ui {

std::unique_ptr<Control> BuildControl(const XmlElement& element, const GlobalResources& resources,
                                      int* unknown) {
  std::unique_ptr<Control> control = CreateControl(element.name, resources);
  if (!control) return nullptr;
  for (const auto& a : element.attributes)
    if (!control->SetAttribute(a.first, a.second) && unknown) ++*unknown;
  Box* box = control->AsBox();
  for (const XmlElement& childElement : element.children) {
    std::unique_ptr<Control> child = BuildControl(childElement, resources, unknown);
    if (child && box) box->Add(std::move(child));
  }
  return control;
}

bool BuildWindowLayout(const XmlElement& document, const GlobalResources& resources,
                       WindowLayout& layout, int* unknown) {
  if (document.name != "Window") return false;
  WindowLayout result;
  for (const auto& a : document.attributes) {
    if (a.first == "size") {
      Point p = ParsePair(a.second);
      result.size = {std::max(0, p.x), std::max(0, p.y)};
    } else if (a.first == "caption") {
      ParseRect(a.second, result.caption);
    }
  }
  // The first element child is the root control; a file has exactly one.
  for (const XmlElement& child : document.children) {
    result.root = BuildControl(child, resources, unknown);
    break;
  }
  if (!result.root) return false;
  layout = std::move(result);
  return true;
}

}  // namespace ui
