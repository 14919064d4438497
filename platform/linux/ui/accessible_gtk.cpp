// ATK for the host window: the GtkWindow draws every control itself, so GTK's own accessible
// knows none of them. A window type of ours gets an accessible type of ours, whose children are
// one ATK object per node of the delegate's AccessibleNodes; each asks the delegate for its node
// whenever a client asks, so what AT-SPI sees is what the window shows now.
#include "platform/linux/ui/accessible_gtk.h"

#include <gtk/gtk-a11y.h>

#include <string>
#include <vector>

// Made by the type macros at the end of the file.
GType qh_control_accessible_get_type();
GType qh_progress_accessible_get_type();

namespace ui {
namespace {

constexpr char kListKey[] = "qh-accessible-controls";

class ControlList;

// One control's ATK object; `list` is null once it is defunct (its page left, its window gone).
struct QhControlAccessible {
  // The parent instance must be the first member: GObject treats a pointer to the object as a
  // pointer to its parent, and AsControl relies on the same layout, also for progress bars.
  AtkObject parent;
  // Not owned. ControlList::Clear resets it before dropping its reference, because a client may
  // hold the object longer than the list lives.
  ControlList* list;
  int index;
  std::string* name;  // what get_name returned last: ATK keeps the pointer
};
struct QhControlAccessibleClass {
  AtkObjectClass parent_class;
};
// A progress bar's: the same with AtkValue.
struct QhProgressAccessible {
  QhControlAccessible parent;
};
struct QhProgressAccessibleClass {
  QhControlAccessibleClass parent_class;
};
struct QhWindowAccessible {
  GtkWindowAccessible parent;
};
struct QhWindowAccessibleClass {
  GtkWindowAccessibleClass parent_class;
};
struct QhWindow {
  GtkWindow parent;
};
struct QhWindowClass {
  GtkWindowClass parent_class;
};

QhControlAccessible* AsControl(gpointer object) { return reinterpret_cast<QhControlAccessible*>(object); }

// The ATK children of one window, made on first demand and remade when the page changes.
class ControlList {
 public:
  ControlList(GtkWidget* window, HostWindowDelegate& delegate) : window_(window), delegate_(&delegate) {}
  // Runs when the window's object data is freed, too late to ask the window for its accessible, so
  // nothing is announced.
  ~ControlList() { Clear(false); }

  GtkWidget* Window() const { return window_; }

  // Asks for the whole node list afresh and picks one entry, so nothing is cached that could go
  // stale. False, with node untouched, after Detach or when the index is outside the current list.
  bool Node(int index, AccessibleNode& node) const {
    if (!delegate_ || index < 0) return false;
    std::vector<AccessibleNode> nodes = delegate_->AccessibleNodes();
    if (static_cast<size_t>(index) >= nodes.size()) return false;
    node = nodes[static_cast<size_t>(index)];
    return true;
  }

  int Count() {
    Sync(false);
    return static_cast<int>(children_.size());
  }

  // ATK's ref_child hands the caller a reference of its own, hence the extra ref; children_ keeps
  // the list's.
  AtkObject* Child(int index) {
    Sync(false);
    if (index < 0 || static_cast<size_t>(index) >= children_.size()) return nullptr;
    return ATK_OBJECT(g_object_ref(children_[static_cast<size_t>(index)]));
  }

  // Must run while the window still lives, since the removals are signalled through its
  // accessible. With the delegate null, Sync never makes children again and the count stays 0.
  void Detach() {
    Clear(true);
    delegate_ = nullptr;
  }

