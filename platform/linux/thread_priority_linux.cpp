#include <sys/syscall.h>
#include <unistd.h>

#include "sys/thread_priority.h"

namespace {

// Linux keeps a nice value per thread: with a thread id, setpriority changes that thread alone.
// Made as a plain system call because the project's own sys/resource.h shadows the C library's.
constexpr long kPrioProcess = 0;
constexpr long kLowestNice = 19;

void SetNice(std::intptr_t thread, long nice) { syscall(SYS_setpriority, kPrioProcess, thread, nice); }

// The system call answers 20 minus the nice value (1 to 40), never a negative number but errors.
long Nice(std::intptr_t thread) {
  const long answer = syscall(SYS_getpriority, kPrioProcess, thread);
  return answer > 0 ? 20 - answer : 0;
}

}  // namespace

LoweredThread LoweredThread::LowerThisThread() {
  LoweredThread lowered;
  lowered.thread_ = syscall(SYS_gettid);
  lowered.previous_ = static_cast<int>(Nice(lowered.thread_));
  SetNice(lowered.thread_, kLowestNice);
  return lowered;
}

void LoweredThread::Restore() {
  if (thread_) SetNice(thread_, previous_);  // refused without the privilege
  Release();
}

void LoweredThread::Release() { thread_ = 0; }
