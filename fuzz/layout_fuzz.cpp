// Fuzz target: a layout file through parse, build, arrangement, hit testing and painting.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/paint/canvas.h"
#include "ui/resource/global_resources.h"
#include "ui/resource/resource_store.h"
#include "ui/window/window.h"

namespace {

// Text of one 8 x 16 cell per character; pictures come from the real skin.
class CellMeasurer : public ui::Measurer {
 public:
  explicit CellMeasurer(ui::PictureSource& pictures) : pictures_(pictures) {}
  // Only the count of UTF-16 units matters: "abc" gives 24 x 16, empty text 0 x 0. Font and the
  // other arguments are ignored.
  ui::Size MeasureText(const WString& text, const ui::FontSpec&, unsigned, int) override {
    return {static_cast<int>(text.size()) * 8, text.empty() ? 0 : 16};
  }
  // Returns false and leaves the size untouched when the source has no such picture.
  bool PictureSize(const std::string& file, ui::Size& size) override {
    const ui::Bitmap* b = pictures_.Picture(file);
    if (!b) return false;
    size = {b->width, b->height};
    return true;
  }

 private:
  ui::PictureSource& pictures_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and shared by later ones, while the store and window below are made
  // anew for each input.
  static ui::GlobalResources resources = [] {
    ui::GlobalResources r;
    r.AddColor("white", 0xffffffff);
    r.AddColor("darkcolor", 0xff333333);
    r.AddClass("vscrollbar", {{"width", "14"}, {"thumbnormalimage", "file='../public/vscrollbar/thumb_normal.png' corner='0,8,0,8'"}});
    return r;
  }();
  ui::ResourceStore store;
  store.SetRoot(QH_FUZZ_SKIN_ROOT);
  ui::Window window(resources, store);
  if (!window.LoadFromBytes("pdf", std::string(reinterpret_cast<const char*>(data), size))) return 0;
  CellMeasurer measurer(window.Pictures());
  window.Arrange(measurer);
  ui::Size s = window.WindowSize();
  // The grid begins 5 outside the window and may end up to 4 past its edge, so points that miss
  // everything are tried too; a 0 x 0 window still gets (-5, -5).
  for (int y = -5; y < s.height + 5; y += 37)
    for (int x = -5; x < s.width + 5; x += 41) {
      window.IsCaptionPoint({x, y});
      window.MouseMove({x, y});
      // Clicks one point in three along a row: at y = -5, x = -5 and 36 are skipped and x = 77 is
      // clicked, as 72 divides by 3.
      if ((x + y) % 3 == 0) {
        window.MouseDown({x, y});
        window.MouseUp({x, y});
      }
      window.MouseWheel({x, y}, -120);
    }
  // The size can come from the input, so this bounds the bitmap's memory and skips empty or
  // negative sizes.
  if (s.width > 0 && s.height > 0 && s.width <= 1024 && s.height <= 1024) {
    ui::Bitmap bitmap(s.width, s.height);
    auto canvas = ui::CreateCanvas(bitmap);
    window.Paint(*canvas);
  }
  return 0;
}