  // Nothing to tell before a client has asked for the children.
  void Notify(AccessibleEvent event, int index) {
    if (!delegate_ || !made_) return;
    // Remakes even when the count is equal, which Sync would take for the same page: three
    // controls replaced by three others need new objects.
    if (event == AccessibleEvent::kStructure) {
      Remake();
      return;
    }
    // This can replace every child, so the child is looked up only afterwards.
    Sync(true);
    AtkObject* child = index >= 0 && static_cast<size_t>(index) < children_.size()
                           ? children_[static_cast<size_t>(index)] : nullptr;
    switch (event) {
      // The loss is told before the gain. With focused_ 2 and index 4, child 2 loses the state and
      // child 4 gains it; with index -1 child 2 only loses it and focused_ becomes -1.
      case AccessibleEvent::kFocus:
        if (focused_ >= 0 && static_cast<size_t>(focused_) < children_.size() && focused_ != index)
          atk_object_notify_state_change(children_[static_cast<size_t>(focused_)], ATK_STATE_FOCUSED, FALSE);
        focused_ = child ? index : -1;
        if (child) atk_object_notify_state_change(child, ATK_STATE_FOCUSED, TRUE);
        break;
      case AccessibleEvent::kState: {
        AccessibleNode node;
        if (!child || !Node(index, node)) break;
        atk_object_notify_state_change(child, ATK_STATE_CHECKED, (node.states & kAccessibleChecked) != 0);
        const gboolean enabled = (node.states & kAccessibleUnavailable) == 0;
        atk_object_notify_state_change(child, ATK_STATE_ENABLED, enabled);
        atk_object_notify_state_change(child, ATK_STATE_SENSITIVE, enabled);
        break;
      }
      case AccessibleEvent::kValue:
        if (child) g_object_notify(G_OBJECT(child), "accessible-value");
        break;
      case AccessibleEvent::kName:
        if (child) g_object_notify(G_OBJECT(child), "accessible-name");
        break;
      case AccessibleEvent::kStructure:
        break;
    }
  }

 private:
  AtkObject* WindowAccessible() const { return gtk_widget_get_accessible(window_); }

  // Children for the nodes the delegate lists now, when there are none or their number changed
  // (a page change whose notice is still on its way).
  void Sync(bool announce) {
    if (!delegate_) return;
    const size_t count = delegate_->AccessibleNodes().size();
    if (made_ && count == children_.size()) return;
    // Read before Clear resets made_. A first build stays silent because no client has seen
    // children yet; going from 5 nodes to 7 under Notify sends 5 removals and then 7 additions.
    const bool remade = made_;
    Clear(remade && announce);
    Make(remade && announce);
  }

  void Make(bool announce) {
    // Set for an empty page too, so that zero nodes count as made and Sync leaves them alone.
    made_ = true;
    std::vector<AccessibleNode> nodes = delegate_ ? delegate_->AccessibleNodes() : std::vector<AccessibleNode>();
    AtkObject* parent = WindowAccessible();
    for (size_t i = 0; i < nodes.size(); ++i) {
      GType type = nodes[i].role == AccessibleRole::kProgressBar ? qh_progress_accessible_get_type()
                                                                 : qh_control_accessible_get_type();
      auto* object = ATK_OBJECT(g_object_new(type, nullptr));
      // The callbacks read these two fields, so they are filled before the object is shown to
      // anyone.
      AsControl(object)->list = this;
      AsControl(object)->index = static_cast<int>(i);
      atk_object_initialize(object, nullptr);
      atk_object_set_parent(object, parent);
      children_.push_back(object);
      if (announce) g_signal_emit_by_name(parent, "children-changed::add", static_cast<guint>(i), object);
    }
  }

  // Goes from the last child to the first, so that each reported index is still right for a client
  // that shrinks its own list along: 2, 1, 0 for three children.
  void Clear(bool announce) {
    AtkObject* parent = announce ? WindowAccessible() : nullptr;
    for (size_t i = children_.size(); i-- > 0;) {
      AtkObject* object = children_[i];
      // Cut off before the signals: a listener that queries the object during them already finds
      // it defunct.
      AsControl(object)->list = nullptr;
      if (announce) {
        g_signal_emit_by_name(parent, "children-changed::remove", static_cast<guint>(i), object);
        atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
      }
      g_object_unref(object);
    }
    children_.clear();
    focused_ = -1;
    made_ = false;
  }

  // A page change: the old children go, the new page's come, and clients are told of both.
  void Remake() {
    Clear(true);
    Make(true);
  }

