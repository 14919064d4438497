#pragma once
#include <gtk/gtk.h>

#include "ui/window/host_window.h"

namespace ui {

// A top-level GtkWindow whose ATK object lists the delegate's controls (AccessibleNodes) as its
// children, so that AT-SPI clients (screen readers) see each control's role, name, states,
// bounds and value, and hear of focus, state, value and page changes.
GtkWidget* CreateAccessibleWindow(HostWindowDelegate& delegate);
// The delegate is going: the window's ATK children become defunct and ask it nothing more.
void DetachAccessibleWindow(GtkWidget* window);
// Passes a change on to AT-SPI: `index` is the node of AccessibleNodes, -1 the window itself.
void NotifyAccessibleWindow(GtkWidget* window, AccessibleEvent event, int index);

}  // namespace ui
