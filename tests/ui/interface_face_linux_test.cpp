// The Linux canvas's interface family: the program's own cut of the CJK face draws the program's
// texts exactly as the full face does, and a character the cut lacks still finds the full face.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/ui/font_warm_up.h"
#include "platform/linux/ui/interface_faces.h"

namespace {

constexpr char kCut[] = "InstallPage Sans";
constexpr char kFull[] = "Noto Sans CJK SC";

class InterfaceFace : public ::testing::Test {
 protected:
  void SetUp() override {
    // A map of the test's own: it lists the fonts at its first use, after the registration.
    map_ = pango_cairo_font_map_new();
    ui::RegisterInterfaceFaces(map_);
    context_ = pango_font_map_create_context(map_);
    ui::ConfigureTextContext(context_);
  }
  void TearDown() override {
    g_object_unref(context_);
    g_object_unref(map_);
  }

  PangoLayout* Layout(const char* family, const char* text, bool bold) {
    PangoLayout* layout = pango_layout_new(context_);
    PangoFontDescription* desc = pango_font_description_from_string("");
    pango_font_description_set_family(desc, family);
    pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
    // The canvas asks for the heaviest weight when a skin font is bold.
    pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_ULTRAHEAVY : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text, -1);
    return layout;
  }

  // The family and weight of each run of `text` in the interface family, "family/weight|...".
  std::string Runs(const char* text, bool bold) {
    PangoLayout* layout = Layout(ui::kInterfaceFamily, text, bold);
    std::string runs;
    for (GSList* run = pango_layout_get_line_readonly(layout, 0)->runs; run; run = run->next) {
      PangoFontDescription* desc =
          pango_font_describe(static_cast<PangoGlyphItem*>(run->data)->item->analysis.font);
      if (!runs.empty()) runs += "|";
      runs += pango_font_description_get_family(desc);
      runs += pango_font_description_get_weight(desc) >= PANGO_WEIGHT_BOLD ? "/bold" : "/regular";
      pango_font_description_free(desc);
    }
    g_object_unref(layout);
    return runs;
  }

  std::vector<unsigned char> Pixels(const char* family, const char* text, bool bold) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 40);
    cairo_t* cr = cairo_create(surface);
    pango_cairo_update_context(cr, context_);
    PangoLayout* layout = Layout(family, text, bold);
    cairo_move_to(cr, 2, 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> pixels(data, data + cairo_image_surface_get_stride(surface) * 40);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return pixels;
  }

  PangoFontMap* map_ = nullptr;
  PangoContext* context_ = nullptr;
};

TEST_F(InterfaceFace, DrawsTheProgramsTextsAndFallsBackForOthers) {
  struct Case {
    const char* text;
    bool bold;
    std::string runs;
  };
  const std::string cut = std::string(kCut) + "/regular", cut_bold = std::string(kCut) + "/bold";
  const std::string full = std::string(kFull) + "/regular";
  const Case cases[] = {
      {"立即安装", false, cut},                     // the skin's button
      {"立即安装", true, cut_bold},
      {"下载安装包失败，请检查网络连接后重试", false, cut},  // a message from the sources
      {"D:\\Program Files (x86)\\Setup 99%", false, cut},
      {"龘", false, full},                            // in none of the program's texts
      {"安装到龘", false, cut + "|" + full},          // a folder name the user picked
      // Pango measures every face on this sentence; a character of it missing from the cut
      // would load the full face.
      {pango_language_get_sample_string(pango_language_from_string("zh-cn")), false, cut},
  };
  for (const Case& c : cases) EXPECT_EQ(Runs(c.text, c.bold), c.runs) << c.text << (c.bold ? " bold" : "");
}

TEST_F(InterfaceFace, TheCutDrawsTheSamePixelsAsTheFullFace) {
  for (bool bold : {false, true}) {
    const char* text = "青禾PDF转换器 安装完成 Setup 1%";
    std::vector<unsigned char> cut = Pixels(kCut, text, bold);
    EXPECT_EQ(cut, Pixels(kFull, text, bold)) << (bold ? "bold" : "regular");
    EXPECT_NE(cut, std::vector<unsigned char>(cut.size(), 0)) << "nothing drawn";
  }
}

}  // namespace
