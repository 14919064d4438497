// Folder trees and durable small files through the Win32 API. A file in use cannot be deleted:
// it goes at the next restart, and so does the folder that held it. Trees are listed in large
// batches with the attributes each item needs for its removal, so that an item costs one call.
#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/kept_file_error.h"
#include "platform/win32/wide_path.h"
#include "sys/file_tree.h"
#include "sys/work_on_threads.h"

namespace {

WString WithoutTrailingSeparator(WString path) {
  while (path.size() > 3 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  return path;
}

// Removes a file or a link (a folder link as a folder), its read-only attribute taken off first,
// from what a listing saw of it; what cannot go now goes at the next restart. The system's error,
// or 0 (also for one already gone).
DWORD RemoveItem(const WString& path, DWORD attributes) {
  const WString system = SystemPath(path);
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(W(system), attributes & ~FILE_ATTRIBUTE_READONLY);
  const bool gone = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(W(system)) != 0
                                                            : DeleteFileW(W(system)) != 0;
  if (gone) return 0;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
  MoveFileExW(W(system), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return error;
}

bool IsRealFolderAttributes(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A tree to remove, read once: its folders with the root first and each after its parent, and
// every other item (file, link) of each folder, with the attributes the listing found.
struct TreeToRemove {
  struct Folder {
    WString path;
    DWORD attributes;
  };
  std::vector<Folder> folders;
  struct Item {
    size_t folder;
    WString name;
    DWORD attributes;
  };
  std::vector<Item> items;
};

// Each folder listed in large batches, the attributes taken from the listing; the error of the
// first folder that cannot be read, or 0.
DWORD ReadTree(const WString& root, DWORD rootAttributes, TreeToRemove& tree) {
  DWORD error = 0;
  tree.folders.push_back({root, rootAttributes});
  for (size_t f = 0; f < tree.folders.size(); ++f) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(W(SystemPath(tree.folders[f].path + u"\\*")), FindExInfoBasic,
                                   &data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      if (!error) error = GetLastError();
      continue;
    }
    do {
      WString name = FromW(data.cFileName);
      if (name == u"." || name == u"..") continue;
      if (IsRealFolderAttributes(data.dwFileAttributes))
        tree.folders.push_back({tree.folders[f].path + u"\\" + name, data.dwFileAttributes});
      else
        tree.items.push_back({f, std::move(name), data.dwFileAttributes});
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  return error;
}

// The items of a folder are removed in groups of at most this many, one group per thread at a time.
constexpr size_t kItemsPerGroup = 32;

// False with the reason of the first thing that could not go now kept: read first, then the
// items from `threads` threads, then the folders, each after everything below it.
bool Remove(const WString& path, int threads) {
  const DWORD attributes = GetFileAttributesW(W(SystemPath(path)));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    KeepFileError(error);
    return false;
  }
  if (!IsRealFolderAttributes(attributes)) {
    const DWORD error = RemoveItem(path, attributes);
    if (error) KeepFileError(error);
    return !error;
  }
  TreeToRemove tree;
  DWORD error = ReadTree(path, attributes, tree);
  const std::vector<std::pair<size_t, size_t>> groups = RunsByFolder(
      tree.items.size(), kItemsPerGroup, [&](size_t i) { return tree.items[i].folder; });
  std::vector<DWORD> errors(groups.size(), 0);
  WorkOnThreads(groups.size(), threads, [&](size_t g) {
    for (size_t i = groups[g].first; i < groups[g].second; ++i) {
      const TreeToRemove::Item& item = tree.items[i];
      const DWORD e = RemoveItem(tree.folders[item.folder].path + u"\\" + item.name, item.attributes);
      if (e && !errors[g]) errors[g] = e;
    }
  });
  for (DWORD e : errors)
    if (!error) error = e;
  for (size_t f = tree.folders.size(); f-- > 0;) {
    const DWORD e = RemoveItem(tree.folders[f].path, tree.folders[f].attributes);
    if (e && !error) error = e;
  }
  if (error) KeepFileError(error);
  return !error;
}

// GetNamedSecurityInfoW allocates the descriptor with LocalAlloc, so LocalFree has to release it.
struct LocalDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

// The owner recorded for a path, as a copy; empty when it cannot be read.
std::vector<BYTE> OwnerOf(const WString& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(W(path), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  std::unique_ptr<void, LocalDeleter> holdDescriptor(descriptor);
  if (!owner || !IsValidSid(owner)) return {};
  const BYTE* bytes = static_cast<const BYTE*>(owner);
  // The owner points into the descriptor, which is freed on return; hence the copy.
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(owner));
}

// The owner this process gives the folders it makes (the Administrators group when elevated, the
// user otherwise; Wine has its own rule): read off a folder made for the purpose, once.
const std::vector<BYTE>& OwnerOfNewFolders() {
  // The static runs this once, and a failure is remembered as well: the empty result makes
  // FolderIsOurs answer false for the rest of the run.
  static const std::vector<BYTE> owner = [] {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n > MAX_PATH) return std::vector<BYTE>();
    const WString probe = FromW(temp) + u"qhinstall-owner-" +
                          Utf8ToUtf16(std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(GetTickCount64()));
    // Creation fails if the name is taken, so the owner is read only after this process has made
    // the folder itself.
    if (!CreateDirectoryW(W(probe), nullptr)) return std::vector<BYTE>();
    std::vector<BYTE> sid = OwnerOf(probe);
    RemoveDirectoryW(W(probe));
    return sid;
  }();
  return owner;
}

}  // namespace

bool ListFolder(const WString& folder, std::vector<FolderItem>& items) {
  items.clear();
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(W(SystemPath(WithoutTrailingSeparator(folder) + u"\\*")),
                                 FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return FailWithLastError();
  do {
    WString name = FromW(data.cFileName);
    if (name == u"." || name == u"..") continue;
    items.push_back(FolderItem{name, IsRealFolderAttributes(data.dwFileAttributes)});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

bool IsRealFolder(const WString& path) {
  const DWORD attributes = GetFileAttributesW(W(SystemPath(WithoutTrailingSeparator(path))));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool RemoveEmptyFolder(const WString& folder) {
  return RemoveDirectoryW(W(SystemPath(WithoutTrailingSeparator(folder)))) != 0 ||
         FailWithLastError();
}

bool RemoveTree(const WString& path) { return RemoveTreeOnThreads(path, 1); }

bool RemoveTreeOnThreads(const WString& path, int threads) {
  return Remove(WithoutTrailingSeparator(path), threads);
}

bool WriteFileDurably(const WString& path, const std::string& bytes) {
  const WString temporary = path + u".new";
  HANDLE file = CreateFileW(W(SystemPath(temporary)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailWithLastError();
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            FlushFileBuffers(file);
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  if (ok && written != bytes.size()) {
    ok = false;
    error = ERROR_DISK_FULL;
  }
  if (!CloseHandle(file) && ok) {
    ok = false;
    error = GetLastError();
  }
  if (ok && !MoveFileExW(W(SystemPath(temporary)), W(SystemPath(path)),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    DeleteFileW(W(SystemPath(temporary)));
    KeepFileError(error);
  }
  return ok;
}

bool ReadSmallFile(const WString& path, std::string& bytes, size_t limit) {
  bytes.clear();
  HANDLE file = CreateFileW(W(SystemPath(path)), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailWithLastError();
  BY_HANDLE_FILE_INFORMATION info;
  DWORD error = ERROR_SUCCESS;
  if (!GetFileInformationByHandle(file, &info))
    error = GetLastError();
  else if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    error = ERROR_ACCESS_DENIED;
  else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > limit)
    error = ERROR_FILE_TOO_LARGE;
  if (error == ERROR_SUCCESS) {
    bytes.resize(info.nFileSizeLow);
    DWORD got = 0;
    if (!bytes.empty() && !ReadFile(file, bytes.data(), info.nFileSizeLow, &got, nullptr))
      error = GetLastError();
    else if (!bytes.empty() && got != info.nFileSizeLow)
      error = ERROR_HANDLE_EOF;
  }
  CloseHandle(file);
  if (error == ERROR_SUCCESS) return true;
  bytes.clear();
  KeepFileError(error);
  return false;
}

// NTFS keeps its own metadata journal; MOVEFILE_WRITE_THROUGH covers the state files.
void SyncFolder(const WString&) {}

bool FolderIsOurs(const WString& folder) {
  const WString path = WithoutTrailingSeparator(folder);
  const DWORD attributes = GetFileAttributesW(W(path));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  const std::vector<BYTE>& ours = OwnerOfNewFolders();
  // An empty owner means unknown. Without the first test, two owners that could not be read would
  // compare equal and the folder would pass as ours.
  return !ours.empty() && OwnerOf(path) == ours;
}
