#pragma once
#include <map>
#include <memory>
#include <string>

#include "ui/paint/bitmap.h"
#include "ui/paint/paint_context.h"

namespace ui {

class ResourceStore;

// Decoded pictures of one window, read on first use from root + skin folder + name. A picture
// that is missing or does not decode is remembered as missing and draws nothing.
class PictureCache : public PictureSource {
 public:
  PictureCache(ResourceStore& store, std::string skinFolder);
  const Bitmap* Picture(const std::string& file) override;

 private:
  ResourceStore& store_;
  std::string skinFolder_;
  std::map<std::string, std::unique_ptr<Bitmap>> pictures_;
};

}  // namespace ui
