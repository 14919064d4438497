#include "platform/linux/ui/desktop_style_gtk.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/linux/own_environment.h"

extern "C" void qh_unstyled_theme_register_resource(void);

namespace ui {
namespace {

// GTK looks a theme up among the registered resources first (unstyled_theme/).
constexpr char kUnstyledTheme[] = "Installer-Unstyled";

enum class Style { kStartUp, kDeferred, kDesktop };

Style& Current() {
  static Style style = Style::kStartUp;
  return style;
}

}  // namespace

void DeferDesktopStyle() {
  if (Current() != Style::kStartUp) return;
  qh_unstyled_theme_register_resource();
  SetOwnVariable("GTK_THEME", kUnstyledTheme);
  Current() = Style::kDeferred;
}

void UseDesktopStyle() {
  if (Current() != Style::kDeferred) return;
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  Current() = Style::kDesktop;
  // GTK_THEME is "NAME" or "NAME:VARIANT"; without it the desktop's settings name the theme.
  std::string name, variant;
  if (std::optional<std::string> own = InheritedVariable("GTK_THEME")) {
    const size_t colon = own->find(':');
    name = own->substr(0, colon);
    if (colon != std::string::npos) variant = own->substr(colon + 1);
  } else {
    gchar* themeName = nullptr;
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_for_screen(screen), "gtk-theme-name", &themeName,
                 "gtk-application-prefer-dark-theme", &dark, nullptr);
    if (themeName) name = themeName;
    if (dark) variant = "dark";
    g_free(themeName);
  }
  if (name.empty()) name = "Adwaita";
  // Cached by GTK for the process; a theme it cannot find gives Adwaita, as at start-up.
  GtkCssProvider* theme = gtk_css_provider_get_named(name.c_str(), variant.empty() ? nullptr : variant.c_str());
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(theme), GTK_STYLE_PROVIDER_PRIORITY_THEME);
}

}  // namespace ui
