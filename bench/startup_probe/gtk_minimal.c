/* The comparison program of the startup benchmark: one undecorated RGBA GTK window of the wizard's
   size that paints itself in one colour, nothing else. */
#include <gtk/gtk.h>

static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0.16, 0.45, 0.95, 1.0);
  cairo_paint(cr);
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_widget_set_app_paintable(window, TRUE);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
  if (rgba) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_size_request(window, 628, 428);
  g_signal_connect(window, "draw", G_CALLBACK(Draw), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show(window);
  gtk_main();
  return 0;
}
