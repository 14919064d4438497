#include "ui/window/window_impl_base.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/thread_manager.h"
#include "ui/paint/canvas.h"
#include "ui/window/system_dialogs.h"
#include "ui/window/ui_kit.h"

namespace ui {
namespace {

// How long a closed window keeps existing, hidden, before it is destroyed.
constexpr std::chrono::milliseconds kCloseDelay(300);

CursorKind CursorFor(const Control* c) {
  if (!c) return CursorKind::kArrow;
  if (c->CursorType() == "hand") return CursorKind::kHand;
  if (c->CursorType() == "ibeam") return CursorKind::kIBeam;
  return CursorKind::kArrow;
}

// Windows whose objects the kit owns, in creation order.
std::vector<WindowImplBase*>& LiveWindows() {
  static std::vector<WindowImplBase*> windows;
  return windows;
}

bool IsLive(WindowImplBase* window) {
  auto& live = LiveWindows();
  return std::find(live.begin(), live.end(), window) != live.end();
}

}  // namespace

// Marks a call from the host. Destruction during one (a click that destroys its own window) only
// marks the object; it is deleted when the outermost call returns, so no caller up the stack
// meets freed controls.
class WindowImplBase::HostCall {
 public:
  explicit HostCall(WindowImplBase* self) : self_(self) { ++self_->hostCalls_; }
  ~HostCall() {
    if (--self_->hostCalls_ == 0 && self_->destroyed_) self_->OnFinalMessage();
  }

