#include "sys/disk_space.h"

#include <sys/statvfs.h>

#include "platform/linux/native_path.h"

bool GetFreeDiskSpace(const WString& folder, uint64_t& available) {
  std::string path = NativePath(folder);
  if (path.empty() || path[0] != '/') return false;
  // A folder that is not made yet lives on the volume of its nearest existing parent.
  for (;;) {
    struct statvfs info;
    if (statvfs(path.c_str(), &info) == 0) {
      available = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
      return true;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string::npos) return false;
    path.resize(slash == 0 ? 1 : slash);
  }
}
