/*
 * Shows a text that can be scrolled when it is taller than its view. PaintText is the centre: it
 * measures the text, stores content_ and lineHeight_, clamps offset_ and places the scroll bar.
 * The key, wheel and mouse handlers work from those stored numbers and change the position through
 * ScrollTo, so before the first paint, and between SetText and the next one, content_ is 0 and
 * there is nothing to scroll. The scroll bar is optional; keys and wheel work without it.
 */
#include "ui/control/rich_edit.h"

#include <algorithm>

#include "ui/paint/canvas.h"
#include "ui/paint/paint_context.h"

namespace ui {

RichEdit::RichEdit(const GlobalResources& resources) : Control(resources) {}

bool RichEdit::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "text") SetText(Utf8ToUtf16(value));
  else if (name == "font") font_ = value;
  else if (name == "normaltextcolor") colorName_ = value;
  else if (name == "textpadding") ParseRect(value, textPadding_);
  else if (name == "multiline") multiline_ = ParseBool(value);
  else if (name == "readonly") readOnly_ = ParseBool(value);
  else if (name == "rich") rich_ = ParseBool(value);
  else if (name == "wantreturnmsg") wantReturn_ = ParseBool(value);
  else if (name == "vscrollbar") {
    // An existing bar is kept when the attribute is given as true again, so its styling is not
    // rebuilt.
    if (ParseBool(value) && !bar_) {
      bar_ = std::make_unique<ScrollBar>(resources_);
      bar_->SetElementName("ScrollBar");
      bar_->SetParent(this);
      bar_->SetAttribute("class", "vscrollbar");
    } else if (!ParseBool(value)) {
      bar_.reset();
    }
  } else return Control::SetAttribute(name, value);
  Invalidate();
  return true;
}

// Returns to the top and drops the old height, which belonged to the old text; the next paint
// measures again.
void RichEdit::SetText(const WString& text) {
  text_ = text;
  offset_ = 0;
  content_ = 0;
  Invalidate();
  NotifyAccessible(AccessibleEvent::kName);
}

// The bar takes width away just when the content overflows, so the result depends on content_
// being up to date. A negative FixedWidth is a length marker, not a size, and counts as 0.
Rect RichEdit::TextArea() const {
  Rect area = Pos().Deflated(textPadding_);
  if (bar_ && content_ > ViewHeight()) area.right -= bar_->FixedWidth() > 0 ? bar_->FixedWidth() : 0;
  return area;
}

int RichEdit::ViewHeight() const { return Pos().Deflated(textPadding_).Height(); }

// Callers may pass targets outside the range. With content 500 and a view of 200 the limit is 300,
// so the End key, which passes 500, lands on 300. A target equal to the current offset causes no
// repaint.
void RichEdit::ScrollTo(int offset) {
  int clamped = std::clamp(offset, 0, std::max(0, content_ - ViewHeight()));
  if (clamped == offset_) return;
  offset_ = clamped;
  Repaint();
}

// Requires bar_ to exist; both callers test it first. The comparison avoids a repaint for every
// mouse move that changes nothing.
void RichEdit::SetBarHot(bool barHot, bool thumbHot) {
  if (bar_->BarHot() == barHot && bar_->ThumbHot() == thumbHot) return;
  bar_->SetHot(barHot, thumbHot);
  Repaint();
}

// Keys are left unhandled when the whole text fits. Once it overflows, a scroll key counts as
// handled even at the end of the range.
bool RichEdit::OnKeyDown(Key key) {
  if (content_ <= ViewHeight()) return false;
  switch (key) {
    case Key::kUp: ScrollTo(offset_ - lineHeight_); return true;
    case Key::kDown: ScrollTo(offset_ + lineHeight_); return true;
    case Key::kPageUp: ScrollTo(offset_ - ViewHeight()); return true;
    case Key::kPageDown: ScrollTo(offset_ + ViewHeight()); return true;
    case Key::kHome: ScrollTo(0); return true;
    case Key::kEnd: ScrollTo(content_); return true;
    default: return false;
  }
}

