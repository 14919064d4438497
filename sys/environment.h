#pragma once
#include <string>

#include "sys/text.h"

// Questions about the machine and the installer's own executable. None fails loudly: each failure
// gives the neutral answer named below. Folder paths end with their separator.

// Windows generation code: 5.0 -> 0, 5.1 -> 1, 5.2 -> 3, 6.0 -> 2, 6.2 -> 5, anything else 4.
int GetOsCode();
// "winXP", "win7", "win10" or "win11" on Windows; "linux" on Linux.
std::string GetOsName();
// 64 or 32.
int GetNativeBitness();

// Folder (with its trailing separator) and file name of the running executable; empty if unknown.
WString GetModuleFolder();
WString GetModuleFileName();
// "a.b.c.d" of the executable's own file version; empty if it has none.
std::string GetOwnFileVersion();
// The same of the executable at `path`.
std::string FileVersionOf(const WString& path);
// Per-user local application-data folder with a trailing separator; empty if unavailable.
WString GetLocalAppDataFolder();
// Creates every missing level ("/" and "\\" both separate them); true if the folder exists
// afterwards.
bool CreateFolder(const WString& path);

// The pure mappings behind the probes, shared by every platform.
int OsCodeFromVersion(unsigned major, unsigned minor);
// Name for an OS code; `build` is the true build number, consulted for code 5 only (0 = unknown).
std::string OsNameFromCode(int osCode, unsigned build);
// Splits a full path at its last separator ("\\" preferred, else "/").
void SplitModulePath(const WString& path, WString& folder, WString& fileName);
// Appends a separator unless the folder is empty or already ends with one.
WString WithTrailingSeparator(const WString& folder, char16_t separator);