 private:
  WindowImplBase* self_;
};

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() {
  CancelWeakCallbacks();
  auto& live = LiveWindows();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  host_.reset();  // a window that still exists goes without calling back
}

bool WindowImplBase::Create(WindowImplBase* owner, const WString& title, bool layered) {
  auto content = std::make_unique<Window>(UiKit::Resources(), UiKit::Store());
  if (!content->Load(GetSkinFolder(), GetSkinFile())) {
    ui::ShowMessageBox(owner ? owner->Host() : nullptr,
                       Utf8ToUtf16(Window::LoadFailureText(GetSkinFolder(), GetSkinFile())), u"Duilib");
    return false;
  }
  HostWindowParams params;
  params.owner = owner ? owner->Host() : nullptr;
  params.title = title;
  params.className = GetWindowClassName();
  params.layered = layered;
  params.size = content->WindowSize();
  content_ = std::move(content);
  host_ = HostWindow::Create(params, *this);
  if (!host_) {
    content_.reset();
    return false;
  }
  owner_ = owner;
  ownerAlive_ = owner ? owner->GetWeakFlag() : std::weak_ptr<const bool>();
  content_->SetRepaintListener([this](const Rect& rect) {
    if (host_) host_->Invalidate(rect);
  });
  content_->SetAccessibleListener([this](Control* control, AccessibleEvent event) { NotifyAccessible(control, event); });
  LiveWindows().push_back(this);
  InitWindow();
  return true;
}

void WindowImplBase::CenterWindow() {
  if (host_) host_->Center();
}

void WindowImplBase::ShowWindow(bool show, bool takeFocus) {
  if (!host_) return;
  if (show) host_->Show(takeFocus);
  else host_->Hide();
}

void WindowImplBase::ShowModalFake() {
  if (!host_) return;
  if (WindowImplBase* owner = Owner()) owner->EnableWindow(false);
  host_->Show(true);
  modal_ = true;
}

void WindowImplBase::Close(int result) {
  EndModal();
  if (!host_) return;
  host_->Hide();
  nbase::ThreadManager::PostDelayedTask(nbase::kThreadUi, ToWeakCallback([this] { OnCloseRequest(); }),
                                        kCloseDelay);
}

void WindowImplBase::DestroyWindow() {
  if (!host_) return;
  HostCall call(this);  // deletes the object on the way out unless a host call is under way
  host_->Destroy();
}

void WindowImplBase::EnableWindow(bool enable) {
  if (host_) host_->SetEnabled(enable);
}

void WindowImplBase::SetForegroundWindow() {
  if (host_) host_->Activate();
}

void WindowImplBase::SetIcon(int id) {
  if (host_) host_->SetIconResource(id);
}

bool WindowImplBase::ChooseFolder(const WString& title, WString& folder) {
  return ui::ChooseFolder(host_.get(), title, folder);
}

void WindowImplBase::ShowMessageBox(const WString& text, const WString& caption) {
  ui::ShowMessageBox(host_.get(), text, caption);
}

Control* WindowImplBase::FindControl(const std::string& name) const {
  return content_ ? content_->FindControl(name) : nullptr;
}

Control* WindowImplBase::Root() const { return content_ ? content_->Root() : nullptr; }

void WindowImplBase::SetFocusControl(Control* control) {
  if (content_) content_->SetFocus(control);
}

void WindowImplBase::AddDefaultButton(const std::string& name) {
  if (content_) content_->AddDefaultButton(name);
}

void WindowImplBase::AttachBubbledClick(EventHandler handler) {
  Control* root = Root();
  if (!root) return;
  std::weak_ptr<const bool> alive = GetWeakFlag();
  root->AttachEvent(EventType::kClick, [alive, handler = std::move(handler)](const EventArgs& args) {
    return alive.lock() ? handler(args) : true;
  });
}

WindowImplBase* WindowImplBase::Owner() const { return ownerAlive_.lock() ? owner_ : nullptr; }

void WindowImplBase::EndModal() {
  if (!modal_) return;
  modal_ = false;
  if (WindowImplBase* owner = Owner()) {
    owner->EnableWindow(true);
    owner->SetForegroundWindow();
  }
}

void WindowImplBase::OnPaint(Canvas& canvas, const Rect&) {
  HostCall call(this);
  content_->Paint(canvas);  // the host clips to the dirty rectangle
}

void WindowImplBase::OnMouseMove(Point p) {
  HostCall call(this);
  content_->MouseMove(p);
  AfterPointer();
}

void WindowImplBase::OnMouseLeave() {
  HostCall call(this);
  content_->MouseLeave();
  AfterPointer();
}

void WindowImplBase::OnMouseDown(Point p) {
  HostCall call(this);
  content_->MouseDown(p);
  AfterPointer();
}

void WindowImplBase::OnMouseUp(Point p) {
  HostCall call(this);
  content_->MouseUp(p);  // a click handler may destroy the window: HostCall keeps us until return
  if (!destroyed_) AfterPointer();
}

void WindowImplBase::OnMouseWheel(Point p, int delta) {
  HostCall call(this);
  content_->MouseWheel(p, delta);
}

bool WindowImplBase::IsCaptionPoint(Point p) { return content_->IsCaptionPoint(p); }

void WindowImplBase::OnKeyDown(Key key) {
  HostCall call(this);
  if (key == Key::kEscape) OnCloseRequest();
  else content_->KeyDown(key);
}

void WindowImplBase::OnCloseRequest() {
  HostCall call(this);
  if (!HandleCloseRequest()) DestroyWindow();
}

void WindowImplBase::OnDestroyed() {
  HostCall call(this);
  EndModal();  // a popup that goes away by any road never leaves its owner disabled
  destroyed_ = true;
}

std::vector<AccessibleNode> WindowImplBase::AccessibleNodes() {
  std::vector<AccessibleNode> nodes;
  if (!content_) return nodes;
  if (content_->NeedsArrange()) {
    // A page shown a moment ago has no places until the next paint: arrange it now.
    Bitmap scratch(1, 1);
    content_->Arrange(*CreateCanvas(scratch));
  }
  for (Control* c : AccessibleControls(content_->Root())) nodes.push_back(DescribeControl(*c, content_->Focus()));
  return nodes;
}

void WindowImplBase::NotifyAccessible(Control* control, AccessibleEvent event) {
  if (!host_ || destroyed_) return;
  if (event == AccessibleEvent::kStructure) {
    if (structurePending_) return;
    structurePending_ = true;
    nbase::ThreadManager::PostTask(nbase::kThreadUi, ToWeakCallback([this] {
                                     structurePending_ = false;
                                     if (host_ && !destroyed_) host_->NotifyAccessible(AccessibleEvent::kStructure, -1);
                                   }));
    return;
  }
  int index = -1;
  if (control) {
    const std::vector<Control*> listed = AccessibleControls(content_->Root());
    auto it = std::find(listed.begin(), listed.end(), control);
    if (it == listed.end()) return;  // not something a screen reader lists (a box, an empty label)
    index = static_cast<int>(it - listed.begin());
  }
  host_->NotifyAccessible(event, index);
}

void DestroyAllWindows() {
  // Newest first, so that popups go before their owners; destroying one may take others along.
  while (!LiveWindows().empty()) {
    WindowImplBase* window = LiveWindows().back();
    window->DestroyWindow();
    if (IsLive(window)) delete window;  // its window was already gone
  }
}

// The pointer shape and the tooltip follow the control under the pointer.
void WindowImplBase::AfterPointer() {
  if (!host_ || destroyed_) return;
  Control* hot = content_->HotControl();
  host_->SetCursor(CursorFor(hot));
  WString tip = hot ? hot->ToolTipText() : WString();
  Rect area = hot ? hot->Pos() : Rect();
  if (tip != tipText_ || area != tipArea_) {
    tipText_ = tip;
    tipArea_ = area;
    host_->SetToolTip(tip, area);
  }
}

}  // namespace ui
