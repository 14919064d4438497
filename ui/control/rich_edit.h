#pragma once
#include <memory>

#include "ui/control/control.h"
#include "ui/control/scroll_bar.h"

namespace ui {

// Read-only text field: word-wrapped lines under a vertical scroll bar that the wheel and a drag
// of the thumb move.
class RichEdit : public Control {
 public:
  explicit RichEdit(const GlobalResources& resources);

  bool SetAttribute(const std::string& name, const std::string& value) override;
  bool KeepsClientPoints() const override { return true; }

  const WString& Text() const { return text_; }
  void SetText(const WString& text);
  bool IsRich() const { return rich_; }
  void SetRich(bool rich) { rich_ = rich; }
  bool IsReadOnly() const { return readOnly_; }
  bool IsMultiLine() const { return multiline_; }
  int ScrollOffset() const { return offset_; }
  // Content height as of the last paint (0 before it).
  int ContentHeight() const { return content_; }
  ScrollBar* VerticalBar() const { return bar_.get(); }

  bool OnMouseDown(Point p) override;
  void OnMouseMove(Point p) override;
  void OnMouseUp(Point p) override;
  bool OnMouseWheel(Point p, int delta) override;
  void OnMouseLeave() override;
  bool AcceptsFocus() const override { return true; }
  // Up/Down by a line, Page Up/Down by a view, Home/End to either end.
  bool OnKeyDown(Key key) override;

 protected:
  void PaintText(PaintContext& context) override;

 private:
  Rect TextArea() const;
  int ViewHeight() const;
  void ScrollTo(int offset);
  void SetBarHot(bool barHot, bool thumbHot);

  WString text_;
  std::string font_;
  std::string colorName_;
  Rect textPadding_;
  bool multiline_ = false;
  bool readOnly_ = false;
  bool rich_ = false;
  bool wantReturn_ = false;
  std::unique_ptr<ScrollBar> bar_;

  int offset_ = 0;
  int content_ = 0;
  int lineHeight_ = 16;
  bool dragging_ = false;
  int dragStartY_ = 0;
  int dragStartOffset_ = 0;
};

}  // namespace ui