  GtkWidget* window_;
  HostWindowDelegate* delegate_;
  std::vector<AtkObject*> children_;
  bool made_ = false;
  int focused_ = -1;
};

// The one gate to the callbacks' node data: false for a defunct object or an index no longer
// listed, and then each caller gives its own neutral answer.
bool NodeOf(gpointer object, AccessibleNode& node) {
  QhControlAccessible* self = AsControl(object);
  return self->list && self->list->Node(self->index, node);
}

// --- control objects ------------------------------------------------------------------------------

AtkRole RoleFor(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kPushButton: return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::kCheckBox: return ATK_ROLE_CHECK_BOX;
    case AccessibleRole::kLabel: return ATK_ROLE_LABEL;
    case AccessibleRole::kProgressBar: return ATK_ROLE_PROGRESS_BAR;
    case AccessibleRole::kText: return ATK_ROLE_TEXT;
  }
  return ATK_ROLE_UNKNOWN;
}

// A defunct control answers an empty string, not null. The pointer is good until the next call or
// the object's end.
const gchar* ControlName(AtkObject* object) {
  AccessibleNode node;
  QhControlAccessible* self = AsControl(object);
  *self->name = NodeOf(object, node) ? Utf16ToUtf8(node.name) : std::string();
  return self->name->c_str();
}

AtkRole ControlRole(AtkObject* object) {
  AccessibleNode node;
  return NodeOf(object, node) ? RoleFor(node.role) : ATK_ROLE_UNKNOWN;
}

// Builds a new set, which the caller must unref, from the node's role and flags alone.
AtkStateSet* ControlStates(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  AccessibleNode node;
  if (!NodeOf(object, node)) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  const unsigned s = node.states;
  if (!(s & kAccessibleUnavailable)) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  if (!(s & kAccessibleHidden)) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  if (s & kAccessibleFocusable) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  if (s & kAccessibleFocused) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  if (node.role == AccessibleRole::kCheckBox) atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
  if (s & kAccessibleChecked) atk_state_set_add_state(set, ATK_STATE_CHECKED);
  if (s & kAccessibleReadOnly) atk_state_set_add_state(set, ATK_STATE_READ_ONLY);
  if (s & kAccessibleMultiLine) atk_state_set_add_state(set, ATK_STATE_MULTI_LINE);
  return set;
}

gint ControlIndex(AtkObject* object) { return AsControl(object)->list ? AsControl(object)->index : -1; }

gint NoChildren(AtkObject*) { return 0; }

// The node's bounds count from the window's corner; screen coordinates add the GdkWindow's origin.
// Bounds starting at (20, 10) in a window at (100, 50) give (120, 60) on screen and (20, 10)
// otherwise. Before the window is realized there is no GdkWindow and the origin stays 0.
void ControlExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  *x = *y = *width = *height = 0;
  AccessibleNode node;
  if (!NodeOf(component, node)) return;
  int originX = 0, originY = 0;
  GdkWindow* window = gtk_widget_get_window(AsControl(component)->list->Window());
  if (type == ATK_XY_SCREEN && window) gdk_window_get_origin(window, &originX, &originY);
  *x = originX + node.bounds.left;
  *y = originY + node.bounds.top;
  *width = node.bounds.Width();
  *height = node.bounds.Height();
}

void ComponentInit(AtkComponentIface* iface) { iface->get_extents = ControlExtents; }

// --- progress bars ----------------------------------------------------------------------------------

void ValueAndText(AtkValue* value, gdouble* current, gchar** text) {
  AccessibleNode node;
  *current = NodeOf(value, node) ? node.value : 0;
  if (text) *text = nullptr;
}

AtkRange* ValueRange(AtkValue* value) {
  AccessibleNode node;
  if (!NodeOf(value, node)) return nullptr;
  return atk_range_new(node.minimum, node.maximum, nullptr);
}

// g_value_init demands a GValue that has no type yet, so this may run just once on each value.
void SetDouble(GValue* out, double value) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, value);
}

// The older AtkValue calls, which some clients and bridges still use.
void CurrentValue(AtkValue* value, GValue* out) {
  AccessibleNode node;
  SetDouble(out, NodeOf(value, node) ? node.value : 0);
}
void MinimumValue(AtkValue* value, GValue* out) {
  AccessibleNode node;
  SetDouble(out, NodeOf(value, node) ? node.minimum : 0);
}
void MaximumValue(AtkValue* value, GValue* out) {
  AccessibleNode node;
  SetDouble(out, NodeOf(value, node) ? node.maximum : 0);
}

