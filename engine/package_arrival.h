#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

// What has arrived of the archive file as the download writes it.
struct ArrivalState {
  uint64_t bytes = 0;   // the file's size at the last block
  uint64_t blocks = 0;  // blocks written so far
  bool stopping = false;   // the download is over
  bool discarded = false;  // what arrived so far no longer counts (the file started again)

  bool Ended() const { return stopping || discarded; }
};

// What a waiter waits for: the file to hold `target` bytes (kBytes), a block after the
// `target`th (kBlock), nothing; kEnded once it waits no more.
struct ArrivalWait {
  enum class Kind { kNothing, kBytes, kBlock, kEnded };
  Kind kind = Kind::kNothing;
  uint64_t target = 0;
};

// Watches one waiter (tests that must know when it has caught up): called under the arrival's
// lock each time the wait or what has arrived changes, in the order of the changes.
class ArrivalWatcher {
 public:
  virtual ~ArrivalWatcher() = default;
  virtual void Changed(const ArrivalWait& wait, const ArrivalState& arrived) = 0;
};

// The arrival stage: the download's thread tells it of each attempt and each block written; the
// threads that follow the file (the follower, the digest) wait on it for the bytes they need.
// Each waiter has its own condition variable, and a block wakes it only when it brings what it
// waits for. A later attempt that writes the file from its start again, or a file that shrinks,
// discards what arrived: the bytes need not be the ones read so far.
class PackageArrival {
 public:
  // One thread's waits on the arrival (made before the download starts, living as long; at most
  // kMaxWaiters: one more is a mistake, refused so that its waits end at once as discarded).
  class Waiter {
   public:
    explicit Waiter(PackageArrival& arrival, ArrivalWatcher* watcher = nullptr);
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Until the file holds `bytes`, or the arrival ends; what has arrived then.
    ArrivalState WaitForBytes(uint64_t bytes) { return Wait({ArrivalWait::Kind::kBytes, bytes}); }
    // Until a block after the `seen`th, or the arrival ends.
    ArrivalState WaitForBlock(uint64_t seen) { return Wait({ArrivalWait::Kind::kBlock, seen}); }
    // The thread waits no more (its watcher hears so).
    void Ended();

   private:
    friend class PackageArrival;
    ArrivalState Wait(ArrivalWait wait);
    // With the arrival's lock held.
    void Tell();
    bool Woken(const ArrivalState& state) const;

    PackageArrival& arrival_;
    ArrivalWatcher* const watcher_;
    std::condition_variable changed_;
    ArrivalWait wait_;
    uint64_t wantsBytes_ = 0;  // the last bytes waited for: a block below them wakes nobody
    bool refused_ = false;     // beyond kMaxWaiters: never woken, so never made to wait
  };

  PackageArrival() = default;
  PackageArrival(const PackageArrival&) = delete;
  PackageArrival& operator=(const PackageArrival&) = delete;

  // The download's thread: a new attempt begins; then each block that reached the file.
  void AttemptStarting();
  void BlockWritten(int64_t fileSize, bool fromZero);
  // The download is over: every wait ends.
  void Stop() { End(false); }
  // What arrived no longer counts (a reader met bytes it cannot use): every wait ends.
  void Discard() { End(true); }
  ArrivalState State();

 private:
  void End(bool discard);
  // With lock_ held: wakes each waiter whose wait the state ends (`everyone`: all of them).
  void Wake(bool everyone);

  std::mutex lock_;
  ArrivalState state_;
  bool newAttempt_ = false;
  static constexpr int kMaxWaiters = 2;  // the follower and the digest
  Waiter* waiters_[kMaxWaiters] = {};
  int waiterCount_ = 0;
};
