#include "ui/paint/picture_cache.h"

#include <system_error>

#include "ui/paint/png_codec.h"
#include "ui/resource/resource_store.h"

namespace ui {

namespace {

std::unique_ptr<Bitmap> Decode(const std::string& bytes) {
  auto bitmap = std::make_unique<Bitmap>();
  if (!DecodePng(bytes, *bitmap)) bitmap.reset();
  return bitmap;
}

}  // namespace

PictureCache::PictureCache(ResourceStore& store, std::string skinFolder)
    : store_(store), skinFolder_(std::move(skinFolder)) {}

PictureCache::~PictureCache() {
  if (worker_.joinable()) worker_.join();
}

void PictureCache::Prefetch(const std::vector<std::string>& files) {
  if (worker_.joinable() || !pending_.empty()) return;
  for (const std::string& file : files) {
    if (pictures_.count(file) || pendingFiles_.count(file)) continue;
    // The archive is read on this thread only; the worker gets the bytes.
    Pending job{file, std::string(), nullptr};
    if (!store_.ReadPicture(store_.SkinFilePath(skinFolder_, file), job.bytes)) {
      pictures_.emplace(file, nullptr);
      continue;
    }
    pendingFiles_.insert(file);
    pending_.push_back(std::move(job));
  }
  if (pending_.empty()) return;
  try {
    worker_ = std::thread([jobs = &pending_] {
      for (Pending& job : *jobs) {
        job.bitmap = Decode(job.bytes);
        std::string().swap(job.bytes);
      }
    });
  } catch (const std::system_error&) {
    // No thread: each picture decodes when first painted.
    pending_.clear();
    pendingFiles_.clear();
  }
}

void PictureCache::CollectPrefetched() {
  worker_.join();
  for (Pending& job : pending_) pictures_.emplace(job.file, std::move(job.bitmap));
  pending_.clear();
  pendingFiles_.clear();
}

const Bitmap* PictureCache::Picture(const std::string& file) {
  if (pendingFiles_.count(file)) CollectPrefetched();
  auto it = pictures_.find(file);
  if (it != pictures_.end()) return it->second.get();
  std::unique_ptr<Bitmap> bitmap;
  std::string bytes;
  if (store_.ReadPicture(store_.SkinFilePath(skinFolder_, file), bytes)) bitmap = Decode(bytes);
  const Bitmap* result = bitmap.get();
  pictures_.emplace(file, std::move(bitmap));
  return result;
}

}  // namespace ui
