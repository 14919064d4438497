/*
 * Maps version numbers to codes and names and handles folder separators, working on its arguments
 * alone without asking the system.
 */
#include "sys/environment.h"

// The codes do not follow version order (5.2 gives 3, 6.0 gives 2), so they cannot be compared by
// size.
int OsCodeFromVersion(unsigned major, unsigned minor) {
  if (major == 5 && minor == 0) return 0;
  if (major == 5 && minor == 1) return 1;
  if (major == 5 && minor == 2) return 3;
  if (major == 6 && minor == 0) return 2;
  if (major == 6 && minor == 2) return 5;
  return 4;
}

std::string OsNameFromCode(int osCode, unsigned build) {
  switch (osCode) {
    case 4:
      return "win7";
    case 5:
      // Only the low 16 bits count, so bits set above them cannot pass for a high build: 19045
      // gives win10, 22000 win11.
      return (build & 0xFFFF) >= 22000 ? "win11" : "win10";
    default:  // 2000, XP, Server 2003 and Vista all count as XP
      return "winXP";
  }
}

void SplitModulePath(const WString& path, WString& folder, WString& fileName) {
  size_t lastSep = path.find_last_of(u"\\/");
  folder = lastSep == WString::npos ? WString() : path.substr(0, lastSep + 1);
  size_t back = path.rfind(u'\\');
  size_t nameFrom = back != WString::npos ? back : path.rfind(u'/');
  fileName = nameFrom == WString::npos ? path : path.substr(nameFrom + 1);
}

WString WithTrailingSeparator(const WString& folder, char16_t separator) {
  // An empty folder stays empty, since a lone separator would name the root.
  if (folder.empty() || folder.back() == u'\\' || folder.back() == u'/') return folder;
  return folder + separator;
}
