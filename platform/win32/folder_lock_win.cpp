// A lock file on Windows: LockFileEx on its first byte. The system removes the lock when the
// handle closes, also when the process is ended.
#include <windows.h>

#include "platform/win32/kept_file_error.h"
#include "platform/win32/wide_path.h"
#include "sys/folder_lock.h"

struct FolderLock::Lock {
  HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

HANDLE OpenLockFile(const WString& path, DWORD access) {
  return CreateFileW(W(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

FolderLock::FolderLock() = default;

FolderLock::~FolderLock() { Release(); }

FolderLock::Result FolderLock::Acquire(const WString& lockFile) { return Take(lockFile, false); }

FolderLock::Result FolderLock::AcquireWaiting(const WString& lockFile) {
  return Take(lockFile, true);
}

FolderLock::Result FolderLock::Take(const WString& lockFile, bool wait) {
  Release();
  HANDLE file = OpenLockFile(lockFile, GENERIC_READ | GENERIC_WRITE);
  // Another account's file may be readable only; a lock needs no more.
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    file = OpenLockFile(lockFile, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) {
    FailWithLastError();
    return Result::kFailed;
  }
  OVERLAPPED at = {};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!LockFileEx(file, flags, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return Result::kHeld;
    KeepFileError(error);
    return Result::kFailed;
  }
  lock_ = std::make_unique<Lock>(Lock{file});
  return Result::kTaken;
}

void FolderLock::Release() {
  if (!lock_) return;
  OVERLAPPED at = {};
  UnlockFileEx(lock_->file, 0, 1, 0, &at);
  CloseHandle(lock_->file);
  lock_.reset();
}