// No setter is installed: clients can read a progress bar but not move it. The newer calls and the
// older ones answer from the same node.
void ValueInit(AtkValueIface* iface) {
  iface->get_value_and_text = ValueAndText;
  iface->get_range = ValueRange;
  iface->get_current_value = CurrentValue;
  iface->get_minimum_value = MinimumValue;
  iface->get_maximum_value = MaximumValue;
}

// --- the window ---------------------------------------------------------------------------------------

ControlList* ListOf(AtkObject* accessible) {
  // An accessible can outlive its widget; GTK then returns null here and the window shows no
  // children.
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  return widget ? static_cast<ControlList*>(g_object_get_data(G_OBJECT(widget), kListKey)) : nullptr;
}

gint WindowChildCount(AtkObject* accessible) {
  ControlList* list = ListOf(accessible);
  return list ? list->Count() : 0;
}

AtkObject* WindowChild(AtkObject* accessible, gint index) {
  ControlList* list = ListOf(accessible);
  return list ? list->Child(index) : nullptr;
}

}  // namespace
}  // namespace ui

// GObject's type macros want these names at namespace scope.
using namespace ui;

// Defines qh_control_accessible_get_type, which registers the type on its first call, and the
// parent_class pointer that ControlFinalize needs.
G_DEFINE_TYPE_WITH_CODE(QhControlAccessible, qh_control_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, ComponentInit))

static void qh_control_accessible_init(QhControlAccessible* self) {
  self->list = nullptr;
  self->index = -1;
  // GObject hands out zeroed memory and runs no C++ constructor, so the string is held by pointer,
  // made here and deleted in ControlFinalize.
  self->name = new std::string();
}

// Runs at the last unref, which may be a client's long after Clear. The parent's finalize comes
// last because it ends the object itself.
static void ControlFinalize(GObject* object) {
  delete AsControl(object)->name;
  G_OBJECT_CLASS(qh_control_accessible_parent_class)->finalize(object);
}

static void qh_control_accessible_class_init(QhControlAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = ControlName;
  atk->get_role = ControlRole;
  atk->ref_state_set = ControlStates;
  atk->get_index_in_parent = ControlIndex;
  atk->get_n_children = NoChildren;
  G_OBJECT_CLASS(klass)->finalize = ControlFinalize;
}

G_DEFINE_TYPE_WITH_CODE(QhProgressAccessible, qh_progress_accessible, qh_control_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, ValueInit))

static void qh_progress_accessible_init(QhProgressAccessible*) {}
static void qh_progress_accessible_class_init(QhProgressAccessibleClass*) {}

G_DEFINE_TYPE(QhWindowAccessible, qh_window_accessible, GTK_TYPE_WINDOW_ACCESSIBLE)

static void qh_window_accessible_init(QhWindowAccessible*) {}

static void qh_window_accessible_class_init(QhWindowAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = WindowChildCount;
  atk->ref_child = WindowChild;
}

G_DEFINE_TYPE(QhWindow, qh_window, GTK_TYPE_WINDOW)

static void qh_window_init(QhWindow*) {}

static void qh_window_class_init(QhWindowClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), qh_window_accessible_get_type());
}

namespace ui {

// The delegate is kept by pointer, so it must live until DetachAccessibleWindow. No child objects
// are made here; they wait for a client's first question.
GtkWidget* CreateAccessibleWindow(HostWindowDelegate& delegate) {
  GtkWidget* window = GTK_WIDGET(g_object_new(qh_window_get_type(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
  g_object_set_data_full(G_OBJECT(window), kListKey, new ControlList(window, delegate),
                         [](gpointer list) { delete static_cast<ControlList*>(list); });
  return window;
}

// To be called before the delegate goes away and while the window lives. Later questions find an
// empty list; a second call changes nothing.
void DetachAccessibleWindow(GtkWidget* window) {
  if (auto* list = static_cast<ControlList*>(g_object_get_data(G_OBJECT(window), kListKey))) list->Detach();
}

// The index is the position in AccessibleNodes and is ignored for kStructure. Until a client has
// asked for the children, a notice has no effect.
void NotifyAccessibleWindow(GtkWidget* window, AccessibleEvent event, int index) {
  if (auto* list = static_cast<ControlList*>(g_object_get_data(G_OBJECT(window), kListKey)))
    list->Notify(event, index);
}

}  // namespace ui
