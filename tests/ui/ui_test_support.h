#pragma once
#include <string>

#include "ui/layout/measurer.h"
#include "ui/resource/global_resources.h"
#include "ui/resource/resource_store.h"

namespace ui::test {

// Theme folder of the real skin in the source tree, and the same tree zipped at build time.
inline std::string SkinRoot() { return std::string(QH_SKIN_DIR) + "/themes/default"; }
inline std::string SkinZip() { return QH_SKIN_ZIP; }

// Deterministic text metrics: 7 x 16 pixels per character on one line.
class FixedMeasurer : public Measurer {
 public:
  Size MeasureText(const WString& text, const FontSpec&, unsigned, int) override {
    return {static_cast<int>(text.size()) * 7, text.empty() ? 0 : 16};
  }
  bool PictureSize(const std::string& file, Size& size) override {
    if (file == "pic40x30.png") {
      size = {40, 30};
      return true;
    }
    return false;
  }
};

// Global resources of the real skin.
bool LoadSkinGlobals(ResourceStore& store, GlobalResources& resources);

}  // namespace ui::test
