// The single-instance lock on Windows: a named mutex. The system closes it with the last handle,
// so a killed instance leaves nothing behind.
#include <windows.h>

#include "platform/win32/wide_path.h"
#include "sys/single_instance.h"

struct SingleInstance::Lock {
  HANDLE mutex = nullptr;
};

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Acquire(const WString& name) {
  Release();
  HANDLE mutex = CreateMutexW(nullptr, TRUE, W(name));
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  if (mutex) lock_ = std::make_unique<Lock>(Lock{mutex});
  return true;
}

void SingleInstance::Release() {
  if (!lock_) return;
  ReleaseMutex(lock_->mutex);
  CloseHandle(lock_->mutex);
  lock_.reset();
}
