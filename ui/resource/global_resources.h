#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sys/text.h"
#include "ui/core/geometry.h"

namespace ui {

struct XmlElement;

// A font of the global file. The face "system" stands for the platform's interface face; the
// canvas resolves it.
struct FontSpec {
  WString face = u"system";
  int size = 12;  // character height in pixels
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

using AttributeList = std::vector<std::pair<std::string, std::string>>;

// Fonts, the text-colour table and the attribute classes shared by every window.
class GlobalResources {
 public:
  GlobalResources();

  // Registers every "Font", "TextColor" and "Class" child of a "Global" root; other children are
  // ignored. False when the root is not "Global".
  bool Load(const XmlElement& root);

  void AddFont(const std::string& id, const FontSpec& font, bool isDefault);
  // The font of `id`; the default font for an empty or unknown id.
  const FontSpec& Font(const std::string& id) const;

  void AddColor(const std::string& name, Color value);
  // The entry's value; 0 (transparent) for a name without an entry.
  Color GetColor(const std::string& name) const;

  void AddClass(const std::string& name, AttributeList attributes);
  // Attributes of the class in file order; null when there is no such class.
  const AttributeList* Class(const std::string& name) const;

 private:
  std::map<std::string, FontSpec> fonts_;
  FontSpec defaultFont_;
  std::map<std::string, Color> colors_;
  std::map<std::string, AttributeList> classes_;
};

// "#AARRGGBB"; 0 when the text does not start with "#".
Color ParseColorValue(const std::string& text);

}  // namespace ui
