// The reason of a failed file operation on Windows: the GetLastError of the call that failed,
// kept per thread until the next failure (later calls, even successful ones, may reset the
// system's own).
#include <windows.h>

#include <string>

#include "platform/win32/kept_file_error.h"
#include "sys/file_error.h"

namespace {

thread_local DWORD g_kept = 0;

const char* Words(DWORD code) {
  switch (code) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return "in use";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "not found";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "exists already";
    case ERROR_DIR_NOT_EMPTY: return "folder not empty";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "disk full";
    case ERROR_WRITE_PROTECT: return "read-only volume";
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return "name too long";
    case ERROR_NOT_SAME_DEVICE: return "on another volume";
    case ERROR_INVALID_NAME: return "invalid name";
    case ERROR_DIRECTORY: return "not a folder";
    case ERROR_FILE_TOO_LARGE: return "too large";
  }
  return nullptr;
}

}  // namespace

void KeepFileError(DWORD code) { g_kept = code ? code : ERROR_GEN_FAILURE; }

FileError LastFileError() { return FileError{static_cast<uint32_t>(g_kept)}; }

std::string FileError::Text() const {
  if (code == 0) return std::string();
  const std::string number = "error " + std::to_string(code);
  const char* words = Words(static_cast<DWORD>(code));
  return words ? std::string(words) + " (" + number + ")" : number;
}
