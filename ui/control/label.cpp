/*
 * Turns layout attributes into a text, a font, four state colours and a set of placement flags,
 * then measures and paints with them. SetAttribute and ApplyAlign fill textStyle_, and DrawFlags
 * derives from it the flags that both EstimateText and PaintText pass on, so the measured and the
 * drawn text follow the same mode. TextColor resolves the state colour at paint time, which means
 * a state change needs no stored colour to be updated.
 */
#include "ui/control/label.h"

#include <algorithm>

#include "ui/layout/measurer.h"
#include "ui/paint/canvas.h"
#include "ui/paint/paint_context.h"

namespace ui {

namespace {

// The order matches the indexes of colorNames_ and the constants in TextColor: 0 normal, 1 hot, 2
// pushed, 3 disabled. Reordering one without the others swaps colours between states.
const char* const kTextColorNames[4] = {"normaltextcolor", "hottextcolor", "pushedtextcolor",
                                        "disabledtextcolor"};

}  // namespace

Label::Label(const GlobalResources& resources)
    : Control(resources), textStyle_(kTextSingleLine | kTextEndEllipsis) {
  // Both lengths start as "auto", so a label without explicit sizes takes the size of its content;
  // derived classes may replace either afterwards.
  SetFixedWidth(kLengthAuto);
  SetFixedHeight(kLengthAuto);
}

bool Label::SetAttribute(const std::string& name, const std::string& value) {
  for (int i = 0; i < 4; ++i) {
    if (name == kTextColorNames[i]) {
      colorNames_[i] = value;
      return true;
    }
  }
  if (name == "text") SetText(Utf8ToUtf16(value));
  else if (name == "font") font_ = value;
  else if (name == "textpadding") ParseRect(value, textPadding_);
  else if (name == "align") ApplyAlign(value);
  else if (name == "singleline") singleLine_ = ParseBool(value);
  else if (name == "endellipsis") {
    if (ParseBool(value)) textStyle_ |= kTextEndEllipsis;
    else textStyle_ &= ~kTextEndEllipsis;
  } else return Control::SetAttribute(name, value);
  Invalidate();
  return true;
}

// Words are found as substrings and applied on top of the flags already set, in the order left,
// right, top, centre, bottom, whatever their order in the value. From the constructor's flags,
// "center,bottom" adds kTextCenter, then kTextBottom, and keeps kTextSingleLine and
// kTextEndEllipsis. The single-line changes made here show in TextStyle but not in drawing,
// because DrawFlags replaces that bit.
void Label::ApplyAlign(const std::string& value) {
  auto has = [&value](const char* word) { return value.find(word) != std::string::npos; };
  if (has("left")) textStyle_ &= ~(kTextCenter | kTextVCenter | kTextRight | kTextSingleLine);
  if (has("right")) {
    textStyle_ &= ~(kTextCenter | kTextVCenter | kTextSingleLine);
    textStyle_ |= kTextRight;
  }
  if (has("top")) {
    textStyle_ &= ~(kTextVCenter | kTextBottom);
    textStyle_ |= kTextSingleLine;
  }
  // "vcenter" contains "center", so it has to be tested first, with the plain word in the else
  // branch. It centres horizontally as well as vertically.
  if (has("vcenter")) {
    textStyle_ &= ~kTextBottom;
    textStyle_ |= kTextCenter | kTextVCenter | kTextSingleLine;
  } else if (has("center")) {
    textStyle_ &= ~kTextRight;
    textStyle_ |= kTextCenter;
  }
  if (has("bottom")) {
    textStyle_ &= ~kTextVCenter;
    textStyle_ |= kTextBottom | kTextSingleLine;
  }
}

void Label::SetText(const WString& text) {
  // Setting the same text again costs no new layout or paint and sends no name event to screen
  // readers.
  if (text == text_) return;
  text_ = text;
  Invalidate();
  NotifyAccessible(AccessibleEvent::kName);
}

unsigned Label::DrawFlags() const {
  unsigned flags = textStyle_ & ~kTextSingleLine;
  return singleLine_ ? flags | kTextSingleLine : flags;
}

// The fallback runs from pushed to hot to normal to the default colour, while hot and disabled go
// straight to normal. A label with just "hottextcolor" set therefore uses that colour when hot and
// when pushed, and "textdefaultcolor" in the normal state.
Color Label::TextColor() const {
  auto color = [this](int i) { return LookupColor(colorNames_[i]); };
  const int normal = 0, hot = 1, pushed = 2, disabled = 3;
  if (colorNames_[normal].empty()) {
    // Without a normal colour the kit's default text colours apply.
    if (State() == ControlState::kDisabled && colorNames_[disabled].empty())
      return LookupColor("textdefaultdisablecolor");
    if (State() == ControlState::kNormal) return LookupColor("textdefaultcolor");
  }
  switch (State()) {
    case ControlState::kPushed:
      if (!colorNames_[pushed].empty()) return color(pushed);
      if (!colorNames_[hot].empty()) return color(hot);
      break;
    case ControlState::kHot:
      if (!colorNames_[hot].empty()) return color(hot);
      break;
    case ControlState::kDisabled:
      if (!colorNames_[disabled].empty()) return color(disabled);
      break;
    case ControlState::kNormal:
      break;
  }
  // Reached when the state has no colour to use; a hot label with no colour names at all ends here
  // with the default text colour.
  return colorNames_[normal].empty() ? LookupColor("textdefaultcolor") : color(normal);
}

// Padding is taken off before measuring and added back after. With maxWidth 100 and 10 of padding
// on either side, the text is measured within 80 and the result is 20 wider than the text. An
// empty text still takes up its padding.
Size Label::EstimateText(int maxWidth, Measurer& measurer) {
  const Rect& p = textPadding_;
  Size size;
  if (!text_.empty()) {
    // A limit of 0 stands for no given width, so a width used up by padding is raised to 1 to keep
    // it from being passed as 0.
    int limit = maxWidth > 0 ? std::max(1, maxWidth - p.left - p.right) : 0;
    size = measurer.MeasureText(text_, resources_.Font(font_), DrawFlags(), limit);
  }
  return {size.width + p.left + p.right, size.height + p.top + p.bottom};
}

void Label::PaintText(PaintContext& context) {
  if (text_.empty()) return;
  Color color = TextColor();
  if (color == 0) return;
  context.canvas.DrawText(text_, Pos().Deflated(textPadding_), resources_.Font(font_), color, DrawFlags());
}

}  // namespace ui
