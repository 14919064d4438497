#include "ui/paint/picture_cache.h"

#include <system_error>

#include "sys/sha256.h"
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

bool PictureCache::Read(const std::string& file, std::string& bytes, std::string& content) {
  if (!store_.ReadPicture(store_.SkinFilePath(skinFolder_, file), bytes)) return false;
  Sha256 digest;
  digest.Update(bytes.data(), bytes.size());
  content = digest.HexDigest();
  // Without a digest the file shares with nothing.
  if (content.empty()) content = "file:" + file;
  return true;
}

void PictureCache::Prefetch(const std::vector<std::string>& files) {
  if (worker_.joinable() || !pending_.empty()) return;
  for (const std::string& file : files) {
    if (pictures_.count(file) || pendingFiles_.count(file)) continue;
    // The archive is read on this thread only; the worker gets the bytes.
    std::string bytes, content;
    if (!Read(file, bytes, content)) {
      pictures_.emplace(file, nullptr);
      continue;
    }
    auto known = byContent_.find(content);
    if (known != byContent_.end()) {
      pictures_.emplace(file, known->second);
      continue;
    }
    bool queued = false;
    for (const Pending& job : pending_) queued = queued || job.content == content;
    if (!queued) pending_.push_back(Pending{content, std::move(bytes), nullptr});
    pendingFiles_.emplace(file, content);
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
  for (Pending& job : pending_) byContent_.emplace(job.content, Shared(std::move(job.bitmap)));
  for (const auto& [file, content] : pendingFiles_) pictures_.emplace(file, byContent_[content]);
  pending_.clear();
  pendingFiles_.clear();
}

const Bitmap* PictureCache::Picture(const std::string& file) {
  if (pendingFiles_.count(file)) CollectPrefetched();
  auto it = pictures_.find(file);
  if (it != pictures_.end()) return it->second.get();
  Shared picture;
  std::string bytes, content;
  if (Read(file, bytes, content)) {
    auto known = byContent_.find(content);
    if (known != byContent_.end()) {
      picture = known->second;
    } else {
      picture = Decode(bytes);
      byContent_.emplace(content, picture);
    }
  }
  pictures_.emplace(file, picture);
  return picture.get();
}

}  // namespace ui
