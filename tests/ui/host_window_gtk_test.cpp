// The GTK host window on a real display (the tests run under Xvfb).
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "platform/linux/ui/desktop_style_gtk.h"
#include "ui/paint/canvas.h"
#include "ui/window/host_window.h"

namespace {

class Quiet : public ui::HostWindowDelegate {
 public:
  void OnPaint(ui::Canvas&, const ui::Rect&) override {}
  void OnMouseMove(ui::Point) override {}
  void OnMouseLeave() override {}
  void OnMouseDown(ui::Point) override {}
  void OnMouseUp(ui::Point) override {}
  void OnMouseWheel(ui::Point, int) override {}
  bool IsCaptionPoint(ui::Point) override { return false; }
  void OnKeyDown(ui::Key) override {}
  void OnCloseRequest() override {}
  void OnDestroyed() override {}
};

class HostWindowGtk : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::PrepareWindowing();
    if (!ui::StartWindowing()) GTEST_SKIP() << "no display";
  }
  void TearDown() override { ui::StopWindowing(); }
};

// The wizard brings its window forward while setting it up, before it is centred and shown. A
// window shown there would first appear wherever the window manager puts new windows.
TEST_F(HostWindowGtk, BringingAHiddenWindowForwardLeavesItHidden) {
  Quiet delegate;
  ui::HostWindowParams params;
  params.title = u"host test";
  params.className = u"hostTest";
  params.size = {200, 120};
  std::unique_ptr<ui::HostWindow> host = ui::HostWindow::Create(params, delegate);
  ASSERT_TRUE(host);
  auto* widget = static_cast<GtkWidget*>(host->NativeHandle());

  host->Activate();
  EXPECT_FALSE(gtk_widget_get_visible(widget));
  EXPECT_FALSE(gtk_widget_get_mapped(widget));

  host->Center();
  host->Show(true);
  EXPECT_TRUE(gtk_widget_get_visible(widget));
  host->Activate();
  EXPECT_TRUE(gtk_widget_get_visible(widget));

  host.reset();
}

// GTK starts without the desktop theme: the wizard paints itself and needs none. What GTK draws
// itself (a tooltip, the folder chooser's buttons) has the theme once it is asked for.
TEST_F(HostWindowGtk, DesktopThemeComesWhenGtkDrawsSomethingItself) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* button = gtk_button_new_with_label("OK");
  gtk_container_add(GTK_CONTAINER(window), button);
  gtk_widget_show_all(window);
  GtkStyleContext* style = gtk_widget_get_style_context(button);
  auto padding = [style] {
    GtkBorder border{};
    gtk_style_context_get_padding(style, gtk_style_context_get_state(style), &border);
    return border.left + border.right + border.top + border.bottom;
  };
  EXPECT_EQ(padding(), 0);
  ui::UseDesktopStyle();
  // Shown widgets take a new style sheet at their next frame.
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (padding() == 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  EXPECT_GT(padding(), 0);  // Adwaita's buttons have some
  gtk_widget_destroy(window);
}

}  // namespace
