// A private folder made by mkdtemp: mode 0700 under $TMPDIR when only this user or root can change
// that folder (TemporaryRoot), else under /tmp, whose sticky bit keeps other users from renaming
// it.
#include <stdlib.h>

#include <filesystem>

#include "platform/linux/native_path.h"
#include "platform/linux/trusted_folder.h"
#include "sys/private_folder.h"

bool PrivateFolder::Create() {
  Remove();
  std::string pattern = TemporaryRoot() + "/qh-package-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  path_ = Utf8ToUtf16(pattern + "/");
  return true;
}

void PrivateFolder::Remove() {
  if (path_.empty()) return;
  // An open or running file can be unlinked: nothing has to wait for a restart.
  std::error_code ignored;
  std::filesystem::remove_all(NativePath(path_), ignored);
  path_.clear();
}
