/*
 * Turns parsed layout XML into controls. BuildWindowLayout reads the window's own attributes and
 * has BuildControl create the root and, by recursion, everything below it.
 * InitiallyVisiblePictures walks the same elements without creating controls and gathers picture
 * names.
 */
#include "ui/layout/layout_builder.h"

#include <algorithm>

#include "ui/control/box.h"
#include "ui/control/control_registry.h"
#include "ui/core/image_attribute.h"
#include "ui/core/value_parse.h"

namespace ui {

std::unique_ptr<Control> BuildControl(const XmlElement& element, const GlobalResources& resources,
                                      int* unknown) {
  std::unique_ptr<Control> control = CreateControl(element.name, resources);
  if (!control) return nullptr;
  // An attribute the control refuses is counted and building goes on.
  for (const auto& a : element.attributes)
    if (!control->SetAttribute(a.first, a.second) && unknown) ++*unknown;
  Box* box = control->AsBox();
  for (const XmlElement& childElement : element.children) {
    std::unique_ptr<Control> child = BuildControl(childElement, resources, unknown);
    // Children of a control that is not a box are still built, so their unknown attributes are
    // counted, and then dropped. A null child does not stop its siblings.
    if (child && box) box->Add(std::move(child));
  }
  return control;
}

namespace {

bool IsPictureAttribute(const std::string& name) {
  static const std::string kSuffix = "image";
  // The size check comes first because the subtraction would wrap for a name shorter than the
  // suffix.
  return name.size() >= kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

void CollectVisiblePictures(const XmlElement& element, std::vector<std::string>& files) {
  // A separate pass, so that "visible" hides the element even when it is written after its
  // pictures.
  for (const auto& a : element.attributes)
    if (a.first == "visible" && !ParseBool(a.second)) return;
  for (const auto& a : element.attributes) {
    if (!IsPictureAttribute(a.first)) continue;
    std::string file = ParseImageString(a.second).file;
    if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  for (const XmlElement& child : element.children) CollectVisiblePictures(child, files);
}

}  // namespace

std::vector<std::string> InitiallyVisiblePictures(const XmlElement& document) {
  std::vector<std::string> files;
  CollectVisiblePictures(document, files);
  return files;
}

bool BuildWindowLayout(const XmlElement& document, const GlobalResources& resources,
                       WindowLayout& layout, int* unknown) {
  if (document.name != "Window") return false;
  // Filled locally and moved out at the end, so `layout` is untouched on failure.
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
