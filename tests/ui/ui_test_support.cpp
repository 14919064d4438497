/*
 * Fills the global resources from the skin's global XML file, stopping with false at the first
 * step that fails.
 */
#include "tests/ui/ui_test_support.h"

#include "ui/core/xml_element.h"

namespace ui::test {

bool LoadSkinGlobals(ResourceStore& store, GlobalResources& resources) {
  std::string bytes;
  XmlElement root;
  return store.ReadXmlFile(store.GlobalFilePath(), bytes) && ParseXml(bytes, root) && resources.Load(root);
}

}  // namespace ui::test
