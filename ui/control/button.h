#pragma once
#include "ui/control/label.h"

namespace ui {

// A label that reacts to hover and press; a press released on it raises the click event.
class Button : public Label {
 public:
  explicit Button(const GlobalResources& resources);
  void Activate() override { FireEvent(EventType::kClick); }
  bool KeepsClientPoints() const override { return true; }
  bool AcceptsFocus() const override { return true; }
  // Enter and Space press a focused button.
  bool OnKeyDown(Key key) override;
};

// A button with a selected state that a click toggles (raising select or unselect, not click).
class CheckBox : public Button {
 public:
  explicit CheckBox(const GlobalResources& resources);

  bool SetAttribute(const std::string& name, const std::string& value) override;
  bool IsSelected() const { return selected_; }
  void SetSelected(bool selected);
  void Activate() override;
  // Space toggles; Enter is left to the window's default button, as in dialogs and web forms.
  bool OnKeyDown(Key key) override;
  const ImageAttribute* StateImage() const override;

 protected:
  void PaintStatusImage(PaintContext& context) override;
  const ImageAttribute* EstimateImage() const override;

 private:
  bool selected_ = false;
  ImageAttribute selectedImages_[4];
};

}  // namespace ui
