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
