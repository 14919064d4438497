#pragma once
#include "sys/text.h"

// The shell's folders of the current user, without a trailing separator; empty when unknown.
enum class KnownFolder { kDesktop, kStartMenu };

// SHGetKnownFolderPath looked up at run time. Linux: the XDG desktop folder and the XDG
// applications folder.
WString QueryKnownFolder(KnownFolder folder);

// The desktop shared by all users (CSIDL_COMMON_DESKTOPDIRECTORY, never created); Linux has none.
WString GetCommonDesktopFolder();
