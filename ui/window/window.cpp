/*
 * Builds a control tree from a layout file, arranges and paints it inside a shadow frame, and
 * turns pointer and key input into control states, focus and activation. A load comes first;
 * layout changes only set needsArrange_ and ask for a repaint, and the next Paint arranges before
 * it draws. hot_, captured_ and focus_ are plain pointers into the tree that frame_ owns, so they
 * must not outlive the controls they point to.
 */
#include "ui/window/window.h"

#include <functional>

#include "ui/core/image_attribute.h"
#include "ui/core/xml_element.h"
#include "ui/layout/arrange.h"
#include "ui/paint/canvas.h"
#include "ui/resource/resource_path.h"
#include "ui/resource/resource_store.h"
#include "ui/window/focus_order.h"
#include "ui/window/focus_ring.h"

namespace ui {

namespace {

// The shadow frame's picture (nine-grid, unscaled 30-pixel corners).
constexpr char kShadowImage[] = "file='../public/bk/bk_shadow.png' corner='30,30,30,30'";

// The skin's palette colour the focus ring is drawn in.
constexpr char kFocusRingColor[] = "blue";

void Collect(Control* c, std::vector<Control*>& out) {
  out.push_back(c);
  if (Box* box = c->AsBox())
    for (const auto& child : box->Children()) Collect(child.get(), out);
}

// Children are tried from last to first, so of overlapping siblings the later one wins. A child is
// reached only where its box also contains the point. With mouseOnly, a control that ignores the
// mouse is passed over in favour of what lies behind it, but its children still count.
Control* HitTestIn(Control* c, Point p, bool mouseOnly) {
  if (!c->IsVisible() || !c->Pos().Contains(p)) return nullptr;
  if (Box* box = c->AsBox()) {
    const auto& children = box->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (Control* hit = HitTestIn(it->get(), p, mouseOnly)) return hit;
  }
  if (mouseOnly && !c->IsMouseEnabled()) return nullptr;
  return c;
}

}  // namespace

Window::Window(const GlobalResources& resources, ResourceStore& store)
    : resources_(resources), store_(store) {}

Window::~Window() = default;

std::string Window::LoadFailureText(const std::string& skinFolder, const std::string& file) {
  return "Failed to load xml file " + WithTrailingBackslash(skinFolder) + file;
}

bool Window::Load(const std::string& skinFolder, const std::string& file) {
  std::string bytes;
  return store_.ReadXmlFile(store_.SkinFilePath(skinFolder, file), bytes) && LoadFromBytes(skinFolder, bytes);
}

bool Window::LoadFromBytes(const std::string& skinFolder, const std::string& bytes) {
  XmlElement document;
  WindowLayout layout;
  int unknown = 0;
  // Parsing and building go into locals, so a failed load leaves the window's present content
  // untouched.
  if (!ParseXml(bytes, document) || !BuildWindowLayout(document, resources_, layout, &unknown)) return false;

  skinFolder_ = skinFolder;
  unknownAttributes_ = unknown;
  contentSize_ = layout.size;
  caption_ = layout.caption;
  pictures_ = std::make_unique<PictureCache>(store_, skinFolder);
  // What the first frame paints decodes while the host window is made.
  std::vector<std::string> firstPictures{ParseImageString(kShadowImage).file};
  for (std::string& file : InitiallyVisiblePictures(document)) firstPictures.push_back(std::move(file));
  pictures_->Prefetch(firstPictures);
  // These point into the old tree, which is destroyed when frame_ is replaced below.
  hot_ = captured_ = focus_ = nullptr;

  // The shadow frame: a plain box holding the root, which gets rounded corners.
  frame_ = std::make_unique<Box>(resources_, Box::Kind::kPlain);
  frame_->SetElementName("Box");
  frame_->SetPadding({kShadowFrame, kShadowFrame, kShadowFrame, kShadowFrame});
  frame_->SetAttribute("bkimage", kShadowImage);
  layout.root->SetAttribute("borderround", "3,3");
  // The frame takes ownership; root_ is only a pointer to the layout's own top control, so the
  // frame itself is left out of Controls and the focus order.
  root_ = frame_->Add(std::move(layout.root));
  frame_->SetObserver(this);
  needsArrange_ = true;
  return true;
}

Size Window::WindowSize() const {
  return {contentSize_.width + 2 * kShadowFrame, contentSize_.height + 2 * kShadowFrame};
}

Control* Window::FindControl(const std::string& name) const {
  Control* found = nullptr;
  // Has no early exit, so when several controls share a name the last in document order is
  // returned.
  for (Control* c : Controls())
    if (c->Name() == name) found = c;
  return found;
}

std::vector<Control*> Window::Controls() const {
  std::vector<Control*> out;
  if (root_) Collect(root_, out);
  return out;
}

void Window::Arrange(Canvas& canvas) {
  if (!frame_) return;
  CanvasMeasurer measurer(canvas, *pictures_);
  Arrange(measurer);
}

void Window::Arrange(Measurer& measurer) {
  if (!frame_) return;
  Size size = WindowSize();
  ArrangeControl(*frame_, {0, 0, size.width, size.height}, measurer);
  needsArrange_ = false;
}

void Window::Paint(Canvas& canvas) {
  if (!frame_) return;
  if (needsArrange_) Arrange(canvas);
  PaintContext context{canvas, *pictures_};
  // The frame is painted after any pending arrange, and the ring after the frame: it needs final
  // positions and has to lie on top of the controls.
  frame_->Paint(context);
  if (FocusRingShown())
    PaintFocusRing(canvas, FocusShapeOf(*focus_, *pictures_), ContentRect(), resources_.GetColor(kFocusRingColor));
}

Rect Window::ContentRect() const { return frame_ ? frame_->Pos().Deflated(frame_->Padding()) : Rect(); }

Control* Window::HitTest(Point p, bool mouseOnly) const {
  return frame_ ? HitTestIn(frame_.get(), p, mouseOnly) : nullptr;
}

bool Window::IsCaptionPoint(Point p) const {
  if (!frame_) return false;
  Rect content = ContentRect();
  // Left, top and right are insets from the content's edges, but bottom is measured down from its
  // top. With content starting at (30,30) and ending at x 630, a caption of 0,0,60,40 covers x 30
  // to 569 and y 30 to 69.
  if (p.x < content.left + caption_.left || p.x >= content.right - caption_.right ||
      p.y < content.top + caption_.top || p.y >= content.top + caption_.bottom)
    return false;
  // Asks for mouse-disabled controls too, since one of these can also keep its points from
  // dragging the window.
  Control* c = HitTest(p, false);
  return !(c && c->KeepsClientPoints());
}

void Window::MouseMove(Point p) {
  // While a button is held, the pressed control gets every move, even outside its bounds, and no
  // other control turns hot.
  if (captured_) {
    captured_->OnMouseMove(p);
    return;
  }
  Control* target = HitTest(p, true);
  if (target != hot_) {
    if (hot_) {
      hot_->SetState(ControlState::kNormal);
      hot_->OnMouseLeave();
    }
    hot_ = target;
    if (hot_) hot_->SetState(ControlState::kHot);
  }
  if (hot_) hot_->OnMouseMove(p);
}

void Window::MouseDown(Point p) {
  Control* target = HitTest(p, true);
  // Comes before the target is checked, so a press on empty space or on a disabled control hides
  // the ring as well.
  ShowFocusRing(false);
  if (!target || !target->IsEnabled()) return;
  if (target->AcceptsFocus()) SetFocus(target);
  captured_ = target;
  target->SetState(ControlState::kPushed);
  target->OnMouseDown(p);
}

void Window::MouseUp(Point p) {
  if (!captured_) return;
  Control* pressed = captured_;
  // Cleared before the control is told, so that the MouseMove at the end looks for a new hot
  // control again.
  captured_ = nullptr;
  pressed->OnMouseUp(p);
  if (HitTest(p, true) == pressed) {
    pressed->SetState(ControlState::kHot);
    hot_ = pressed;
    pressed->Activate();  // may change the tree: nothing of `pressed` is used afterwards
    return;
  }
  pressed->SetState(ControlState::kNormal);
  // Forgotten here because its state is already reset; MouseMove then picks whatever lies under
  // the pointer now.
  if (hot_ == pressed) hot_ = nullptr;
  MouseMove(p);
}

void Window::MouseLeave() {
  // A held press goes on outside the window; MouseUp settles the states later.
  if (captured_) return;
  if (hot_) {
    hot_->SetState(ControlState::kNormal);
    hot_->OnMouseLeave();
  }
  hot_ = nullptr;
}

void Window::MouseWheel(Point p, int delta) {
  // Offers the wheel to the innermost control first and then to each box around it, until one
  // takes it.
  for (Control* c = HitTest(p, true); c; c = c->Parent())
    if (c->OnMouseWheel(p, delta)) return;
}

void Window::SetFocus(Control* control) {
  Control* focus = control && control->AcceptsFocus() ? control : nullptr;
  if (focus == focus_) return;
  // Asked for on both sides of the change: first the old ring's area, then the new one's. Each
  // call does nothing when focus_ is null at that moment.
  RepaintFocusRing();
  focus_ = focus;
  RepaintFocusRing();
  if (accessible_) accessible_(focus_, AccessibleEvent::kFocus);
}

Control* Window::DefaultButton() const {
  // The order of names is the priority. Hidden or disabled matches are skipped, so pages can share
  // a button name.
  for (const std::string& name : defaultButtons_)
    for (Control* c : Controls())
      if (c->Name() == name && IsShown(c) && c->IsEnabled()) return c;
  return nullptr;
}

// Tab and back-tab move the focus and are not offered to the focused control. Other keys go to
// that control first, and only an unhandled Return reaches the default button. Once Activate has
// run, only the local pointer is compared with null, so the handler may close the window.
bool Window::KeyDown(Key key) {
  if (key == Key::kOther) return false;
  ShowFocusRing(true);
  if (key == Key::kTab || key == Key::kBackTab) {
    Control* next = NextInFocus(FocusOrder(root_), focus_, key == Key::kBackTab);
    SetFocus(next);
    return next != nullptr;
  }
  if (focus_ && focus_->IsEnabled() && focus_->OnKeyDown(key)) return true;
  if (key != Key::kReturn) return false;
  Control* button = DefaultButton();
  if (button) button->Activate();
  return button != nullptr;
}

void Window::ShowFocusRing(bool show) {
  if (show == focusRing_) return;
  focusRing_ = show;
  RepaintFocusRing();
}

void Window::RepaintFocusRing() {
  // Skipped while an arrange is pending: positions are out of date then, and a layout change has
  // already asked for the whole window.
  if (focus_ && repaint_ && !needsArrange_) repaint_(FocusRingBounds(FocusShapeOf(*focus_, *pictures_)));
}

void Window::OnLayoutChanged() {
  // The focus goes with its page: Enter then means the new page's default button.
  if (focus_ && (!IsShown(focus_) || !focus_->IsEnabled())) {
    focus_ = nullptr;
    if (accessible_) accessible_(nullptr, AccessibleEvent::kFocus);
  }
  // Set before the repaint request, so that the paint that follows arranges first; until then
  // OnPaintNeeded drops smaller requests.
  needsArrange_ = true;
  if (repaint_) {
    Size size = WindowSize();
    repaint_({0, 0, size.width, size.height});
  }
}

void Window::OnPaintNeeded(const Rect& rect) {
  if (repaint_ && !needsArrange_) repaint_(rect);
}

void Window::OnAccessibleChange(Control* control, AccessibleEvent event) {
  if (accessible_) accessible_(control, event);
}

Size CanvasMeasurer::MeasureText(const WString& text, const FontSpec& font, unsigned flags, int maxWidth) {
  return canvas_.MeasureText(text, font, flags, maxWidth);
}

bool CanvasMeasurer::PictureSize(const std::string& file, Size& size) {
  const Bitmap* bitmap = pictures_.Picture(file);
  // `size` is left unchanged when there is no picture.
  if (!bitmap) return false;
  size = {bitmap->width, bitmap->height};
  return true;
}

}  // namespace ui
