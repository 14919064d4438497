/*
 * Adds a bar to a label and paints it in proportion to a value within a range. Attributes and
 * SetValue store the numbers as given; FilledRect repairs the range and clamps the value each time
 * it is called, so min, max and value may arrive in any order. PaintStatusImage draws the bar from
 * that rectangle, as a colour with an optional picture over it.
 */
#include "ui/control/progress.h"

#include <algorithm>

#include "ui/paint/canvas.h"
#include "ui/paint/image_painter.h"
#include "ui/paint/paint_context.h"

namespace ui {

Progress::Progress(const GlobalResources& resources) : Label(resources) {
  // This replaces the whole flag set from the Label constructor, so the end ellipsis is off here
  // unless an attribute turns it on.
  SetDefaultTextStyle(kTextCenter | kTextSingleLine);
  // Overrides the automatic height set by Label; the width stays automatic.
  SetFixedHeight(12);
}

bool Progress::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "min") min_ = ParseInt(value);
  else if (name == "max") max_ = ParseInt(value);
  else if (name == "value") value_ = ParseInt(value);
  else if (name == "hor") horizontal_ = ParseBool(value);
  else if (name == "isstretchfore") stretchFore_ = ParseBool(value);
  else if (name == "progresscolor") progressColor_ = value;
  else if (name == "progressimage") progressImage_ = ParseImageString(value);
  else return Label::SetAttribute(name, value);
  Invalidate();
  return true;
}

// The value is stored before the event goes out, so a listener that asks for Value() gets the new
// one.
void Progress::SetValue(int value) {
  const bool changed = value != value_;
  value_ = value;
  Invalidate();
  if (changed) NotifyAccessible(AccessibleEvent::kValue);
}

// A horizontal bar grows from the left edge, a vertical one from the bottom. For a range of 0 to
// 100, value 33 and width 50, the fill is 50 * 33 / 100 = 16 pixels wide.
Rect Progress::FilledRect() const {
  // The 64-bit copies keep hi - lo, lo + 1 and the product with the width from overflowing for
  // extreme int limits.
  long long lo = min_, hi = max_;
  if (lo >= hi) hi = lo + 1;
  long long v = std::clamp<long long>(value_, lo, hi);
  const Rect& r = Pos();
  if (horizontal_) {
    int w = static_cast<int>(r.Width() * (v - lo) / (hi - lo));
    return {r.left, r.top, r.left + w, r.bottom};
  }
  int h = static_cast<int>(r.Height() * (v - lo) / (hi - lo));
  return {r.left, r.bottom - h, r.right, r.bottom};
}

void Progress::PaintStatusImage(PaintContext& context) {
  // The label's own status image goes first, so the bar lies on top of it.
  Label::PaintStatusImage(context);
  Rect fill = FilledRect();
  if (fill.IsEmpty()) return;
  Color color = LookupColor(progressColor_);
  if (color != 0) context.canvas.FillRect(fill, color);
  if (progressImage_.file.empty()) return;
  const Bitmap* bitmap = context.pictures.Picture(progressImage_.file);
  if (!bitmap) return;
  if (stretchFore_) {
    PaintImage(context.canvas, *bitmap, progressImage_, fill);
    return;
  }
  // Unstretched: the matching part of the picture, copied at its size.
  Rect source = progressImage_.hasSource ? progressImage_.source : Rect{0, 0, bitmap->width, bitmap->height};
  const Rect& r = Pos();
  // Cuts the picture to the filled length: a source 200 wide with a fill of 50 keeps its left 50
  // columns. A vertical bar keeps the bottom rows instead, so a source 20 high with a fill of 5
  // starts at row 15.
  if (horizontal_) source.right = std::min(source.right, source.left + fill.Width());
  else source.top = std::max(source.top, source.bottom - fill.Height());
  // The target has the size of the cut source, so nothing is scaled; a picture shorter than the
  // fill leaves the rest to the bar colour.
  Rect dest = horizontal_ ? Rect{r.left, r.top, r.left + source.Width(), r.top + source.Height()}
                          : Rect{r.left, r.bottom - source.Height(), r.left + source.Width(), r.bottom};
  PaintImagePart(context.canvas, *bitmap, source, dest, Rect{}, progressImage_.fade);
}

}  // namespace ui
