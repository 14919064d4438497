#pragma once
#include <string>
#include <utility>
#include <vector>

namespace ui {

// First stage of loading a layout: the file as a plain tree of elements, attributes in document
// order, character references decoded, comments and text dropped.
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;

  // Last value of the attribute, or empty.
  std::string Attribute(const std::string& key) const;
};

// False for malformed XML or a document without a root element.
bool ParseXml(const std::string& bytes, XmlElement& root);

}  // namespace ui
