// The Windows canvas: GDI+ painting into a 32-bit premultiplied bitmap.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/win32/ui/gdiplus_session.h"
#include "ui/paint/bitmap_scale.h"
#include "ui/paint/canvas.h"

namespace ui {

namespace {

const wchar_t* W(const WString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// Color carries its alpha in the top byte, as ARGB does, so the value passes unchanged.
Gdiplus::Color ToColor(Color c) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(c)); }

// Adds the outline as four quarter arcs, clockwise from the top right corner; GDI+ joins each arc
// to the next with a straight line, which makes the sides. Radii are held to half the side: at a
// width of 40, an rx of 30 becomes 20 and the arcs meet.
void AddRoundRect(Gdiplus::GraphicsPath& path, Gdiplus::REAL x, Gdiplus::REAL y, Gdiplus::REAL w,
                  Gdiplus::REAL h, Gdiplus::REAL rx, Gdiplus::REAL ry) {
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  // One zero radius is enough for square corners. A box without width or height also ends here,
  // since its radii were just cut to 0.
  if (rx <= 0 || ry <= 0) {
    path.AddRectangle(Gdiplus::RectF(x, y, w, h));
    return;
  }
  path.AddArc(x + w - 2 * rx, y, 2 * rx, 2 * ry, 270, 90);
  path.AddArc(x + w - 2 * rx, y + h - 2 * ry, 2 * rx, 2 * ry, 0, 90);
  path.AddArc(x, y + h - 2 * ry, 2 * rx, 2 * ry, 90, 90);
  path.AddArc(x, y, 2 * rx, 2 * ry, 180, 90);
  // Closing the figure draws the top side, from the end of the last arc to the start of the first.
  path.CloseFigure();
}

// "system" is the interface face; where a face is missing, a CJK face that is present.
std::unique_ptr<Gdiplus::FontFamily> FindFamily(const WString& face) {
  std::vector<const wchar_t*> candidates;
  if (face.empty() || face == u"system") {
    candidates = {L"\u5FAE\u8F6F\u96C5\u9ED1", L"Microsoft YaHei"};
  } else {
    // Points into face, which outlives the list.
    candidates = {W(face)};
  }
  for (const wchar_t* fallback : {L"Microsoft YaHei", L"Noto Sans CJK SC", L"SimSun", L"NSimSun", L"Arial"})
    candidates.push_back(fallback);
  for (const wchar_t* name : candidates) {
    // The first installed face wins, so the order of the list is the order of preference.
    auto family = std::make_unique<Gdiplus::FontFamily>(name);
    if (family->GetLastStatus() == Gdiplus::Ok && family->IsAvailable()) return family;
  }
  // GDI+ owns the generic family, so the caller gets a clone that it may delete.
  return std::unique_ptr<Gdiplus::FontFamily>(Gdiplus::FontFamily::GenericSansSerif()->Clone());
}

// GDI+ shows a carriage return as a glyph: line ends become single line feeds.
WString PlainLines(const WString& text) {
  WString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      // The line feed that follows is copied in the next round, so a CR LF pair gives one line
      // end. A lone carriage return is replaced by a line feed.
      if (i + 1 < text.size() && text[i + 1] == u'\n') continue;
      out += u'\n';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Paints straight into the target's pixels: bitmap_ wraps that memory without copying it, so the
// target must outlive the canvas and its pixels must stay where they are. Clipping only narrows,
// and is widened again by Restore.
class GdiplusCanvas : public Canvas {
 public:
  explicit GdiplusCanvas(Bitmap& target)
      : bitmap_(target.width, target.height, target.width * 4, PixelFormat32bppPARGB,
                reinterpret_cast<BYTE*>(target.pixels.data())),
        graphics_(&bitmap_),
        targetWidth_(target.width),
        targetHeight_(target.height) {
    // Whole coordinates then fall on pixel edges instead of pixel centres, so anti-aliasing does
    // not blur the sides of a rectangle.
    graphics_.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    graphics_.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics_.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    graphics_.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  }

  void Save() override { states_.push_back(graphics_.Save()); }
  void Restore() override {
    // A Restore without a matching Save does nothing.
    if (states_.empty()) return;
    graphics_.Restore(states_.back());
    states_.pop_back();
  }

  void ClipRect(const Rect& r) override {
    // A negative size is taken as 0, which leaves an empty clip, so nothing is painted until
    // Restore.
    graphics_.SetClip(Gdiplus::Rect(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height())),
                      Gdiplus::CombineModeIntersect);
  }

  void ClipRoundRect(const Rect& r, int rx, int ry) override {
    Gdiplus::GraphicsPath path;
    AddRoundRect(path, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()), rx, ry);
    graphics_.SetClip(&path, Gdiplus::CombineModeIntersect);
  }

