#include "platform/linux/native_path.h"
#include "sys/open_file.h"

std::FILE* OpenFile(const WString& path, const char* mode) {
  if (path.empty()) return nullptr;
  return std::fopen(NativePath(path).c_str(), mode);
}
