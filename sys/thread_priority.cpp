#include "sys/thread_priority.h"

#include <utility>

LoweredThread::LoweredThread(LoweredThread&& other) noexcept
    : thread_(std::exchange(other.thread_, 0)), previous_(other.previous_) {}

LoweredThread& LoweredThread::operator=(LoweredThread&& other) noexcept {
  if (this != &other) {
    Release();
    thread_ = std::exchange(other.thread_, 0);
    previous_ = other.previous_;
  }
  return *this;
}

LoweredThread::~LoweredThread() { Release(); }

void LoweredUntilWaitedFor::LowerThisThread() {
  LoweredThread lowered = LoweredThread::LowerThisThread();
  std::lock_guard<std::mutex> guard(lock_);
  if (waitedFor_) lowered.Restore();
  else lowered_ = std::move(lowered);
}

void LoweredUntilWaitedFor::WaitedFor() {
  std::lock_guard<std::mutex> guard(lock_);
  waitedFor_ = true;
  lowered_.Restore();
}
