#include "engine/package_arrival.h"

#include <cassert>

PackageArrival::Waiter::Waiter(PackageArrival& arrival, ArrivalWatcher* watcher)
    : arrival_(arrival), watcher_(watcher) {
  // Before any thread waits: no lock needed.
  refused_ = arrival_.waiterCount_ >= kMaxWaiters;
  assert(!refused_ && "more waiters than PackageArrival::kMaxWaiters");
  if (!refused_) arrival_.waiters_[arrival_.waiterCount_++] = this;
}

bool PackageArrival::Waiter::Woken(const ArrivalState& state) const {
  if (state.Ended()) return true;
  switch (wait_.kind) {
    case ArrivalWait::Kind::kBytes: return state.bytes >= wait_.target;
    case ArrivalWait::Kind::kBlock: return state.blocks > wait_.target;
    default: return true;
  }
}

void PackageArrival::Waiter::Tell() {
  if (watcher_) watcher_->Changed(wait_, arrival_.state_);
}

ArrivalState PackageArrival::Waiter::Wait(ArrivalWait wait) {
  std::unique_lock<std::mutex> guard(arrival_.lock_);
  if (refused_) {
    // Its thread leaves the file to be read once it is whole.
    ArrivalState discarded = arrival_.state_;
    discarded.discarded = true;
    return discarded;
  }
  wait_ = wait;
  if (wait.kind == ArrivalWait::Kind::kBytes) wantsBytes_ = wait.target;
  Tell();
  changed_.wait(guard, [&] { return Woken(arrival_.state_); });
  wait_ = ArrivalWait();
  Tell();
  return arrival_.state_;
}

void PackageArrival::Waiter::Ended() {
  std::lock_guard<std::mutex> guard(arrival_.lock_);
  wait_ = {ArrivalWait::Kind::kEnded, 0};
  Tell();
}

void PackageArrival::AttemptStarting() {
  std::lock_guard<std::mutex> guard(lock_);
  newAttempt_ = true;
}

void PackageArrival::BlockWritten(int64_t fileSize, bool fromZero) {
  std::lock_guard<std::mutex> guard(lock_);
  const uint64_t size = static_cast<uint64_t>(fileSize);
  // A later attempt that writes the file from its start again brings bytes that need not be the
  // ones read so far.
  const bool discards = (newAttempt_ && fromZero && state_.bytes > 0) || size < state_.bytes;
  if (discards) state_.discarded = true;
  newAttempt_ = false;
  state_.bytes = size;
  ++state_.blocks;
  Wake(discards);
}

void PackageArrival::End(bool discard) {
  std::lock_guard<std::mutex> guard(lock_);
  (discard ? state_.discarded : state_.stopping) = true;
  Wake(true);
}

ArrivalState PackageArrival::State() {
  std::lock_guard<std::mutex> guard(lock_);
  return state_;
}

void PackageArrival::Wake(bool everyone) {
  for (int i = 0; i < waiterCount_; ++i) {
    Waiter* waiter = waiters_[i];
    // Only a block that brings what a waiting thread needs wakes it.
    const bool wanted = waiter->wait_.kind == ArrivalWait::Kind::kBlock ||
                        state_.bytes >= waiter->wantsBytes_;
    if (everyone || wanted) waiter->changed_.notify_one();
    waiter->Tell();
  }
}
