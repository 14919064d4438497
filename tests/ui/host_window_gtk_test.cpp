// The GTK host window on a real display (the tests run under Xvfb).
#include <gtk/gtk.h>

#include <gtest/gtest.h>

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

// The wizard brings its window forward while setting it up, before it is centred and shown. A
// window shown there would first appear wherever the window manager puts new windows.
TEST(HostWindowGtk, BringingAHiddenWindowForwardLeavesItHidden) {
  if (!ui::StartWindowing()) GTEST_SKIP() << "no display";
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
  ui::StopWindowing();
}

}  // namespace
