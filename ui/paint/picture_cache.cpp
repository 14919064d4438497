#include "ui/paint/picture_cache.h"

#include "ui/paint/png_codec.h"
#include "ui/resource/resource_store.h"

namespace ui {

PictureCache::PictureCache(ResourceStore& store, std::string skinFolder)
    : store_(store), skinFolder_(std::move(skinFolder)) {}

const Bitmap* PictureCache::Picture(const std::string& file) {
  auto it = pictures_.find(file);
  if (it != pictures_.end()) return it->second.get();
  std::unique_ptr<Bitmap> bitmap;
  std::string bytes;
  if (store_.ReadPicture(store_.SkinFilePath(skinFolder_, file), bytes)) {
    bitmap = std::make_unique<Bitmap>();
    if (!DecodePng(bytes, *bitmap)) bitmap.reset();
  }
  const Bitmap* result = bitmap.get();
  pictures_.emplace(file, std::move(bitmap));
  return result;
}

}  // namespace ui
