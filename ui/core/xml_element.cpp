#include "ui/core/xml_element.h"

#include <tinyxml2.h>

namespace ui {

namespace {

void Convert(const tinyxml2::XMLElement& from, XmlElement& to) {
  to.name = from.Name();
  for (const tinyxml2::XMLAttribute* a = from.FirstAttribute(); a; a = a->Next())
    to.attributes.emplace_back(a->Name(), a->Value());
  for (const tinyxml2::XMLElement* c = from.FirstChildElement(); c; c = c->NextSiblingElement()) {
    to.children.emplace_back();
    Convert(*c, to.children.back());
  }
}

}  // namespace

std::string XmlElement::Attribute(const std::string& key) const {
  std::string value;
  for (const auto& a : attributes)
    if (a.first == key) value = a.second;
  return value;
}

bool ParseXml(const std::string& bytes, XmlElement& root) {
  // Attribute values keep their blanks; the parser's depth limit guards against deep nesting.
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* top = doc.RootElement();
  if (!top) return false;
  root = XmlElement();
  Convert(*top, root);
  return true;
}

}  // namespace ui
