/*
 * Adds activation by keyboard to a label, and a selected state with its own pictures to a button.
 * Key presses end in Activate, which raises the click event for a button and flips the selection
 * for a check box. The selection then decides which picture set is painted and reported.
 */
#include "ui/control/button.h"

#include "ui/paint/canvas.h"

namespace ui {

namespace {

// In the order of the ControlState values, since selectedImages_ is indexed by State().
const char* const kSelectedImageNames[4] = {"selectednormalimage", "selectedhotimage",
                                            "selectedpushedimage", "selecteddisabledimage"};

}  // namespace

Button::Button(const GlobalResources& resources) : Label(resources) {
  SetDefaultTextStyle(kTextCenter | kTextVCenter | kTextSingleLine | kTextEndEllipsis);
}

bool Button::OnKeyDown(Key key) {
  if (key != Key::kReturn && key != Key::kSpace) return false;
  Activate();  // may change the tree: nothing of this control is used afterwards
  return true;
}

CheckBox::CheckBox(const GlobalResources& resources) : Button(resources) {}

bool CheckBox::OnKeyDown(Key key) {
  if (key != Key::kSpace) return false;
  Activate();
  return true;
}

bool CheckBox::SetAttribute(const std::string& name, const std::string& value) {
  for (int i = 0; i < 4; ++i) {
    if (name == kSelectedImageNames[i]) {
      selectedImages_[i] = ParseImageString(value);
      Invalidate();
      return true;
    }
  }
  if (name == "selected") {
    SetSelected(ParseBool(value));
    return true;
  }
  return Button::SetAttribute(name, value);
}

void CheckBox::SetSelected(bool selected) {
  // Returning early keeps a repeated call from causing a new layout and a needless screen reader
  // notice.
  if (selected == selected_) return;
  selected_ = selected;
  Invalidate();
  NotifyAccessible(AccessibleEvent::kState);
}

void CheckBox::Activate() {
  // The state is switched before the event, so handlers read the new value from IsSelected().
  // SetSelected raises no event itself; setting the selection from a file or from code does not
  // run the handlers.
  SetSelected(!selected_);
  FireEvent(selected_ ? EventType::kSelect : EventType::kUnselect);
}

void CheckBox::PaintStatusImage(PaintContext& context) {
  if (!selected_) {
    Button::PaintStatusImage(context);
    return;
  }
  // Selected: the selected picture of the state, else the selected normal one, in place of the
  // state pictures. A box without selected pictures keeps its state pictures.
  const ImageAttribute& forState = selectedImages_[static_cast<int>(State())];
  const ImageAttribute& normal = selectedImages_[0];
  if (!forState.file.empty()) DrawImage(context, forState, Pos());
  else if (!normal.file.empty()) DrawImage(context, normal, Pos());
  else Button::PaintStatusImage(context);
}

const ImageAttribute* CheckBox::StateImage() const {
  if (!selected_) return Button::StateImage();
  const ImageAttribute& forState = selectedImages_[static_cast<int>(State())];
  if (!forState.file.empty()) return &forState;
  return selectedImages_[0].file.empty() ? Button::StateImage() : &selectedImages_[0];
}

const ImageAttribute* CheckBox::EstimateImage() const {
  // The selection is not consulted, so toggling does not change an "auto" size. Selected pictures
  // count only when there is no background or state picture.
  if (const ImageAttribute* image = Button::EstimateImage()) return image;
  for (const ImageAttribute& image : selectedImages_)
    if (!image.file.empty()) return &image;
  return nullptr;
}

}  // namespace ui
