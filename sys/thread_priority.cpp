/*
 * Hands a lowered thread from one owner to another: a move zeroes the source's thread_, and
 * assignment first releases the thread already held.
 */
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
