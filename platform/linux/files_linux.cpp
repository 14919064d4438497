// File operations on Linux: wide paths become UTF-8 with "\\" turned into "/".
#include <sys/stat.h>
#include <unistd.h>

#include "sys/files.h"

namespace {

std::string NativePath(const WString& path) {
  std::string p = Utf16ToUtf8(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace

bool IsFolder(const WString& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return !path.empty() && stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const WString& path) {
  // Makes one level only: a missing parent or a name already taken, even by a folder, gives false.
  // The umask may narrow 0755.
  return !path.empty() && mkdir(NativePath(path).c_str(), 0755) == 0;
}

bool RemoveFile(const WString& path) {
  return !path.empty() && unlink(NativePath(path).c_str()) == 0;
}

std::FILE* OpenFile(const WString& path, const char* mode) {
  if (path.empty()) return nullptr;
  return std::fopen(NativePath(path).c_str(), mode);
}
