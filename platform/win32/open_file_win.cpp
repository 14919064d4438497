#include <cstdio>

#include "platform/win32/wide_path.h"
#include "sys/open_file.h"

std::FILE* OpenFile(const WString& path, const char* mode) {
  if (path.empty()) return nullptr;
  WString wideMode;
  for (const char* m = mode; *m; ++m) wideMode += static_cast<char16_t>(*m);
  return _wfopen(W(path), W(wideMode));
}
