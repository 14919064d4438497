// Folder trees and durable small files through the Win32 API. A file in use cannot be deleted:
// it goes at the next restart, and so does the folder that held it.
#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/kept_file_error.h"
#include "platform/win32/wide_path.h"
#include "sys/file_tree.h"

namespace {

WString WithoutTrailingSeparator(WString path) {
  while (path.size() > 3 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  return path;
}

// False with the reason of the first thing that could not go now kept.
bool Remove(const WString& path) {
  const DWORD attributes = GetFileAttributesW(W(SystemPath(path)));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    KeepFileError(error);
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(W(SystemPath(path)), attributes & ~FILE_ATTRIBUTE_READONLY);
  const bool isFolder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  const bool isLink = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
  bool all = true;
  if (isFolder && !isLink) {
    std::vector<FolderItem> items;
    ListFolder(path, items);
    for (const FolderItem& item : items) all = Remove(path + u"\\" + item.name) && all;
  }
  const WString system = SystemPath(path);
  const bool gone = isFolder ? RemoveDirectoryW(W(system)) != 0 : DeleteFileW(W(system)) != 0;
  if (!gone) {
    if (all) KeepFileError(GetLastError());
    MoveFileExW(W(system), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  return gone && all;
}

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
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(owner));
}

// The owner this process gives the folders it makes (the Administrators group when elevated, the
// user otherwise; Wine has its own rule): read off a folder made for the purpose, once.
const std::vector<BYTE>& OwnerOfNewFolders() {
  static const std::vector<BYTE> owner = [] {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n > MAX_PATH) return std::vector<BYTE>();
    const WString probe = FromW(temp) + u"qhinstall-owner-" +
                          Utf8ToUtf16(std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(GetTickCount64()));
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
  HANDLE find = FindFirstFileW(W(SystemPath(WithoutTrailingSeparator(folder) + u"\\*")), &data);
  if (find == INVALID_HANDLE_VALUE) return FailWithLastError();
  do {
    WString name = FromW(data.cFileName);
    if (name == u"." || name == u"..") continue;
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                          !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    items.push_back(FolderItem{name, isFolder});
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

bool RemoveTree(const WString& path) { return Remove(WithoutTrailingSeparator(path)); }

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
  return !ours.empty() && OwnerOf(path) == ours;
}
