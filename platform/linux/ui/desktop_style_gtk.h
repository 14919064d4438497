#pragma once

namespace ui {

// The installer's windows paint every pixel themselves, so GTK starts with an empty style sheet
// instead of the desktop theme's: parsing that takes about 20 ms before the first window exists
// and holds some 2.5 MB. What GTK draws itself (tooltips, the folder chooser, message boxes) asks
// for the desktop theme first.

// Before gtk_init, while no other thread reads the environment; once (later calls do nothing). The programs the installer starts
// still get the user's own GTK_THEME (platform/linux/own_environment.h).
void DeferDesktopStyle();

// Loads the desktop theme for everything on the default screen, once; UI thread, after gtk_init.
// The theme is the one GTK would have loaded: the user's GTK_THEME, else the desktop's setting.
void UseDesktopStyle();

}  // namespace ui