  void FillRect(const Rect& r, Color color) override {
    if (r.IsEmpty() || (color >> 24) == 0) return;
    Gdiplus::SolidBrush brush(ToColor(color));
    graphics_.FillRectangle(&brush, r.left, r.top, r.Width(), r.Height());
  }

  void DrawBorder(const Rect& r, int width, Color color, int rx, int ry) override {
    if (r.IsEmpty() || width <= 0 || (color >> 24) == 0) return;
    // A filled ring between the outline and the same shape inset by the width: whole pixels,
    // where a stroked path loses its right and bottom edges to the clip under Wine.
    Gdiplus::SolidBrush brush(ToColor(color));
    // With the alternate rule, an area inside both outlines is left unfilled. A border of 2 on a
    // 100 by 40 box has an inner shape of 96 by 36; a radius of 8 becomes 6 there, which keeps the
    // corners as thick as the sides.
    Gdiplus::GraphicsPath path(Gdiplus::FillModeAlternate);
    AddRoundRect(path, r.left, r.top, r.Width(), r.Height(), rx, ry);
    AddRoundRect(path, r.left + width, r.top + width, std::max(0, r.Width() - 2 * width),
                 std::max(0, r.Height() - 2 * width), std::max(0, rx - width), std::max(0, ry - width));
    graphics_.FillPath(&brush, &path);
  }

  void DrawBitmap(const Bitmap& bitmap, const Rect& src, const Rect& dst, int alpha) override {
    if (src.IsEmpty() || dst.IsEmpty() || alpha <= 0) return;
    // The part is scaled here and drawn 1:1: GDI+'s own scaling (under Wine at least) leaves a
    // transparent seam at the edge of a scaled nine-grid cell.
    // Only what lands on the target is computed.
    Rect visible = dst.Intersect({0, 0, targetWidth_, targetHeight_});
    if (visible.IsEmpty()) return;
    // The scale follows the full size of dst; only the part to compute is cut, given relative to
    // dst's corner. With dst from -10 to 40, visible is 0 to 40 and becomes 10 to 50.
    Bitmap scaled = ScaleBitmapPart(bitmap, src, dst.Width(), dst.Height(), visible.Offset(-dst.left, -dst.top));
    // Uses the pixels of scaled in place, so scaled must be declared first and outlive it.
    Gdiplus::Bitmap part(scaled.width, scaled.height, scaled.width * 4, PixelFormat32bppPARGB,
                         reinterpret_cast<BYTE*>(scaled.pixels.data()));
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    // The fourth diagonal entry multiplies the alpha: 128 gives about 0.5. At 255 the picture is
    // drawn unchanged and needs no matrix.
    if (alpha < 255) {
      Gdiplus::ColorMatrix matrix = {{{1, 0, 0, 0, 0},
                                      {0, 1, 0, 0, 0},
                                      {0, 0, 1, 0, 0},
                                      {0, 0, 0, alpha / 255.0f, 0},
                                      {0, 0, 0, 0, 1}}};
      attributes.SetColorMatrix(&matrix);
    }
    // Source and destination have the same size here, so each pixel is taken over as it is.
    graphics_.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    graphics_.DrawImage(&part, Gdiplus::Rect(visible.left, visible.top, visible.Width(), visible.Height()), 0, 0,
                        visible.Width(), visible.Height(), Gdiplus::UnitPixel, &attributes);
  }

  void DrawText(const WString& raw, const Rect& r, const FontSpec& font, Color color, unsigned flags) override {
    if (raw.empty() || r.IsEmpty() || (color >> 24) == 0) return;
    WString text = PlainLines(raw);
    // Vertical placement is done here with a layout box at least one text high: GDI+ under Wine
    // drops a line taller than its layout box instead of clipping it.
    Size size = MeasureText(text, font, flags, r.Width());
    int top = r.top;
    // Text taller than the box starts above it: 30 high in a box of 20 gives r.top - 5, and the
    // clip cuts 5 at each end.
    if (flags & kTextVCenter) top = r.top + (r.Height() - size.height) / 2;
    else if (flags & kTextBottom) top = r.bottom - size.height;
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    // The vertical flags are taken out because top already accounts for them; left in, they would
    // move the text within the layout box again.
    Setup(format, flags & ~(kTextVCenter | kTextBottom), true);
    Gdiplus::SolidBrush brush(ToColor(color));
    Gdiplus::RectF rect(r.left, top, r.Width(), std::max(r.Height(), size.height));
    // The layout box can be taller than r, so the drawing is clipped to r, and the earlier clip
    // comes back afterwards.
    Save();
    ClipRect(r);
    graphics_.DrawString(W(text), static_cast<INT>(text.size()), FontFor(font), rect, &format, &brush);
    Restore();
  }

