#include <windows.h>

#include "sys/thread_priority.h"

namespace {

HANDLE Handle(std::intptr_t thread) { return reinterpret_cast<HANDLE>(thread); }

}  // namespace

// Windows schedules by strict priority: a lowered thread runs only while no thread of normal
// priority wants the processor, which is why Restore matters before anyone waits for it.
LoweredThread LoweredThread::LowerThisThread() {
  LoweredThread lowered;
  HANDLE self = nullptr;
  // GetCurrentThread is a pseudo handle that means the caller; Restore runs on another thread.
  // Without a handle to restore it with, the thread is not lowered at all.
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                      THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, 0)) {
    lowered.thread_ = reinterpret_cast<std::intptr_t>(self);
    lowered.previous_ = GetThreadPriority(GetCurrentThread());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  }
  return lowered;
}

void LoweredThread::Restore() {
  if (thread_) SetThreadPriority(Handle(thread_), previous_);
  Release();
}

void LoweredThread::Release() {
  if (thread_) CloseHandle(Handle(thread_));
  thread_ = 0;
}
