// Arrangement and repaint of the wizard window (the embedded skin, 628 x 428 with its shadow).
// Prints "arrange_ms: V" (one arrangement of the five-page tree after a page switch) and
// "repaint_ms: V" (one full repaint after the first frame), each a mean over many runs.
#include <chrono>
#include <cstdio>

#include "sys/resource.h"
#include "ui/control/box.h"
#include "ui/core/xml_element.h"
#include "ui/paint/canvas.h"
#include "ui/resource/resource_store.h"
#include "ui/window/window.h"

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::string bytes;
  ui::ResourceStore store;
  if (!LoadResource("ZIP", 135, bytes) || !store.OpenArchive(std::move(bytes))) {
    std::fprintf(stderr, "bench paint: no embedded skin\n");
    return 1;
  }
  ui::GlobalResources resources;
  ui::XmlElement global;
  if (store.ReadXmlFile(store.GlobalFilePath(), bytes) && ui::ParseXml(bytes, global)) resources.Load(global);
  ui::Window window(resources, store);
  if (!window.Load("pdf", "controls.xml")) return 1;
  ui::Box* tab = window.FindControl("maintab")->AsBox();

  ui::Size size = window.WindowSize();
  ui::Bitmap target(size.width, size.height);
  auto canvas = ui::CreateCanvas(target);
  window.Paint(*canvas);  // first frame: fonts, glyphs, pictures

  const int kArrangeRuns = 2000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kArrangeRuns; ++i) {
    size_t page = i % tab->Children().size();
    for (size_t p = 0; p < tab->Children().size(); ++p) tab->Children()[p]->SetVisible(p == page);
    window.Arrange(*canvas);
  }
  double arrange = MillisecondsSince(start) / kArrangeRuns;

  for (size_t p = 0; p < tab->Children().size(); ++p) tab->Children()[p]->SetVisible(p == 0);
  window.Paint(*canvas);
  const int kPaintRuns = 300;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPaintRuns; ++i) {
    std::fill(target.pixels.begin(), target.pixels.end(), 0u);
    window.Paint(*canvas);
  }
  double repaint = MillisecondsSince(start) / kPaintRuns;

  std::printf("arrange_ms: %.4f\nrepaint_ms: %.3f\n", arrange, repaint);
  return 0;
}
