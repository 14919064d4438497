// The host window on Linux: an undecorated GTK window that shows a bitmap the delegate paints
// through the cairo canvas. With a compositing manager the window has an RGBA visual and the
// translucent shadow blends with the desktop; without one, per-pixel alpha would show black, so the
// window is shaped to its content instead (output and input) and the shadow is left out.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/own_environment.h"
#include "platform/linux/ui/accessible_gtk.h"
#include "platform/linux/ui/cairo_canvas.h"
#include "platform/linux/ui/desktop_style_gtk.h"
#include "sys/resource.h"
#include "ui/paint/canvas.h"
#include "ui/window/host_window.h"
#include "ui/window/window.h"

namespace ui {
namespace {

// Radius of the content's rounded corners, cut out of the shape when there is no compositor.
constexpr int kCornerRadius = 3;

Rect Union(const Rect& a, const Rect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

Point EventPoint(double x, double y) { return {static_cast<int>(x), static_cast<int>(y)}; }

Key KeyOf(guint keyval, guint state) {
  switch (keyval) {
    case GDK_KEY_Escape: return Key::kEscape;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return Key::kReturn;
    case GDK_KEY_space: case GDK_KEY_KP_Space: return Key::kSpace;
    case GDK_KEY_Tab: case GDK_KEY_KP_Tab: return (state & GDK_SHIFT_MASK) ? Key::kBackTab : Key::kTab;
    case GDK_KEY_ISO_Left_Tab: return Key::kBackTab;  // what Shift+Tab gives
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return Key::kUp;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return Key::kDown;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return Key::kPageUp;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return Key::kPageDown;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return Key::kHome;
    case GDK_KEY_End: case GDK_KEY_KP_End: return Key::kEnd;
    default: return Key::kOther;
  }
}

// The content area less its rounded corners: what a shaped window keeps.
cairo_region_t* ContentRegion(Size size) {
  Rect content{kShadowFrame, kShadowFrame, size.width - kShadowFrame, size.height - kShadowFrame};
  cairo_region_t* region = cairo_region_create();
  for (int row = content.top; row < content.bottom; ++row) {
    int fromEdge = std::min(row - content.top, content.bottom - 1 - row);
    int inset = 0;
    if (fromEdge < kCornerRadius) {
      // Columns outside a circle of the corner radius centred inside the corner.
      double dy = kCornerRadius - fromEdge - 0.5;
      double dx = kCornerRadius - std::sqrt(std::max(0.0, kCornerRadius * kCornerRadius - dy * dy));
      inset = static_cast<int>(dx + 0.5);
    }
    cairo_rectangle_int_t line{content.left + inset, row, content.Width() - 2 * inset, 1};
    cairo_region_union_rectangle(region, &line);
  }
  return region;
}

GdkMonitor* MonitorFor(GdkDisplay* display, GtkWidget* near) {
  GdkMonitor* monitor = nullptr;
  if (near && gtk_widget_get_window(near))
    monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(near));
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  return monitor;
}

class GtkHostWindow : public HostWindow {
 public:
  GtkHostWindow(const HostWindowParams& params, HostWindowDelegate& delegate)
      : delegate_(delegate), size_(params.size) {
    window_ = CreateAccessibleWindow(delegate);
    g_object_ref(window_);  // ours until the destructor, also after the window is destroyed
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, Utf16ToUtf8(params.title).c_str());
    gtk_window_set_decorated(w, FALSE);
    gtk_window_set_resizable(w, FALSE);
    gtk_widget_set_app_paintable(window_, TRUE);
    gtk_widget_set_size_request(window_, size_.width, size_.height);
    gtk_window_set_default_size(w, size_.width, size_.height);
    if (params.owner) {
      owner_ = static_cast<GtkWidget*>(params.owner->NativeHandle());
      gtk_window_set_transient_for(w, GTK_WINDOW(owner_));
      gtk_window_set_destroy_with_parent(w, TRUE);
      gtk_window_set_skip_taskbar_hint(w, TRUE);
      gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DIALOG);
    }

    GdkScreen* screen = gtk_widget_get_screen(window_);
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    translucent_ = params.layered && rgba && gdk_screen_is_composited(screen);
    if (translucent_) {
      gtk_widget_set_visual(window_, rgba);
    } else {
      cairo_region_t* region = ContentRegion(size_);
      gtk_widget_shape_combine_region(window_, region);
      gtk_widget_input_shape_combine_region(window_, region);
      cairo_region_destroy(region);
    }

