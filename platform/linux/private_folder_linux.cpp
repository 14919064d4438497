// A private folder made by mkdtemp: mode 0700 under $TMPDIR when only this user or root can change
// that folder (TemporaryRoot), else under /tmp, whose sticky bit keeps other users from renaming
// it.
#include <dirent.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// Only names of our kind are looked at further: a temporary folder may hold thousands of
// entries, and this runs before the window shows.
void PrivateFolder::RemoveStale() {
  const std::string root = TemporaryRoot() + "/";
  DIR* dir = opendir(root.c_str());
  if (!dir) return;
  std::vector<std::string> ours;
  while (dirent* entry = readdir(dir))
    if (std::strncmp(entry->d_name, kPrefix, sizeof kPrefix - 1) == 0) ours.push_back(entry->d_name);
  closedir(dir);
  for (const std::string& name : ours) {
    const WString folder = Utf8ToUtf16(root + name);
    if (FolderIsOurs(folder)) RemoveTree(folder);
  }
}
