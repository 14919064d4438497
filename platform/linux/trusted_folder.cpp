// A folder that another user may rename or write into lets that user swap what the installer puts
// there between a check and its use; the installer may run as root, so it trusts only folders
// that the user running it or root controls.
#include "platform/linux/trusted_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsTrustedStep(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != geteuid() && st.st_uid != 0) return false;
  // In a sticky folder others may add entries, but not rename or remove ours.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

}  // namespace

std::string TrustedFolder(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  const std::string resolved = real;
  free(real);
  if (!IsTrustedStep("/")) return std::string();
  for (size_t slash = resolved.find('/', 1);; slash = resolved.find('/', slash + 1)) {
    if (!IsTrustedStep(resolved.substr(0, slash))) return std::string();
    if (slash == std::string::npos) break;
  }
  return resolved;
}

std::string TemporaryRoot() {
  const char* dir = std::getenv("TMPDIR");
  if (dir && *dir == '/') {
    std::string trusted = TrustedFolder(dir);
    if (!trusted.empty()) return trusted;
  }
  return "/tmp";
}
