/*
 * Keeps the named fonts, colours and attribute classes that windows look up. Load fills the tables
 * from the XML through the Add methods, and the getters fall back to a default font, 0 or null for
 * unknown names. Adding a name again replaces its entry.
 */
#include "ui/resource/global_resources.h"

#include <cstdlib>

#include "ui/core/value_parse.h"
#include "ui/core/xml_element.h"

namespace ui {

GlobalResources::GlobalResources() = default;

bool GlobalResources::Load(const XmlElement& root) {
  if (root.name != "Global") return false;
  for (const XmlElement& e : root.children) {
    if (e.name == "Font") {
      FontSpec font;
      bool isDefault = false;
      std::string id;
      for (const auto& a : e.attributes) {
        if (a.first == "id") id = a.second;
        else if (a.first == "name") font.face = Utf8ToUtf16(a.second);
        else if (a.first == "size") font.size = ParseInt(a.second);
        else if (a.first == "bold") font.bold = ParseBool(a.second);
        else if (a.first == "underline") font.underline = ParseBool(a.second);
        else if (a.first == "italic") font.italic = ParseBool(a.second);
        else if (a.first == "default") isDefault = ParseBool(a.second);
      }
      // Registered after the loop because the id and the default flag may come in any order.
      // Fields without an attribute keep the FontSpec defaults.
      AddFont(id, font, isDefault);
    } else if (e.name == "TextColor") {
      AddColor(e.Attribute("name"), ParseColorValue(e.Attribute("value")));
    } else if (e.name == "Class") {
      AttributeList list;
      for (const auto& a : e.attributes)
        if (a.first != "name") list.push_back(a);
      AddClass(e.Attribute("name"), std::move(list));
    }
  }
  return true;
}

void GlobalResources::AddFont(const std::string& id, const FontSpec& font, bool isDefault) {
  fonts_[id] = font;
  // The default is a copy, so replacing the font of this id later without the flag leaves the
  // default as it was.
  if (isDefault) defaultFont_ = font;
}

const FontSpec& GlobalResources::Font(const std::string& id) const {
  if (id.empty()) return defaultFont_;
  auto it = fonts_.find(id);
  // The reference points into the table or at the default, so it must not outlive this object.
  return it == fonts_.end() ? defaultFont_ : it->second;
}

void GlobalResources::AddColor(const std::string& name, Color value) { colors_[name] = value; }

Color GlobalResources::GetColor(const std::string& name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? 0 : it->second;
}

void GlobalResources::AddClass(const std::string& name, AttributeList attributes) {
  classes_[name] = std::move(attributes);
}

const AttributeList* GlobalResources::Class(const std::string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : &it->second;
}

Color ParseColorValue(const std::string& text) {
  if (text.empty() || text[0] != '#') return 0;
  // strtoul stops at the first character that is not a hex digit. "#80FF0000" gives 0x80FF0000,
  // while six digits such as "#FF0000" leave the alpha byte at 0.
  return static_cast<Color>(std::strtoul(text.c_str() + 1, nullptr, 16));
}

}  // namespace ui
