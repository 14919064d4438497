/*
 * Builds a tree of elements from XML bytes with expat. ParseXml registers the callbacks and hands
 * over the whole input at once; StartElement and EndElement then grow and shrink a path of open
 * elements, and new elements are attached to its last entry. A refused construct stops the parser,
 * which makes XML_Parse report failure, so refusals and syntax errors leave by the same route.
 */
#include "ui/core/xml_element.h"

#include <expat.h>

#include <climits>

namespace ui {

namespace {

// Deeper documents are refused: building, arranging and freeing the tree recurse once per level.
constexpr int kMaxDepth = 256;

struct TreeBuilder {
  XML_Parser parser;
  XmlElement* root;
  // The pointers lead into the children vectors. They stay valid because a vector grows only while
  // its owner is the innermost open element, when its earlier children are already closed and off
  // the path.
  std::vector<XmlElement*> open;  // the path from the root to the element being read
  bool seen_root = false;
};

// XML_FALSE makes the stop final rather than a pause that can be resumed.
void Fail(TreeBuilder& b) { XML_StopParser(b.parser, XML_FALSE); }

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& b = *static_cast<TreeBuilder*>(data);
  // The path holds the ancestors of the new element, so 256 nested levels pass and the 257th is
  // refused.
  if (static_cast<int>(b.open.size()) >= kMaxDepth) return Fail(b);
  XmlElement* element;
  if (b.open.empty()) {
    element = b.root;
    b.seen_root = true;
  } else {
    b.open.back()->children.emplace_back();
    element = &b.open.back()->children.back();
  }
  element->name = name;
  // Expat passes names and values alternately in one array that ends with a null pointer, hence
  // the step of two.
  for (const XML_Char** a = attributes; *a; a += 2) element->attributes.emplace_back(a[0], a[1]);
  b.open.push_back(element);
}

void XMLCALL EndElement(void* data, const XML_Char*) { static_cast<TreeBuilder*>(data)->open.pop_back(); }

// A document that declares entities of its own is refused rather than expanded.
void XMLCALL EntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                               const XML_Char*, const XML_Char*, const XML_Char*) {
  Fail(*static_cast<TreeBuilder*>(data));
}

}  // namespace

std::string XmlElement::Attribute(const std::string& key) const {
  std::string value;
  for (const auto& a : attributes)
    if (a.first == key) value = a.second;
  return value;
}

bool ParseXml(const std::string& bytes, XmlElement& root) {
  // XML_Parse takes its length as an int, so a larger size could not be passed on intact.
  if (bytes.size() > INT_MAX) return false;
  // Parsing goes into a local tree that is moved out on success, so the caller's root is unchanged
  // after a failure.
  XmlElement tree;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return false;
  TreeBuilder builder{parser, &tree, {}};
  XML_SetUserData(parser, &builder);
  XML_SetElementHandler(parser, StartElement, EndElement);
  XML_SetEntityDeclHandler(parser, EntityDeclaration);
  const bool parsed =
      XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!parsed || !builder.seen_root) return false;
  root = std::move(tree);
  return true;
}

}  // namespace ui
