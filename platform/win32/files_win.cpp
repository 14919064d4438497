// File operations through the Win32 API and the C runtime's wide fopen.
#include <windows.h>

#include <cstdio>

#include "sys/files.h"

namespace {

// Both types hold 16-bit UTF-16 units on Windows. The pointer is valid only while the string lives
// unchanged.
const wchar_t* W(const WString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

}  // namespace

bool IsFolder(const WString& path) {
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesW(W(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MakeFolder(const WString& path) {
  // Makes a single level: the parent must exist, and a folder already present gives false.
  return !path.empty() && CreateDirectoryW(W(path), nullptr) != 0;
}

bool RemoveFile(const WString& path) { return !path.empty() && DeleteFileW(W(path)) != 0; }

std::FILE* OpenFile(const WString& path, const char* mode) {
  if (path.empty()) return nullptr;
  WString wideMode;
  // Mode strings are plain ASCII, so widening each character is enough.
  for (const char* m = mode; *m; ++m) wideMode += static_cast<char16_t>(*m);
  return _wfopen(W(path), W(wideMode));
}