void RichEdit::PaintText(PaintContext& context) {
  const FontSpec& font = resources_.Font(font_);
  unsigned flags = multiline_ ? 0u : kTextSingleLine;
  Rect full = Pos().Deflated(textPadding_);
  // The height of one sample line is the step for arrow keys and the wheel; the lower bound of 1
  // keeps a step from becoming zero.
  lineHeight_ = std::max(1, context.canvas.MeasureText(u"A", font, kTextSingleLine, 0).height);
  // Measure at the full width first; with a scroll bar the lines wrap in the narrower area.
  content_ = text_.empty() ? 0 : context.canvas.MeasureText(text_, font, flags, std::max(1, full.Width())).height;
  // Wrapping in the narrower area can add lines, so the height is measured again. With a width of
  // 200 and a bar of 14, the second pass wraps at 186. Skipping it would leave the scroll range
  // too short to reach the last lines.
  if (bar_ && content_ > full.Height()) {
    int width = std::max(1, full.Width() - std::max(0, bar_->FixedWidth()));
    content_ = context.canvas.MeasureText(text_, font, flags, width).height;
  }
  offset_ = std::clamp(offset_, 0, std::max(0, content_ - ViewHeight()));  // the text may have shrunk
  Rect area = TextArea();
  Color color = colorName_.empty() ? LookupColor("textdefaultcolor") : LookupColor(colorName_);
  if (!text_.empty() && color != 0) {
    context.canvas.Save();
    // The text rectangle extends beyond the view when scrolled, so without the clip, lines would
    // run over the padding and neighbouring controls.
    context.canvas.ClipRect(area);
    // Scrolling moves the rectangle up: an area top of 10 with an offset of 30 puts the first line
    // at -20.
    Rect textRect{area.left, area.top - offset_, area.right, area.top - offset_ + std::max(content_, area.Height())};
    context.canvas.DrawText(text_, textRect, font, color, flags);
    context.canvas.Restore();
  }
  if (bar_ && content_ > full.Height()) {
    int width = std::max(0, bar_->FixedWidth());
    // The bar covers the full height of the control, padding included, while the text stays inside
    // the padding. The mouse handlers hit-test against this position, so it has to be set before
    // they can find the bar.
    bar_->SetPos({Pos().right - width, Pos().top, Pos().right, Pos().bottom});
    bar_->PaintBar(context, content_, ViewHeight(), offset_);
  }
}

bool RichEdit::OnMouseDown(Point p) {
  if (!bar_ || content_ <= ViewHeight() || !bar_->Pos().Contains(p)) return false;
  Rect thumb = bar_->ThumbRect(content_, ViewHeight(), offset_);
  if (thumb.Contains(p)) {
    // The pointer and offset at the press are kept, and OnMouseMove computes from them rather than
    // from the previous move, so rounding does not add up during a drag.
    dragging_ = true;
    dragStartY_ = p.y;
    dragStartOffset_ = offset_;
  } else {
    // A press on the track pages towards the pointer.
    ScrollTo(offset_ + (p.y < thumb.top ? -ViewHeight() : ViewHeight()));
  }
  return true;
}

void RichEdit::OnMouseMove(Point p) {
  // A drag goes on wherever the pointer is, even off the bar, until OnMouseUp.
  if (dragging_) {
    ScrollTo(bar_->OffsetForDrag(content_, ViewHeight(), dragStartOffset_, p.y - dragStartY_));
    return;
  }
  if (!bar_) return;
  // The bar object keeps its last position when the content shrinks to fit, hence the overflow
  // test before the hit test.
  bool barHot = content_ > ViewHeight() && bar_->Pos().Contains(p);
  SetBarHot(barHot, barHot && bar_->ThumbRect(content_, ViewHeight(), offset_).Contains(p));
}

void RichEdit::OnMouseUp(Point) { dragging_ = false; }

// A positive delta scrolls up. The product is formed before the division, so partial notches
// count: with a line height of 16, a delta of 40 moves 16 pixels and 120 moves 48.
bool RichEdit::OnMouseWheel(Point, int delta) {
  if (content_ <= ViewHeight()) return false;
  // One notch (120) moves three lines.
  ScrollTo(offset_ - delta * 3 * lineHeight_ / 120);
  return true;
}

void RichEdit::OnMouseLeave() {
  // During a drag the highlight stays although the pointer has left.
  if (bar_ && !dragging_) SetBarHot(false, false);
}

}  // namespace ui
