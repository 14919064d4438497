#pragma once
#include <filesystem>

#include "sys/text.h"

// Removes a scratch tree a target extracted into, read-only files and folders included.
inline void RemoveTree(const WString& folder) {
  const std::filesystem::path root(folder);
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(root, error);
}
