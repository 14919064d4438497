#pragma once
#include <cstdlib>
#include <string>

#include "sys/text.h"

// A wide path as the Linux system takes it: UTF-8, with "\\" read as a separator.
inline std::string NativePath(const WString& path) {
  std::string p = Utf16ToUtf8(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// Where temporary folders are made: $TMPDIR when it is absolute, else /tmp. No trailing separator.
inline std::string TemporaryRoot() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir == '/' ? dir : "/tmp";
}
