#pragma once
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/paint/bitmap.h"
#include "ui/paint/paint_context.h"

namespace ui {

class ResourceStore;

// Decoded pictures of one window, read on first use from root + skin folder + name. A picture
// that is missing or does not decode is remembered as missing and draws nothing. Files with the
// same bytes (the skin's bg.png and bg2.png) share one decoded picture.
class PictureCache : public PictureSource {
 public:
  PictureCache(ResourceStore& store, std::string skinFolder);
  ~PictureCache() override;
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  // Reads these pictures now and decodes them on a worker thread while the caller goes on (the
  // window system builds the window meanwhile). Picture() waits for the worker only when asked
  // for one of them before it is done. Once per cache; names already decoded are skipped.
  void Prefetch(const std::vector<std::string>& files);

  const Bitmap* Picture(const std::string& file) override;

 private:
  using Shared = std::shared_ptr<const Bitmap>;
  // The first file read with bytes of a given size and CRC-32, and its picture.
  struct Known {
    std::string file;
    Shared picture;  // null when undecodable
  };
  struct Pending {
    std::string bytes;               // the worker's until it ends
    std::unique_ptr<Bitmap> bitmap;  // set by the worker when the bytes decode
  };

  bool Read(const std::string& file, std::string& bytes);
  // The known picture of exactly these bytes, or null.
  const Known* Same(const std::string& bytes);
  void Remember(const std::string& file, const std::string& bytes, Shared picture);
  // Waits for the worker and keeps what it decoded.
  void CollectPrefetched();

  ResourceStore& store_;
  std::string skinFolder_;
  std::map<std::string, Shared> pictures_;  // by file name; null when missing or undecodable
  std::map<std::string, Known> byContent_;  // by size and CRC-32 of the bytes
  std::vector<Pending> pending_;            // one per distinct content; the worker's while it runs
  std::map<std::string, size_t> pendingFiles_;  // file name -> its job in pending_
  std::thread worker_;
};

}  // namespace ui
