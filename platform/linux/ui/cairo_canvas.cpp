// The Linux canvas: cairo for pictures and shapes, Pango for text, sizes in device pixels.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/ui/cairo_canvas.h"
#include "platform/linux/ui/font_warm_up.h"
#include "platform/linux/ui/interface_faces.h"
#include "ui/paint/canvas.h"

namespace ui {

namespace {

// Pango counts in 1/1024 pixel in an int: sizes beyond these would overflow it.
constexpr int kMaxFontSize = 4096;
// At this limit the width in Pango units is 2^20 * 1024 = 2^30, which fits a 32-bit int; twice as
// much would not.
constexpr int kMaxLayoutWidth = 1 << 20;

// Takes alpha from the top byte, then red, green and blue: 0x80FF0000 is red at 128/255, about
// half opaque. The channels go in unmultiplied, as cairo multiplies by alpha itself.
void SetColor(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0,
                        ((c >> 24) & 0xff) / 255.0);
}

// Adds the outline to the path and leaves clipping or stroking to the caller. Each radius is held
// to half its side: a 100 x 20 box with radii of 16 gets rx 16 and ry 10.
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  // Also catches an empty box, whose halved side brings the radius to 0. Scaling by 0 below would
  // put the cairo context into an error state, after which it draws nothing more.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Elliptical corners: arcs on a unit circle scaled to the radii.
  auto corner = [cr, rx, ry](double cx, double cy, double from) {
    // The path is not part of what cairo_restore brings back, so the arc stays while the scale
    // goes. A later stroke therefore has the same line width all round.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
    cairo_restore(cr);
  };
  // Without a fresh sub-path the first arc would be joined to whatever point came before. The
  // corners run clockwise from the top right; cairo_arc links each to the last with a straight
  // edge, and closing the path adds the top edge.
  cairo_new_sub_path(cr);
  corner(x + w - rx, y + ry, -M_PI / 2);
  corner(x + w - rx, y + h - ry, 0);
  corner(x + rx, y + h - ry, M_PI / 2);
  corner(x + rx, y + ry, M_PI);
  cairo_close_path(cr);
}

// The default face is the family that the font warm-up loads, so such text finds its font ready.
std::string FaceName(const WString& face) {
  if (face == u"system" || face.empty()) return kInterfaceFamily;
  return Utf16ToUtf8(face);
}

