#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "sys/thread_priority.h"

namespace {

// Linux keeps a nice value per thread: with a thread id, setpriority changes that thread alone.
// Made as a plain system call because the project's own sys/resource.h shadows the C library's.
constexpr long kPrioProcess = 0;
constexpr long kNormalNice = 0;
constexpr long kLowestNice = 19;

void SetNice(std::intptr_t thread, long nice) { syscall(SYS_setpriority, kPrioProcess, thread, nice); }

}  // namespace

LoweredThread::LoweredThread(LoweredThread&& other) noexcept : thread_(std::exchange(other.thread_, 0)) {}

LoweredThread& LoweredThread::operator=(LoweredThread&& other) noexcept {
  if (this != &other) thread_ = std::exchange(other.thread_, 0);
  return *this;
}

LoweredThread::~LoweredThread() = default;

LoweredThread LoweredThread::LowerThisThread() {
  LoweredThread lowered;
  lowered.thread_ = syscall(SYS_gettid);
  SetNice(lowered.thread_, kLowestNice);
  return lowered;
}

void LoweredThread::Restore() {
  if (thread_) SetNice(thread_, kNormalNice);  // refused without the privilege
  Release();
}

void LoweredThread::Release() { thread_ = 0; }
