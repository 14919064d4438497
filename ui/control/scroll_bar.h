#pragma once
#include "ui/control/control.h"

namespace ui {

// Vertical scroll bar of a scrolling control: a track and a thumb drawn from pictures, styled by
// the global class "vscrollbar". It holds no scroll state of its own; the owner passes the range.
class ScrollBar : public Control {
 public:
  explicit ScrollBar(const GlobalResources& resources);

  bool SetAttribute(const std::string& name, const std::string& value) override;

  // Thumb rectangle for a view of `view` pixels onto `content` pixels scrolled by `offset`.
  Rect ThumbRect(int content, int view, int offset) const;
  // Scroll offset that moves the thumb top by `dy` pixels from `startOffset`.
  int OffsetForDrag(int content, int view, int startOffset, int dy) const;

  void SetHot(bool barHot, bool thumbHot) { barHot_ = barHot; thumbHot_ = thumbHot; }
  bool BarHot() const { return barHot_; }
  bool ThumbHot() const { return thumbHot_; }
  void PaintBar(PaintContext& context, int content, int view, int offset);

 private:
  ImageAttribute thumbImages_[3];  // normal, hot, pushed
  ImageAttribute trackImages_[3];
  bool fadeAlpha_ = false;
  bool showButton1_ = true;
  bool showButton2_ = true;
  bool barHot_ = false;
  bool thumbHot_ = false;
};

}  // namespace ui
