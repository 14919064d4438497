// MSAA: the window draws every control itself, so the system's own client object knows none of
// them. Ours lists the delegate's nodes as simple elements; each call asks the delegate anew, so
// a client always reads what the window shows now.
#include "platform/win32/ui/accessible_win.h"

#include <oleacc.h>

#include <string>
#include <vector>

#include "platform/win32/wide_path.h"

namespace ui {
namespace {

LONG RoleFor(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kPushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::kCheckBox: return ROLE_SYSTEM_CHECKBUTTON;
    case AccessibleRole::kLabel: return ROLE_SYSTEM_STATICTEXT;
    case AccessibleRole::kProgressBar: return ROLE_SYSTEM_PROGRESSBAR;
    case AccessibleRole::kText: return ROLE_SYSTEM_TEXT;
  }
  // A value outside the listed roles is reported as a client area.
  return ROLE_SYSTEM_CLIENT;
}

// The delegate's focus flag counts only while the window has the keyboard focus: in an inactive
// window the same node reads as focusable but not focused.
LONG StatesFor(const AccessibleNode& node, bool windowFocused) {
  LONG state = 0;
  if (node.states & kAccessibleFocusable) state |= STATE_SYSTEM_FOCUSABLE;
  if ((node.states & kAccessibleFocused) && windowFocused) state |= STATE_SYSTEM_FOCUSED;
  if (node.states & kAccessibleChecked) state |= STATE_SYSTEM_CHECKED;
  if (node.states & kAccessibleUnavailable) state |= STATE_SYSTEM_UNAVAILABLE;
  if (node.states & kAccessibleHidden) state |= STATE_SYSTEM_INVISIBLE;
  if (node.states & kAccessibleReadOnly) state |= STATE_SYSTEM_READONLY;
  return state;
}

HRESULT ReturnText(const WString& text, BSTR* out) {
  *out = nullptr;
  // S_FALSE with a null string is the IAccessible way to say that there is no text.
  if (text.empty()) return S_FALSE;
  *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The COM object given to clients, whose references can keep it alive after the window is gone. It
// holds plain pointers to the window and the delegate, so a method that uses the delegate first
// checks, itself or through Node, that it is still connected, and otherwise answers
// RPC_E_DISCONNECTED. A new method needs the same check.
class WindowAccessibility::ClientObject final : public IAccessible {
 public:
  ClientObject(HWND hwnd, HostWindowDelegate& delegate) : hwnd_(hwnd), delegate_(&delegate) {}

  // Clears both pointers together, so that a check of delegate_ also covers hwnd_ in the methods
  // below.
  void Disconnect() {
    hwnd_ = nullptr;
    delegate_ = nullptr;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // IAccessible derives from IDispatch and IUnknown, so one pointer serves all three, and asking
    // for IUnknown gives the same identity each time.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      // This reference belongs to the caller, who gives it back with Release.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    // The count comes from the local copy, because refs_ no longer exists once the object has
    // deleted itself.
    return left;
  }

  // IDispatch: clients use the IAccessible calls directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    *parent = nullptr;
    if (!hwnd_) return RPC_E_DISCONNECTED;
    // The parent is the system's object for the window itself. OnGetObject answers OBJID_CLIENT
    // with this object, so asking for that id here would make the client area its own parent.
    return AccessibleObjectFromWindow(hwnd_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                      reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    *count = 0;
    if (!delegate_) return RPC_E_DISCONNECTED;
    *count = static_cast<LONG>(delegate_->AccessibleNodes().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    *out = nullptr;
    AccessibleNode node;
    HRESULT hr = Node(child, node);
    if (FAILED(hr)) return hr;
    // For a valid child id, S_FALSE with a null pointer tells the client to go on using this
    // object with that id. CHILDID_SELF is refused, since the client area is not its own child.
    return hr == S_OK ? S_FALSE : E_INVALIDARG;  // simple elements have no object of their own
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    *name = nullptr;
    AccessibleNode node;
    HRESULT hr = Node(child, node);
    if (FAILED(hr)) return hr;
    // The client area has no node, so the window title names it, cut to the 255 characters that
    // fit beside the terminator.
    if (hr == S_FALSE) {
      wchar_t title[256] = {};
      GetWindowTextW(hwnd_, title, 256);
      return ReturnText(FromW(title), name);
    }
    return ReturnText(node.name, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    *value = nullptr;
    AccessibleNode node;
    HRESULT hr = Node(child, node);
    // S_FALSE, the client area, has no value and becomes "member not found"; real errors pass
    // through unchanged.
    if (hr != S_OK) return FAILED(hr) ? hr : DISP_E_MEMBERNOTFOUND;
    if (node.role == AccessibleRole::kProgressBar) {
      // As the system's progress bars give it: the percentage of the range.
      const int range = node.maximum - node.minimum;
      // The fraction is dropped: value 1 in a range of 0 to 3 gives 33%. An empty or reversed
      // range gives 0 instead of a division by zero.
      const int percent = range > 0 ? (node.value - node.minimum) * 100 / range : 0;
      return ReturnText(Utf8ToUtf16(std::to_string(percent) + "%"), value);
    }
    if (node.role == AccessibleRole::kText) return ReturnText(node.name, value);
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* out) override {
    *out = nullptr;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    // Set to VT_EMPTY first, so that the error return below leaves the client a valid variant.
    VariantInit(role);
    AccessibleNode node;
    HRESULT hr = Node(child, node);
    if (FAILED(hr)) return hr;
    role->vt = VT_I4;
    role->lVal = hr == S_FALSE ? ROLE_SYSTEM_CLIENT : RoleFor(node.role);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    VariantInit(state);
    AccessibleNode node;
    HRESULT hr = Node(child, node);
    if (FAILED(hr)) return hr;
    const bool focused = GetFocus() == hwnd_;
    state->vt = VT_I4;
    // The client area reads as focused only when the window has the focus and no node claims it,
    // so that it does not compete with a focused control.
    state->lVal = hr == S_FALSE ? STATE_SYSTEM_FOCUSABLE | (focused && FocusedIndex() < 0 ? STATE_SYSTEM_FOCUSED : 0)
                                : StatesFor(node, focused);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override {
    *out = nullptr;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    *file = nullptr;
    *topic = 0;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override {
    *out = nullptr;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    VariantInit(focus);
    if (!delegate_) return RPC_E_DISCONNECTED;
    if (GetFocus() != hwnd_) return S_FALSE;  // VT_EMPTY: not ours
    focus->vt = VT_I4;
    focus->lVal = FocusedIndex() + 1;  // CHILDID_SELF (0) when no control has it
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    VariantInit(selection);
    // No selection is offered: S_FALSE with an empty variant while connected.
    return delegate_ ? S_FALSE : RPC_E_DISCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT, BSTR* out) override {
    *out = nullptr;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  // Turns a node's bounds into screen coordinates by adding the window's top left corner: with the
  // window at (100, 50), a node at (20, 30) is reported at (120, 80). accHitTest subtracts the
  // same corner, so the two must change together.
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    *left = *top = *width = *height = 0;
    AccessibleNode node;
    HRESULT hr = Node(child, node);
    if (FAILED(hr)) return hr;
    RECT window = {};
    GetWindowRect(hwnd_, &window);
    if (hr == S_FALSE) {
      // The client area is given the size of the whole window rectangle, starting at its corner.
      node.bounds = {0, 0, window.right - window.left, window.bottom - window.top};
    }
    *left = window.left + node.bounds.left;
    *top = window.top + node.bounds.top;
    *width = node.bounds.Width();
    *height = node.bounds.Height();
    return S_OK;
  }
  // Moves through the nodes in the delegate's order. With 3 nodes, the next after id 2 is 3, while
  // the next after 3 would be 4 and ends as S_FALSE, with end left empty.
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    VariantInit(end);
    if (!delegate_) return RPC_E_DISCONNECTED;
    if (start.vt != VT_I4) return E_INVALIDARG;
    const LONG count = static_cast<LONG>(delegate_->AccessibleNodes().size());
    // 0 lies outside the valid ids, so a direction that is not handled falls through to S_FALSE,
    // as does asking for the first or last child when there are no nodes.
    LONG target = 0;
    if (start.lVal == CHILDID_SELF) {
      if (direction == NAVDIR_FIRSTCHILD) target = 1;
      else if (direction == NAVDIR_LASTCHILD) target = count;
    } else if (direction == NAVDIR_NEXT) {
      target = start.lVal + 1;
    } else if (direction == NAVDIR_PREVIOUS) {
      target = start.lVal - 1;
    }
    if (target < 1 || target > count) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = target;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    VariantInit(child);
    if (!delegate_) return RPC_E_DISCONNECTED;
    RECT window = {};
    GetWindowRect(hwnd_, &window);
    POINT p = {x, y};
    if (!PtInRect(&window, p)) return S_FALSE;
    const Point inside{x - window.left, y - window.top};
    const std::vector<AccessibleNode> nodes = delegate_->AccessibleNodes();
    child->vt = VT_I4;
    // Stays the answer for a point inside the window that no visible node covers.
    child->lVal = CHILDID_SELF;
    // Later controls paint over earlier ones.
    for (size_t i = nodes.size(); i-- > 0;) {
      // Hidden nodes are passed over, so that a visible one at the same place can be hit.
      if (!(nodes[i].states & kAccessibleHidden) && nodes[i].bounds.Contains(inside)) {
        child->lVal = static_cast<LONG>(i + 1);
        break;
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  // S_OK with the node of a child id, S_FALSE for the client area itself, an error otherwise.
  HRESULT Node(const VARIANT& child, AccessibleNode& node) const {
    // Checked before the id, so that a disconnected object gives the same error whatever id is
    // asked for.
    if (!delegate_) return RPC_E_DISCONNECTED;
    if (child.vt != VT_I4) return E_INVALIDARG;
    if (child.lVal == CHILDID_SELF) return S_FALSE;
    const std::vector<AccessibleNode> nodes = delegate_->AccessibleNodes();
    // Ids come from the client, and the number of nodes may have changed since it last asked, so
    // the id is checked against the list just fetched. With 2 nodes, ids 1 and 2 are valid and
    // become indexes 0 and 1.
    if (child.lVal < 1 || static_cast<size_t>(child.lVal) > nodes.size()) return E_INVALIDARG;
    node = nodes[static_cast<size_t>(child.lVal - 1)];
    return S_OK;
  }

  // Gives the first node flagged as focused, or -1, which get_accFocus turns into CHILDID_SELF by
  // adding 1. It does not check delegate_ itself: callers must have done so.
  int FocusedIndex() const {
    const std::vector<AccessibleNode> nodes = delegate_->AccessibleNodes();
    for (size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].states & kAccessibleFocused) return static_cast<int>(i);
    return -1;
  }

  // Starts at 1 for the reference that WindowAccessibility holds until its destructor.
  LONG refs_ = 1;
  HWND hwnd_;
  HostWindowDelegate* delegate_;
};

WindowAccessibility::WindowAccessibility(HWND hwnd, HostWindowDelegate& delegate)
    : hwnd_(hwnd), object_(new ClientObject(hwnd, delegate)) {}

WindowAccessibility::~WindowAccessibility() {
  // Must come before Release, which deletes the object if no client holds it; if one does, the
  // object lives on without window or delegate.
  object_->Disconnect();
  object_->Release();
}

LRESULT WindowAccessibility::OnGetObject(WPARAM wParam, LPARAM lParam) {
  // Only the low 32 bits are compared: OBJID_CLIENT is a negative number and may arrive in a
  // 64-bit lParam with or without its sign extended.
  if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT)) return 0;
  // The references clients need are taken by this call; the one held in object_ stays with this
  // class.
  return LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object_));
}

void WindowAccessibility::Notify(AccessibleEvent event, int index) {
  DWORD winEvent = EVENT_OBJECT_REORDER;
  switch (event) {
    case AccessibleEvent::kFocus: winEvent = EVENT_OBJECT_FOCUS; break;
    case AccessibleEvent::kState: winEvent = EVENT_OBJECT_STATECHANGE; break;
    case AccessibleEvent::kValue: winEvent = EVENT_OBJECT_VALUECHANGE; break;
    case AccessibleEvent::kName: winEvent = EVENT_OBJECT_NAMECHANGE; break;
    case AccessibleEvent::kStructure: winEvent = EVENT_OBJECT_REORDER; break;
  }
  // Node 0 is announced as id 1. A client may react by asking for the node at once, so the
  // delegate should already show the change when Notify is called.
  NotifyWinEvent(winEvent, hwnd_, OBJID_CLIENT, index >= 0 ? index + 1 : CHILDID_SELF);
}

}  // namespace ui
