// Loading the interface font (fontconfig's match, the face file, the shaper's tables) takes longer
// than anything else before the first frame. A worker does it on a font map of its own while the
// UI thread starts GTK and builds the window; the UI thread then adopts that map. Pango's default
// font map is per thread, so no other thread ever sees it, and the map is used by one thread at a
// time: the worker until it ends, then the UI thread.
#include <pango/pangocairo.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "platform/linux/ui/font_warm_up.h"
#include "platform/linux/ui/interface_faces.h"
#include "ui/paint/canvas.h"

namespace ui {
namespace {

// Chinese and Latin letters, so that the face and its fallbacks for both are loaded.
constexpr char kSample[] = "\xe5\xae\x89\xe8\xa3\x85\xe5\x8d\x8f\xe8\xae\xae Setup 1%";
constexpr int kSampleSize = 12;

struct WarmUp {
  std::mutex lock;
  std::thread worker;
  std::thread::id owner;
  PangoFontMap* map = nullptr;  // owned until a thread adopts it
  bool started = false;

  ~WarmUp() {
    if (worker.joinable()) worker.join();
    if (map) g_object_unref(map);
  }
};

WarmUp& State() {
  static WarmUp state;
  return state;
}

void LoadSampleText(PangoFontMap* map) {
  RegisterInterfaceFaces(map);  // before the map first lists the fonts
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoContext* context = pango_font_map_create_context(map);
  pango_cairo_update_context(cr, context);
  ConfigureTextContext(context);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, kInterfaceFamily);
  pango_font_description_set_absolute_size(desc, kSampleSize * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, kSample, -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  g_object_unref(context);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace

void ConfigureTextContext(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 96);
  pango_context_set_language(context, pango_language_from_string("zh-cn"));
}

void StartTextWarmUp() {
  WarmUp& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.started) return;
  state.started = true;
  state.owner = std::this_thread::get_id();
  state.map = pango_cairo_font_map_new();
  try {
    state.worker = std::thread(LoadSampleText, state.map);
  } catch (const std::system_error&) {
    // No thread: the canvas loads the fonts itself when it first needs them.
  }
}

void TakeWarmedFontMap() {
  WarmUp& state = State();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.map && std::this_thread::get_id() == state.owner) {
      if (state.worker.joinable()) state.worker.join();
      RegisterInterfaceFaces(state.map);  // done by the worker, unless it could not start
      pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(state.map));  // takes its own reference
      g_object_unref(state.map);
      state.map = nullptr;
      return;
    }
  }
  // No warm-up for this thread: the faces reach its default map before the first layout.
  RegisterInterfaceFaces(pango_cairo_font_map_get_default());
}

void EndTextWarmUp() {
  WarmUp& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.worker.joinable()) state.worker.join();
}

}  // namespace ui
