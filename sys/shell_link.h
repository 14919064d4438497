#pragma once
#include "sys/text.h"

// Writes a shortcut for the link name `linkPath` (a ".lnk" name) to `target`, starting in
// `workingFolder`, and sets `written` to the file it writes, whether or not that succeeds. An old
// file of that name is deleted first, so a stale link never survives a failed write.
// Windows: a shell link at `linkPath` through the shell's COM link object, with only the target
// and working folder set; it shows the target's own icon. Linux: a desktop launcher of the same
// base name with ".desktop" in place of ".lnk" (Name, Exec, Path, and Icon when `icon` names
// one, see InstallLinkIcon). True when the link was written whole.
bool WriteShellLink(const WString& linkPath, const WString& target, const WString& workingFolder,
                    const WString& icon, WString& written);

// Puts the program's own icon where the desktop's launchers find it under `name`, and sets
// `written` to the file it writes (empty when nothing needs writing). True when the links can
// name the icon: Windows links show their target's icon, so nothing is written there; Linux
// writes the PNG image of icon resource 108 into the user's icon theme
// (XDG data home "icons/hicolor/<size>x<size>/apps/<name>.png").
bool InstallLinkIcon(const WString& name, WString& written);
