// The volume is flushed once when the process may open it (elevated), else file by file. NTFS
// logs its metadata in order, so the journal's own write-through flush covers the renames before
// it.
#include <windows.h>

#include "platform/win32/kept_file_error.h"
#include "platform/win32/wide_path.h"
#include "sys/disk_flush.h"
#include "sys/file_tree.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// "\\?\Volume{...}" (or "\\.\C:") of the volume holding `folder`, without a trailing separator.
WString VolumeDevice(const WString& folder) {
  wchar_t mountPoint[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(W(folder), mountPoint, MAX_PATH)) return WString();
  wchar_t name[MAX_PATH + 1] = {};
  WString device = GetVolumeNameForVolumeMountPointW(mountPoint, name, MAX_PATH) ? FromW(name)
                                                                                 : WString();
  if (device.empty()) {
    const WString root = FromW(mountPoint);
    if (root.size() < 2 || root[1] != u':') return WString();
    device = u"\\\\.\\" + root.substr(0, 2);
  }
  while (!device.empty() && IsSeparator(device.back())) device.pop_back();
  return device;
}

// FlushFileBuffers on a handle opened for writing; false when it cannot be opened or flushed,
// with the system's reason kept when `keepError`.
bool FlushPath(const WString& path, DWORD flags, bool keepError) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(W(path), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (keepError) KeepFileError(GetLastError());
    return false;
  }
  const bool ok = FlushFileBuffers(handle) != 0;
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!ok && keepError) KeepFileError(error);
  return ok;
}

bool FlushTree(const WString& path) {
  const DWORD attributes = GetFileAttributesW(W(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithLastError();
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;  // a link: not ours to flush
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    std::vector<FolderItem> items;
    if (!ListFolder(path, items)) return false;  // its reason kept
    bool all = true;
    for (const FolderItem& item : items) all = FlushTree(path + u"\\" + item.name) && all;
    return all;
  }
  // A read-only file cannot be opened for writing: its data is left to the lazy writer (within
  // seconds), the one gap of this fallback.
  if (attributes & FILE_ATTRIBUTE_READONLY) return true;
  return FlushPath(path, FILE_ATTRIBUTE_NORMAL, true);
}

}  // namespace

bool FlushToDisk(const WString& folder, const std::vector<WString>& items) {
  if (!DiskFlushing()) return true;
  const WString device = VolumeDevice(folder);
  // Refused (not elevated) or not supported (Wine): file by file instead.
  if (!device.empty() && FlushPath(device, 0, false)) return true;
  bool all = true;
  for (const WString& item : items) {
    WString path = folder + item;
    while (path.size() > 3 && IsSeparator(path.back())) path.pop_back();
    all = FlushTree(path) && all;
  }
  return all;
}
