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
  struct Pending {
    std::string content;             // key of the bytes
    std::string bytes;               // the worker's until it ends
    std::unique_ptr<Bitmap> bitmap;  // set by the worker when the bytes decode
  };
  // Reads the file: false when it is missing. `content` names its bytes.
  bool Read(const std::string& file, std::string& bytes, std::string& content);
  // Waits for the worker and keeps what it decoded.
  void CollectPrefetched();

  ResourceStore& store_;
  std::string skinFolder_;
  std::map<std::string, Shared> pictures_;   // by file name; null when missing or undecodable
  std::map<std::string, Shared> byContent_;  // by content key; null when undecodable
  std::vector<Pending> pending_;             // one per content; the worker's while it runs
  std::map<std::string, std::string> pendingFiles_;  // file name -> content key
  std::thread worker_;
};

}  // namespace ui