// Owns one surface reference, one cairo context and, once text is needed, one Pango layout that
// all text calls set up anew through Prepare.
class CairoCanvas : public Canvas {
 public:
  // Draws straight into the bitmap's pixels without a copy: the bitmap must outlive the canvas and
  // its pixel storage must not move meanwhile. Rows are packed, four bytes a pixel.
  explicit CairoCanvas(Bitmap& target)
      : CairoCanvas(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(target.pixels.data()),
                                                        CAIRO_FORMAT_ARGB32, target.width, target.height,
                                                        target.width * 4)) {}
  // Takes over one reference to `surface`.
  explicit CairoCanvas(cairo_surface_t* surface) : surface_(surface), cr_(cairo_create(surface)) {}

  ~CairoCanvas() override {
    if (layout_) g_object_unref(layout_);
    cairo_destroy(cr_);
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
  }

  void Save() override { cairo_save(cr_); }
  void Restore() override { cairo_restore(cr_); }

  // Narrows the current clip; only Restore widens it again. An inverted rectangle is taken as
  // empty and so clips everything away, where cairo would accept a negative width as a box to the
  // left.
  void ClipRect(const Rect& r) override {
    cairo_rectangle(cr_, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
    cairo_clip(cr_);
  }

  void ClipRoundRect(const Rect& r, int rx, int ry) override {
    RoundRectPath(cr_, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()), rx, ry);
    cairo_clip(cr_);
  }

  void FillRect(const Rect& r, Color color) override {
    if (r.IsEmpty() || (color >> 24) == 0) return;
    SetColor(cr_, color);
    cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
    cairo_fill(cr_);
  }

  void DrawBorder(const Rect& r, int width, Color color, int rx, int ry) override {
    if (r.IsEmpty() || width <= 0 || (color >> 24) == 0) return;
    SetColor(cr_, color);
    cairo_set_line_width(cr_, width);
    // A stroke lies half on each side of its path, so the path moves in by half the width to keep
    // the border inside the rectangle. With width 1 on 0..100 it runs from 0.5 to 99.5 and fills
    // whole pixels; the radii shrink alike.
    double half = width / 2.0;
    RoundRectPath(cr_, r.left + half, r.top + half, r.Width() - width, r.Height() - width,
                  std::max(0.0, rx - half), std::max(0.0, ry - half));
    cairo_stroke(cr_);
  }

  void DrawBitmap(const Bitmap& bitmap, const Rect& src, const Rect& dst, int alpha) override {
    if (src.IsEmpty() || dst.IsEmpty() || alpha <= 0) return;
    cairo_surface_t* whole = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap.pixels.data())), CAIRO_FORMAT_ARGB32,
        bitmap.width, bitmap.height, bitmap.width * 4);
    // Each part from its own sub-surface with pad extension, so scaling never pulls in the
    // neighbouring pixels of the picture.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(whole, src.left, src.top, src.Width(), src.Height());
    cairo_save(cr_);
    cairo_rectangle(cr_, dst.left, dst.top, dst.Width(), dst.Height());
    cairo_clip(cr_);
    // Moves before scaling, so that the offset stays in device pixels.
    cairo_translate(cr_, dst.left, dst.top);
    const bool unscaled = dst.Width() == src.Width() && dst.Height() == src.Height();
    if (!unscaled) cairo_scale(cr_, double(dst.Width()) / src.Width(), double(dst.Height()) / src.Height());
    // cairo fixes the source to the transformation in force at this call, so the move and scale
    // must already be set.
    cairo_set_source_surface(cr_, part, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr_);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, unscaled ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Painting fills the whole clip, and the padded source has no end: the clip to `dst` is what
    // bounds the picture.
    if (alpha >= 255) cairo_paint(cr_);
    else cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_restore(cr_);
    cairo_surface_destroy(part);
    cairo_surface_destroy(whole);
  }

  void DrawText(const WString& text, const Rect& r, const FontSpec& font, Color color, unsigned flags) override {
    if (text.empty() || r.IsEmpty() || (color >> 24) == 0) return;
    Prepare(text, font, flags, r.Width(), true);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout_, &ink, &logical);
    int x = r.left, y = r.top;
    // A single line is laid out flush left, so it is aligned here: 60 pixels of text in a 100
    // pixel box start 20 in. Wrapped lines were already aligned by Pango within the layout width.
    if (flags & kTextSingleLine) {
      if (flags & kTextCenter) x = r.left + (r.Width() - logical.width) / 2;
      else if (flags & kTextRight) x = r.right - logical.width;
      x -= logical.x;
    }
    if (flags & kTextVCenter) y = r.top + (r.Height() - logical.height) / 2;
    else if (flags & kTextBottom) y = r.bottom - logical.height;
    cairo_save(cr_);
    cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
    cairo_clip(cr_);
    SetColor(cr_, color);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_);
    cairo_restore(cr_);
  }

  // A single line reports its full width whatever `maxWidth` is, since the ellipsis is for drawing
  // only. Otherwise `maxWidth` sets where lines wrap, and 0 or less means no wrapping.
  Size MeasureText(const WString& text, const FontSpec& font, unsigned flags, int maxWidth) override {
    if (text.empty()) return {};
    Prepare(text, font, flags, maxWidth, false);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout_, nullptr, &logical);
    return {logical.width, logical.height};
  }

 private:
  // Made at the first text, as late as possible: the fonts may still be loading on a worker.
  void MakeLayout() {
    // Must come before the layout is created, which takes this thread's default font map.
    TakeWarmedFontMap();
    layout_ = pango_cairo_create_layout(cr_);
    ConfigureTextContext(pango_layout_get_context(layout_));
    pango_layout_context_changed(layout_);
  }

  // Sets up the shared layout: font, text, wrapping or ellipsis, alignment of wrapped lines.
  void Prepare(const WString& text, const FontSpec& font, unsigned flags, int width, bool drawing) {
    if (!layout_) MakeLayout();
    width = std::min(width, kMaxLayoutWidth);
    PangoFontDescription* desc = pango_font_description_new();
    std::string family = FaceName(font.face);
    pango_font_description_set_family(desc, family.c_str());
    // An absolute size is in device units, so the context's resolution does not scale it. Zero or
    // negative sizes become 1.
    pango_font_description_set_absolute_size(desc, std::clamp(font.size, 1, kMaxFontSize) * PANGO_SCALE);
    // "bold" adds 700 to the normal weight, held at the heaviest weight there is.
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_ULTRAHEAVY : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout_, desc);
    pango_font_description_free(desc);

    PangoAttrList* attrs = pango_attr_list_new();
    if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    // An empty list is set too, to clear an underline left by the text before. The layout keeps
    // its own reference.
    pango_layout_set_attributes(layout_, attrs);
    pango_attr_list_unref(attrs);

    std::string utf8 = Utf16ToUtf8(text);
    const bool single = flags & kTextSingleLine;
    if (single) {
      // One line: line breaks show as nothing, as a single-line text field does.
      for (char& c : utf8)
        if (c == '\r' || c == '\n') c = ' ';
    }
    pango_layout_set_text(layout_, utf8.c_str(), static_cast<int>(utf8.size()));
    pango_layout_set_single_paragraph_mode(layout_, single);
    if (single) {
      bool ellipsis = drawing && (flags & kTextEndEllipsis) && width > 0;
      pango_layout_set_width(layout_, ellipsis ? width * PANGO_SCALE : -1);
      pango_layout_set_ellipsize(layout_, ellipsis ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
      pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
    } else {
      pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_NONE);
      // Pango takes -1 as no limit.
      pango_layout_set_width(layout_, width > 0 ? width * PANGO_SCALE : -1);
      pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
      pango_layout_set_alignment(layout_, (flags & kTextCenter)  ? PANGO_ALIGN_CENTER
                                          : (flags & kTextRight) ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
    }
  }

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  // Null until the first text is drawn or measured.
  PangoLayout* layout_ = nullptr;
};

}  // namespace

std::unique_ptr<Canvas> CreateCanvas(Bitmap& target) { return std::make_unique<CairoCanvas>(target); }

// The canvas drops one reference when it ends, so it gets one of its own and the caller keeps
// theirs.
std::unique_ptr<Canvas> CreateCanvasOnSurface(cairo_surface_t* target) {
  return std::make_unique<CairoCanvas>(cairo_surface_reference(target));
}

}  // namespace ui