    gtk_widget_add_events(window_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK |
                                       GDK_KEY_PRESS_MASK | GDK_STRUCTURE_MASK);
    gtk_widget_set_has_tooltip(window_, TRUE);
    Connect("draw", G_CALLBACK(&GtkHostWindow::OnDraw));
    Connect("motion-notify-event", G_CALLBACK(&GtkHostWindow::OnMotion));
    Connect("leave-notify-event", G_CALLBACK(&GtkHostWindow::OnLeave));
    Connect("button-press-event", G_CALLBACK(&GtkHostWindow::OnButtonPress));
    Connect("button-release-event", G_CALLBACK(&GtkHostWindow::OnButtonRelease));
    Connect("scroll-event", G_CALLBACK(&GtkHostWindow::OnScroll));
    Connect("key-press-event", G_CALLBACK(&GtkHostWindow::OnKeyPress));
    Connect("delete-event", G_CALLBACK(&GtkHostWindow::OnDelete));
    Connect("map-event", G_CALLBACK(&GtkHostWindow::OnMap));
    Connect("query-tooltip", G_CALLBACK(&GtkHostWindow::OnQueryTooltip));
    Connect("destroy", G_CALLBACK(&GtkHostWindow::OnDestroy));
  }

  ~GtkHostWindow() override {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (iconSource_) g_source_remove(iconSource_);
    DetachAccessibleWindow(window_);
    if (!destroyed_) gtk_widget_destroy(window_);
    canvas_.reset();
    if (frame_) cairo_surface_destroy(frame_);
    for (GdkCursor*& cursor : cursors_)
      if (cursor) g_object_unref(cursor);
    g_object_unref(window_);
  }

  void Center() override {
    if (destroyed_) return;
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* monitor = MonitorFor(display, owner_);
    GdkRectangle area{0, 0, size_.width, size_.height};
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    int x = area.x + (area.width - size_.width) / 2;
    int y = area.y + (area.height - size_.height) / 2;
    if (owner_) {
      int ox = 0, oy = 0, ow = 0, oh = 0;
      gtk_window_get_position(GTK_WINDOW(owner_), &ox, &oy);
      gtk_window_get_size(GTK_WINDOW(owner_), &ow, &oh);
      x = ox + (ow - size_.width) / 2;
      y = oy + (oh - size_.height) / 2;
      // Back inside the work area where it would stick out.
      x = std::max(area.x, std::min(x, area.x + area.width - size_.width));
      y = std::max(area.y, std::min(y, area.y + area.height - size_.height));
    }
    gtk_window_move(GTK_WINDOW(window_), x, y);
  }

  void Show(bool activate) override {
    if (destroyed_) return;
    gtk_window_set_focus_on_map(GTK_WINDOW(window_), activate);
    activateOnMap_ = activate && !gtk_widget_get_mapped(window_);
    gtk_widget_show(window_);
    if (activate) Activate();
  }

  void Hide() override {
    if (!destroyed_) gtk_widget_hide(window_);
  }

  void Destroy() override {
    if (!destroyed_) gtk_widget_destroy(window_);  // OnDestroy runs inside; nothing after it
  }

  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsEnabled() const override { return enabled_; }

  void Activate() override {
    // GTK would show a hidden window here, before it is centred: it would first appear where the
    // window manager puts new windows. Windows leaves a hidden window hidden, and so does this.
    if (destroyed_ || !gtk_widget_get_visible(window_)) return;
    gtk_window_present_with_time(GTK_WINDOW(window_), gtk_get_current_event_time());
  }

  void Invalidate(const Rect& rect) override {
    Rect r = rect.Intersect({0, 0, size_.width, size_.height});
    if (destroyed_ || r.IsEmpty()) return;
    dirty_ = Union(dirty_, r);
    gtk_widget_queue_draw_area(window_, r.left, r.top, r.Width(), r.Height());
  }

  void SetCursor(CursorKind cursor) override {
    if (destroyed_ || cursor == cursor_) return;
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    if (!gdkWindow) return;
    cursor_ = cursor;
    gdk_window_set_cursor(gdkWindow, CursorFor(cursor));
  }

  void SetToolTip(const WString& text, const Rect& area) override {
    if (destroyed_) return;
    tipText_ = Utf16ToUtf8(text);
    tipArea_ = area;
    gtk_widget_trigger_tooltip_query(window_);
  }

