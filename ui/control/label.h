#pragma once
#include "ui/control/control.h"
#include "ui/core/text_flags.h"

namespace ui {

// A control showing one text: font, per-state colours, padding and placement flags.
class Label : public Control {
 public:
  explicit Label(const GlobalResources& resources);

  bool SetAttribute(const std::string& name, const std::string& value) override;

  const WString& Text() const { return text_; }
  void SetText(const WString& text);
  const std::string& FontId() const { return font_; }
  // Placement flags from the element's default and "align"; single-line mode comes from
  // "singleline" alone when drawing.
  unsigned TextStyle() const { return textStyle_; }
  unsigned DrawFlags() const;
  // Colour for the current state, per the state fallbacks.
  Color TextColor() const;
  const Rect& TextPadding() const { return textPadding_; }

 protected:
  void SetDefaultTextStyle(unsigned style) { textStyle_ = style; }
  void PaintText(PaintContext& context) override;
  Size EstimateText(int maxWidth, Measurer& measurer) override;

 private:
  void ApplyAlign(const std::string& value);

  WString text_;
  std::string font_;
  std::string colorNames_[4];
  Rect textPadding_;
  unsigned textStyle_;
  bool singleLine_ = true;
};

}  // namespace ui
