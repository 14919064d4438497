/*
 * Reads, decodes and keeps pictures by file name, sharing one bitmap between files with equal
 * bytes. Picture does this on demand; Prefetch reads the files at once and leaves the decoding to
 * a worker. The worker's results stay in pending_ until Picture is asked for a pending file, when
 * CollectPrefetched joins the thread and moves them into the maps.
 */
#include "ui/paint/picture_cache.h"

#include <zlib.h>

#include <algorithm>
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

// Size and CRC-32: cheap, and a match is confirmed byte for byte before a picture is shared.
std::string ContentKey(const std::string& bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (size_t done = 0; done < bytes.size();) {
    // zlib takes the length as a uInt, so longer data is fed in pieces of at most 1 GiB.
    uInt part = static_cast<uInt>(std::min<size_t>(bytes.size() - done, 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), part);
    done += part;
  }
  return std::to_string(bytes.size()) + ":" + std::to_string(crc);
}

}  // namespace

PictureCache::PictureCache(ResourceStore& store, std::string skinFolder)
    : store_(store), skinFolder_(std::move(skinFolder)) {}

PictureCache::~PictureCache() {
  // The worker uses pending_, and destroying a std::thread that is still joinable would end the
  // process.
  if (worker_.joinable()) worker_.join();
}

bool PictureCache::Read(const std::string& file, std::string& bytes) {
  return store_.ReadPicture(store_.SkinFilePath(skinFolder_, file), bytes);
}

const PictureCache::Known* PictureCache::Same(const std::string& bytes) {
  auto it = byContent_.find(ContentKey(bytes));
  if (it == byContent_.end()) return nullptr;
  // The cache keeps no file bytes after decoding, so the known file is read again to compare. If
  // it can no longer be read, the content counts as new.
  std::string known;
  return Read(it->second.file, known) && known == bytes ? &it->second : nullptr;
}

void PictureCache::Remember(const std::string& file, const std::string& bytes, Shared picture) {
  // Entries are added but never replaced or removed, so the pointers Picture returns stay valid as
  // long as the cache.
  pictures_.emplace(file, picture);
  byContent_.emplace(ContentKey(bytes), Known{file, std::move(picture)});  // the first one stays
}

void PictureCache::Prefetch(const std::vector<std::string>& files) {
  if (worker_.joinable() || !pending_.empty()) return;
  for (const std::string& file : files) {
    if (pictures_.count(file) || pendingFiles_.count(file)) continue;
    // The archive is read on this thread only; the worker gets the bytes.
    std::string bytes;
    if (!Read(file, bytes)) {
      pictures_.emplace(file, nullptr);
      continue;
    }
    if (const Known* known = Same(bytes)) {
      pictures_.emplace(file, known->picture);
      continue;
    }
    size_t job = 0;
    while (job < pending_.size() && pending_[job].bytes != bytes) ++job;
    // `job` equals the old size here, which is the index of the new entry. Names with the same
    // bytes get the same job and are decoded once.
    if (job == pending_.size()) pending_.push_back(Pending{std::move(bytes), nullptr});
    pendingFiles_.emplace(file, job);
  }
  if (pending_.empty()) return;
  try {
    // The worker walks pending_ through a pointer, so the vector must not change until the thread
    // is joined.
    worker_ = std::thread([jobs = &pending_] {
      for (Pending& job : *jobs) job.bitmap = Decode(job.bytes);
    });
  } catch (const std::system_error&) {
    // No thread: each picture decodes when first painted.
    pending_.clear();
    pendingFiles_.clear();
  }
}

void PictureCache::CollectPrefetched() {
  // Joining must come first: only then may this thread touch the jobs.
  worker_.join();
  std::vector<Shared> decoded;
  for (Pending& job : pending_) decoded.emplace_back(std::move(job.bitmap));
  // Names that share a job share its bitmap; a failed decode is remembered as null.
  for (const auto& [file, job] : pendingFiles_) Remember(file, pending_[job].bytes, decoded[job]);
  pending_.clear();
  pendingFiles_.clear();
}

const Bitmap* PictureCache::Picture(const std::string& file) {
  if (pendingFiles_.count(file)) CollectPrefetched();
  auto it = pictures_.find(file);
  if (it != pictures_.end()) return it->second.get();
  std::string bytes;
  if (!Read(file, bytes)) {
    pictures_.emplace(file, nullptr);
    return nullptr;
  }
  if (const Known* known = Same(bytes)) {
    pictures_.emplace(file, known->picture);
    return known->picture.get();
  }
  Shared picture = Decode(bytes);
  Remember(file, bytes, picture);
  return picture.get();
}

}  // namespace ui