  void SetIconResource(int id) override {
    if (destroyed_) return;
    // Decoding the icon and handing its sizes to the X server take some 5 ms, which a window not
    // yet drawn would show later for: such a window takes its icon right after its first frame.
    if (!frame_) {
      pendingIcon_ = id;
      return;
    }
    ApplyIcon(id);
  }

  void ApplyIcon(int id) {
    std::string bytes;
    if (!LoadResource("ICON", id, bytes)) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("ico", nullptr);
    if (!loader) return;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* icon = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (icon) {
      // The window manager and the taskbar pick the size they need from this list.
      GList* list = nullptr;
      for (int side : {16, 32, 48}) list = g_list_append(list, gdk_pixbuf_scale_simple(icon, side, side, GDK_INTERP_BILINEAR));
      list = g_list_append(list, g_object_ref(icon));
      gtk_window_set_icon_list(GTK_WINDOW(window_), list);
      g_list_free_full(list, g_object_unref);
    }
    g_object_unref(loader);
  }

  void NotifyAccessible(AccessibleEvent event, int index) override {
    if (!destroyed_) NotifyAccessibleWindow(window_, event, index);
  }

  Rect ScreenRect() const override {
    int x = 0, y = 0;
    if (!destroyed_) gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    return {x, y, x + size_.width, y + size_.height};
  }

  void* NativeHandle() const override { return window_; }

 private:
  void Connect(const char* signal, GCallback callback) { g_signal_connect(window_, signal, callback, this); }

  GdkCursor* CursorFor(CursorKind kind) {
    GdkCursor*& cursor = cursors_[static_cast<int>(kind)];
    if (!cursor) {
      GdkCursorType type = kind == CursorKind::kHand ? GDK_HAND2 : kind == CursorKind::kIBeam ? GDK_XTERM : GDK_LEFT_PTR;
      cursor = gdk_cursor_new_for_display(gtk_widget_get_display(window_), type);
    }
    return cursor;
  }

