// The Windows canvas: GDI+ painting into a 32-bit premultiplied bitmap.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/win32/ui/gdiplus_session.h"
#include "ui/paint/canvas.h"

namespace ui {

void EnsureGdiplus() {
  static std::once_flag once;
  std::call_once(once, [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
  });
}

namespace {

const wchar_t* W(const WString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

Gdiplus::Color ToColor(Color c) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(c)); }

void AddRoundRect(Gdiplus::GraphicsPath& path, Gdiplus::REAL x, Gdiplus::REAL y, Gdiplus::REAL w,
                  Gdiplus::REAL h, Gdiplus::REAL rx, Gdiplus::REAL ry) {
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    path.AddRectangle(Gdiplus::RectF(x, y, w, h));
    return;
  }
  path.AddArc(x + w - 2 * rx, y, 2 * rx, 2 * ry, 270, 90);
  path.AddArc(x + w - 2 * rx, y + h - 2 * ry, 2 * rx, 2 * ry, 0, 90);
  path.AddArc(x, y + h - 2 * ry, 2 * rx, 2 * ry, 90, 90);
  path.AddArc(x, y, 2 * rx, 2 * ry, 180, 90);
  path.CloseFigure();
}

// "system" is the interface face; where a face is missing, a CJK face that is present.
std::unique_ptr<Gdiplus::FontFamily> FindFamily(const WString& face) {
  std::vector<const wchar_t*> candidates;
  if (face.empty() || face == u"system") {
    candidates = {L"\u5FAE\u8F6F\u96C5\u9ED1", L"Microsoft YaHei"};
  } else {
    candidates = {W(face)};
  }
  for (const wchar_t* fallback : {L"Microsoft YaHei", L"Noto Sans CJK SC", L"SimSun", L"NSimSun", L"Arial"})
    candidates.push_back(fallback);
  for (const wchar_t* name : candidates) {
    auto family = std::make_unique<Gdiplus::FontFamily>(name);
    if (family->GetLastStatus() == Gdiplus::Ok && family->IsAvailable()) return family;
  }
  return std::unique_ptr<Gdiplus::FontFamily>(Gdiplus::FontFamily::GenericSansSerif()->Clone());
}

class GdiplusCanvas : public Canvas {
 public:
  explicit GdiplusCanvas(Bitmap& target)
      : bitmap_(target.width, target.height, target.width * 4, PixelFormat32bppPARGB,
                reinterpret_cast<BYTE*>(target.pixels.data())),
        graphics_(&bitmap_) {
    graphics_.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    graphics_.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics_.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    graphics_.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  }

  void Save() override { states_.push_back(graphics_.Save()); }
  void Restore() override {
    if (states_.empty()) return;
    graphics_.Restore(states_.back());
    states_.pop_back();
  }

  void ClipRect(const Rect& r) override {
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
    Gdiplus::Pen pen(ToColor(color), static_cast<Gdiplus::REAL>(width));
    Gdiplus::REAL half = width / 2.0f;
    Gdiplus::GraphicsPath path;
    AddRoundRect(path, r.left + half, r.top + half, r.Width() - width, r.Height() - width,
                 std::max(0.0f, rx - half), std::max(0.0f, ry - half));
    graphics_.DrawPath(&pen, &path);
  }

  void DrawBitmap(const Bitmap& bitmap, const Rect& src, const Rect& dst, int alpha) override {
    if (src.IsEmpty() || dst.IsEmpty() || alpha <= 0) return;
    // The part as a picture of its own (no copy), so scaling never pulls in neighbouring pixels.
    BYTE* first = reinterpret_cast<BYTE*>(const_cast<uint32_t*>(bitmap.pixels.data()) +
                                          static_cast<size_t>(src.top) * bitmap.width + src.left);
    Gdiplus::Bitmap part(src.Width(), src.Height(), bitmap.width * 4, PixelFormat32bppPARGB, first);
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    if (alpha < 255) {
      Gdiplus::ColorMatrix matrix = {{{1, 0, 0, 0, 0},
                                      {0, 1, 0, 0, 0},
                                      {0, 0, 1, 0, 0},
                                      {0, 0, 0, alpha / 255.0f, 0},
                                      {0, 0, 0, 0, 1}}};
      attributes.SetColorMatrix(&matrix);
    }
    const bool unscaled = dst.Width() == src.Width() && dst.Height() == src.Height();
    graphics_.SetInterpolationMode(unscaled ? Gdiplus::InterpolationModeNearestNeighbor
                                            : Gdiplus::InterpolationModeHighQualityBilinear);
    graphics_.DrawImage(&part, Gdiplus::Rect(dst.left, dst.top, dst.Width(), dst.Height()), 0, 0,
                        src.Width(), src.Height(), Gdiplus::UnitPixel, &attributes);
  }

  void DrawText(const WString& text, const Rect& r, const FontSpec& font, Color color, unsigned flags) override {
    if (text.empty() || r.IsEmpty() || (color >> 24) == 0) return;
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    Setup(format, flags, true);
    Gdiplus::SolidBrush brush(ToColor(color));
    Gdiplus::RectF rect(r.left, r.top, r.Width(), r.Height());
    Save();
    ClipRect(r);
    graphics_.DrawString(W(text), static_cast<INT>(text.size()), FontFor(font), rect, &format, &brush);
    Restore();
  }

  Size MeasureText(const WString& text, const FontSpec& font, unsigned flags, int maxWidth) override {
    if (text.empty()) return {};
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    Setup(format, flags & ~(kTextCenter | kTextRight | kTextVCenter | kTextBottom), false);
    Gdiplus::RectF layout(0, 0, maxWidth > 0 && !(flags & kTextSingleLine) ? maxWidth : 100000.0f, 100000.0f);
    Gdiplus::RectF box;
    graphics_.MeasureString(W(text), static_cast<INT>(text.size()), FontFor(font), layout, &format, &box);
    Gdiplus::Font* f = FontFor(font);
    // One line is at least the font's line spacing high, as GDI+ draws it.
    Gdiplus::FontFamily family;
    f->GetFamily(&family);
    int style = f->GetStyle();
    float lineHeight = f->GetSize() * family.GetLineSpacing(style) / family.GetEmHeight(style);
    return {static_cast<int>(box.Width + 0.999f), static_cast<int>(std::max(box.Height, lineHeight) + 0.999f)};
  }

 private:
  static void Setup(Gdiplus::StringFormat& format, unsigned flags, bool drawing) {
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

  Gdiplus::Font* FontFor(const FontSpec& spec) {
    auto key = std::make_tuple(spec.face, spec.size, spec.bold, spec.underline, spec.italic);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.second.get();
    std::unique_ptr<Gdiplus::FontFamily> family = FindFamily(spec.face);
    int style = Gdiplus::FontStyleRegular;
    if (spec.bold) style |= Gdiplus::FontStyleBold;
    if (spec.italic) style |= Gdiplus::FontStyleItalic;
    if (spec.underline) style |= Gdiplus::FontStyleUnderline;
    auto font = std::make_unique<Gdiplus::Font>(family.get(), static_cast<Gdiplus::REAL>(std::clamp(spec.size, 1, 4096)),
                                                style, Gdiplus::UnitPixel);
    Gdiplus::Font* result = font.get();
    fonts_.emplace(key, std::make_pair(std::move(family), std::move(font)));
    return result;
  }

  Gdiplus::Bitmap bitmap_;
  Gdiplus::Graphics graphics_;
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

}  // namespace ui
