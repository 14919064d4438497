#pragma once
#include "sys/text.h"

// Writes a shortcut at `linkPath` (a ".lnk" name) to `target`, starting in `workingFolder`. An
// old file of that name is deleted first, so a stale link never survives a failed write.
// Windows: a shell link through the shell's COM link object, with only the target and working
// folder set. Linux: a desktop launcher of the same base name with ".desktop" in place of ".lnk"
// (Name, Exec, Path, Icon). True when the link was written whole.
bool WriteShellLink(const WString& linkPath, const WString& target, const WString& workingFolder);
