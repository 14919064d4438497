// A private folder made by mkdtemp: mode 0700 under $TMPDIR when only this user or root can change
// that folder (TemporaryRoot), else under /tmp, whose sticky bit keeps other users from renaming
// it.
#include <stdlib.h>

#include <filesystem>

#include "platform/linux/native_path.h"
#include "sys/file_tree.h"
#include "platform/linux/trusted_folder.h"
#include "sys/private_folder.h"

namespace {

constexpr char kPrefix[] = "qhinstall-download-";

}  // namespace

bool PrivateFolder::Create() {
  Remove();
  std::string pattern = TemporaryRoot() + "/" + kPrefix + "XXXXXX";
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

void PrivateFolder::RemoveStale() {
  const WString root = Utf8ToUtf16(TemporaryRoot() + "/");
  std::vector<FolderItem> items;
  ListFolder(root, items);
  for (const FolderItem& item : items)
    if (item.folder && Utf16ToUtf8(item.name).rfind(kPrefix, 0) == 0 &&
        FolderIsOurs(root + item.name))
      RemoveTree(root + item.name);
}