  // Paints what changed into the frame, then copies the exposed part to the window.
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (!self->frame_ && !self->MakeFrame()) return TRUE;
    self->PaintDirty();
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, self->frame_, 0, 0);
    cairo_paint(cr);
    if (self->pendingIcon_ && !self->iconSource_)
      self->iconSource_ = g_idle_add_full(G_PRIORITY_LOW, &GtkHostWindow::OnIconIdle, self, nullptr);
    return TRUE;
  }

  // After the first frame has gone to the server.
  static gboolean OnIconIdle(gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    self->iconSource_ = 0;
    const int id = self->pendingIcon_;
    self->pendingIcon_ = 0;
    gdk_display_flush(gtk_widget_get_display(self->window_));
    if (!self->destroyed_) self->ApplyIcon(id);
    return G_SOURCE_REMOVE;
  }

  // The frame is an image that the X server shares with this process where it can (MIT-SHM):
  // showing it then needs no second copy of the window's pixels on this side, as a private
  // bitmap would beside cairo's own upload buffer. Made at the first draw, once the window exists.
  bool MakeFrame() {
    cairo_surface_t* frame = gdk_window_create_similar_image_surface(gtk_widget_get_window(window_),
                                                                     CAIRO_FORMAT_ARGB32, size_.width,
                                                                     size_.height, 1);
    if (cairo_surface_status(frame) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(frame);
      return false;
    }
    frame_ = frame;
    canvas_ = CreateCanvasOnSurface(frame_);
    dirty_ = {0, 0, size_.width, size_.height};
    return true;
  }

  void PaintDirty() {
    Rect dirty = dirty_;
    if (dirty.IsEmpty()) return;
    dirty_ = {};
    // The server may still be reading the last frame out of shared memory: flushing waits for it.
    cairo_surface_flush(frame_);
    unsigned char* pixels = cairo_image_surface_get_data(frame_);
    const int stride = cairo_image_surface_get_stride(frame_);
    for (int y = dirty.top; y < dirty.bottom; ++y)
      std::memset(pixels + static_cast<size_t>(y) * stride + dirty.left * 4, 0, dirty.Width() * 4);
    cairo_surface_mark_dirty_rectangle(frame_, dirty.left, dirty.top, dirty.Width(), dirty.Height());
    canvas_->Save();
    canvas_->ClipRect(dirty);
    delegate_.OnPaint(*canvas_, dirty);  // painting never destroys the window
    canvas_->Restore();
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (self->enabled_) self->delegate_.OnMouseMove(EventPoint(event->x, event->y));
    return TRUE;
  }

  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (self->enabled_ && event->detail != GDK_NOTIFY_INFERIOR) self->delegate_.OnMouseLeave();
    return TRUE;
  }

  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (!self->enabled_ || event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return TRUE;
    Point p = EventPoint(event->x, event->y);
    if (self->delegate_.IsCaptionPoint(p)) {
      gtk_window_begin_move_drag(GTK_WINDOW(self->window_), event->button, static_cast<int>(event->x_root),
                                 static_cast<int>(event->y_root), event->time);
      return TRUE;
    }
    self->delegate_.OnMouseDown(p);
    return TRUE;
  }

  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (self->enabled_ && event->button == GDK_BUTTON_PRIMARY)
      self->delegate_.OnMouseUp(EventPoint(event->x, event->y));
    return TRUE;
  }

  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    int delta = 0;
    if (event->direction == GDK_SCROLL_UP) delta = 120;
    else if (event->direction == GDK_SCROLL_DOWN) delta = -120;
    else if (event->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-event->delta_y * 120);
    if (self->enabled_ && delta != 0) self->delegate_.OnMouseWheel(EventPoint(event->x, event->y), delta);
    return TRUE;
  }

  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (!self->enabled_) return TRUE;
    // No window manager needs to be there for Alt+F4 to ask the window to close.
    if (event->keyval == GDK_KEY_F4 && (event->state & GDK_MOD1_MASK)) self->delegate_.OnCloseRequest();
    else self->delegate_.OnKeyDown(KeyOf(event->keyval, event->state));
    return TRUE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (self->enabled_) self->delegate_.OnCloseRequest();
    return TRUE;  // the delegate decides whether the window goes
  }

  static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer data) {
    // Focus can only be given to a mapped window: finish what Show started.
    auto* self = static_cast<GtkHostWindow*>(data);
    if (self->activateOnMap_) {
      self->activateOnMap_ = false;
      self->Activate();
    }
    return FALSE;
  }

  static gboolean OnQueryTooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    if (keyboard || self->tipText_.empty() || !self->tipArea_.Contains({x, y})) return FALSE;
    UseDesktopStyle();  // GTK draws the tip
    gtk_tooltip_set_text(tooltip, self->tipText_.c_str());
    GdkRectangle area{self->tipArea_.left, self->tipArea_.top, self->tipArea_.Width(), self->tipArea_.Height()};
    gtk_tooltip_set_tip_area(tooltip, &area);
    return TRUE;
  }

  static void OnDestroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkHostWindow*>(data);
    self->destroyed_ = true;
    DetachAccessibleWindow(self->window_);
    self->delegate_.OnDestroyed();  // may delete self
  }

  HostWindowDelegate& delegate_;
  GtkWidget* window_ = nullptr;
  GtkWidget* owner_ = nullptr;
  Size size_;
  cairo_surface_t* frame_ = nullptr;  // what the window shows: ARGB32, premultiplied
  std::unique_ptr<Canvas> canvas_;
  Rect dirty_;
  bool translucent_ = false;
  bool destroyed_ = false;
  bool enabled_ = true;
  bool activateOnMap_ = false;
  int pendingIcon_ = 0;  // the icon resource to set after the first frame
  guint iconSource_ = 0;
  CursorKind cursor_ = CursorKind::kArrow;
  GdkCursor* cursors_[3] = {};
  std::string tipText_;
  Rect tipArea_;
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::Create(const HostWindowParams& params, HostWindowDelegate& delegate) {
  if (!gdk_display_get_default() || params.size.width <= 0 || params.size.height <= 0) return nullptr;
  return std::make_unique<GtkHostWindow>(params, delegate);
}

void PrepareWindowing() {
  // Lengths are device pixels everywhere: no desktop scaling.
  SetOwnVariable("GDK_SCALE", "1");
  SetOwnVariable("GDK_DPI_SCALE", "1");
  DeferDesktopStyle();
}

bool StartWindowing() {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display)) gdk_x11_display_set_window_scale(display, 1);
  return true;
}

void StopWindowing() {
  // GTK keeps its state until the process ends; flush what is still queued for the server.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

}  // namespace ui
