#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ui/paint/bitmap.h"
#include "ui/paint/paint_context.h"

namespace ui {

class ResourceStore;

// Decoded pictures of one window, read on first use from root + skin folder + name. A picture
// that is missing or does not decode is remembered as missing and draws nothing.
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
  struct Pending {
    std::string file;
    std::string bytes;               // the worker's until it ends
    std::unique_ptr<Bitmap> bitmap;  // set by the worker when the bytes decode
  };
  // Waits for the worker and keeps what it decoded.
  void CollectPrefetched();

  ResourceStore& store_;
  std::string skinFolder_;
  std::map<std::string, std::unique_ptr<Bitmap>> pictures_;
  std::vector<Pending> pending_;  // touched by the worker only while it runs
  std::set<std::string> pendingFiles_;
  std::thread worker_;
};

}  // namespace ui