  // Gives the size in whole pixels, with the same font and line rules as DrawText, which relies on
  // it for vertical placement. Empty text measures 0 by 0, without a line height.
  Size MeasureText(const WString& raw, const FontSpec& font, unsigned flags, int maxWidth) override {
    if (raw.empty()) return {};
    WString text = PlainLines(raw);
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    // Alignment moves the text but does not change its size, so those flags are dropped.
    Setup(format, flags & ~(kTextCenter | kTextRight | kTextVCenter | kTextBottom), false);
    // Lines wrap only at a positive maxWidth and without kTextSingleLine; otherwise 100000 serves
    // as no limit.
    Gdiplus::RectF layout(0, 0, maxWidth > 0 && !(flags & kTextSingleLine) ? maxWidth : 100000.0f, 100000.0f);
    Gdiplus::RectF box;
    graphics_.MeasureString(W(text), static_cast<INT>(text.size()), FontFor(font), layout, &format, &box);
    Gdiplus::Font* f = FontFor(font);
    // One line is at least the font's line spacing high, as GDI+ draws it.
    Gdiplus::FontFamily family;
    f->GetFamily(&family);
    int style = f->GetStyle();
    // Converts the font's design units to pixels: size 20 with a spacing of 2700 and an em of 2048
    // gives about 26.4, rounded up to 27 below.
    float lineHeight = f->GetSize() * family.GetLineSpacing(style) / family.GetEmHeight(style);
    return {static_cast<int>(box.Width + 0.999f), static_cast<int>(std::max(box.Height, lineHeight) + 0.999f)};
  }

 private:
  // Shared by drawing and measuring, so that both break lines alike. The ellipsis is set only for
  // drawing, so that measuring gives the full width of the text.
  static void Setup(Gdiplus::StringFormat& format, unsigned flags, bool drawing) {
    // GDI+ otherwise leaves spaces at the end of a line out of the measured width.
    INT formatFlags = format.GetFormatFlags() | Gdiplus::StringFormatFlagsMeasureTrailingSpaces;
    if (flags & kTextSingleLine) formatFlags |= Gdiplus::StringFormatFlagsNoWrap;
    format.SetFormatFlags(formatFlags);
    format.SetAlignment((flags & kTextCenter)  ? Gdiplus::StringAlignmentCenter
                        : (flags & kTextRight) ? Gdiplus::StringAlignmentFar
                                               : Gdiplus::StringAlignmentNear);
    format.SetLineAlignment((flags & kTextVCenter)  ? Gdiplus::StringAlignmentCenter
                            : (flags & kTextBottom) ? Gdiplus::StringAlignmentFar
                                                    : Gdiplus::StringAlignmentNear);
    format.SetTrimming(drawing && (flags & kTextSingleLine) && (flags & kTextEndEllipsis)
                           ? Gdiplus::StringTrimmingEllipsisCharacter
                           : Gdiplus::StringTrimmingNone);
  }

  // Makes a font on first use and keeps it as long as the canvas. The pointer stays valid that
  // long, since entries are never removed and a map does not move them; the caller must not delete
  // it.
  Gdiplus::Font* FontFor(const FontSpec& spec) {
    auto key = std::make_tuple(spec.face, spec.size, spec.bold, spec.underline, spec.italic);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.second.get();
    std::unique_ptr<Gdiplus::FontFamily> family = FindFamily(spec.face);
    int style = Gdiplus::FontStyleRegular;
    if (spec.bold) style |= Gdiplus::FontStyleBold;
    if (spec.italic) style |= Gdiplus::FontStyleItalic;
    if (spec.underline) style |= Gdiplus::FontStyleUnderline;
    // The size is in pixels; the lower bound keeps a zero or negative size from reaching GDI+.
    auto font = std::make_unique<Gdiplus::Font>(family.get(), static_cast<Gdiplus::REAL>(std::clamp(spec.size, 1, 4096)),
                                                style, Gdiplus::UnitPixel);
    Gdiplus::Font* result = font.get();
    fonts_.emplace(key, std::make_pair(std::move(family), std::move(font)));
    return result;
  }

  // Must stay declared before graphics_, which draws on it: members are built in this order and
  // destroyed in reverse.
  Gdiplus::Bitmap bitmap_;
  Gdiplus::Graphics graphics_;
  int targetWidth_;
  int targetHeight_;
  std::vector<Gdiplus::GraphicsState> states_;
  std::map<std::tuple<WString, int, bool, bool, bool>,
           std::pair<std::unique_ptr<Gdiplus::FontFamily>, std::unique_ptr<Gdiplus::Font>>>
      fonts_;
};

// GDI+ must be up before the canvas's members are built.
std::unique_ptr<Canvas> MakeCanvas(Bitmap& target) {
  EnsureGdiplus();
  return std::make_unique<GdiplusCanvas>(target);
}

}  // namespace

std::unique_ptr<Canvas> CreateCanvas(Bitmap& target) { return MakeCanvas(target); }

// GDI+ opens its fonts quickly enough: nothing to load ahead.
void StartTextWarmUp() {}
// With nothing started, there is nothing to wait for or free.
void EndTextWarmUp() {}

}  // namespace ui
