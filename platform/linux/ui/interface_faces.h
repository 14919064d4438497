#pragma once
// The interface face the Linux canvas draws "system" text in.
#include <pango/pango.h>

namespace ui {

// The program's own cut of Noto Sans CJK SC (scripts/make-interface-font): only the characters
// the program's texts use, so that the idle wizard does not hold the whole CJK face. The full face
// follows in the list for every other character, such as those of a folder name the user picks.
constexpr char kInterfaceFamily[] = "InstallPage Sans, Noto Sans CJK SC";

// Makes the embedded cut known to the fontconfig set-up of `map`, once per process, after waiting
// for Pango to finish that set-up (doing it here too would read the configuration twice). Font
// maps that have not yet listed the fonts see the cut. Programs without the resources get
// nothing, and the full face serves.
void RegisterInterfaceFaces(PangoFontMap* map);

}  // namespace ui
