/*
 * Opens files as C streams from UTF-16 paths, giving null for an empty path or a failure. Where
 * sharing or checks matter, a Win32 handle is opened first, then wrapped in a C descriptor and
 * that in a stream; each wrap takes over ownership, so closing the stream closes all three.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/win32/wide_path.h"
#include "sys/open_file.h"

std::FILE* OpenFile(const WString& path, const char* mode) {
  if (path.empty()) return nullptr;
  WString wideMode;
  for (const char* m = mode; *m; ++m) wideMode += static_cast<char16_t>(*m);
  return _wfopen(W(SystemPath(path)), W(wideMode));
}

std::FILE* OpenFileSharedForReading(const WString& path) {
  if (path.empty()) return nullptr;
  HANDLE handle = CreateFileW(W(SystemPath(path)), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "rb");
  // The descriptor owns the handle by now, so _close ends both; CloseHandle as well would close it
  // twice.
  if (!file) _close(fd);
  return file;
}

std::FILE* OpenRegularFileForWriting(const WString& path) {
  if (path.empty()) return nullptr;
  // The reparse point itself is opened, not what it points to; it is truncated only after the
  // checks, so a refused file keeps its bytes.
  HANDLE handle =
      CreateFileW(W(SystemPath(path)), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  // A link count above 1 means the same bytes have another name elsewhere, which writing here
  // would change too.
  const bool regular =
      GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
      info.nNumberOfLinks == 1;
  // The new handle stands at byte 0, so SetEndOfFile cuts the file to nothing.
  if (!regular || !SetEndOfFile(handle)) {
    CloseHandle(handle);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) _close(fd);
  return file;
}
