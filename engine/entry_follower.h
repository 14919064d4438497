#pragma once
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>

#include "engine/destination_clashes.h"
#include "engine/extract_package.h"
#include "engine/followed_entries.h"
#include "engine/local_header.h"
#include "engine/package_arrival.h"
#include "engine/package_reader.h"
#include "engine/package_stream_observer.h"
#include "sys/thread_priority.h"
#include "sys/text.h"

// Where the follower unpacks, and what it may leave out.
struct FollowTarget {
  WString staging;  // ending in a separator
  // Names are held to the length the platform allows below it (empty: the staging folder).
  WString finalFolder;
  // Asked about each file entry, as extraction asks (may be empty); the header holds no mode, so
  // a file left out is asked again with the directory's.
  UnchangedFile unchanged;
};

// The entry follower: a thread follows the local headers behind the bytes already arrived and
// unpacks into staging each entry whose data has fully arrived, through the engine's one reader
// (PackageReader). It stops following at the central directory, at an entry whose sizes follow
// its data (a data descriptor) and at anything it cannot read: those entries wait for the
// directory. Entries are unpacked out of the archive's order only when none can overwrite another;
// a clash, or an entry the reader does not read as its header says, discards the arrival.
//
// It runs below the program's other threads: it unpacks on time the download leaves, and gets its
// normal priority back once Stop waits for it.
class EntryFollower {
 public:
  // `archivePath` and `target` are held, not copied: they outlive the follower.
  EntryFollower(PackageArrival& arrival, const WString& archivePath, const FollowTarget& target,
                PackageStreamObserver* observer = nullptr);
  EntryFollower(const EntryFollower&) = delete;
  EntryFollower& operator=(const EntryFollower&) = delete;
  ~EntryFollower() { Stop(); }

  // False when no thread could be made (everything is then unpacked once the package is whole).
  bool Start();
  // Once the arrival has stopped: the follower ends after the entry it is unpacking.
  void Stop();

  // After Stop: what it followed.
  const FollowedEntries& Followed() const { return followed_; }

 private:
  enum class Outcome { kDone, kStop, kDiscard };
  void Follow();
  // Waits until `bytes` of the file are there; false when the arrival ends first.
  bool WaitFor(uint64_t bytes) {
    const ArrivalState arrived = waiter_.WaitForBytes(bytes);
    return arrived.bytes >= bytes && !arrived.Ended();
  }
  // A wait for one more block than `seen`: false when the arrival ends first.
  bool WaitForBlock(uint64_t seen) { return !waiter_.WaitForBlock(seen).Ended(); }
  bool ReadAt(uint64_t offset, size_t size, std::string& bytes);
  // Unpacks the entry of `header` (or leaves it to the directory): kStop when following must end
  // there (the entry cannot be read, or the arrival ends), kDiscard when what arrived is worth
  // nothing any more.
  Outcome UnpackEntry(const LocalHeader& header);

  PackageArrival& arrival_;
  PackageArrival::Waiter waiter_;
  const WString& archive_;
  const FollowTarget& target_;
  const WString& final_;
  PackageStreamObserver* const observer_;

  LoweredUntilWaitedFor priority_;
  std::thread thread_;

  // The thread's own, read by others only after Stop.
  // One reader for every entry, so that its buffers are made once; closed between entries.
  PackageReader reader_;
  std::FILE* headers_ = nullptr;  // the archive, for reading headers
  std::string window_;            // arrived bytes read from it, from windowStart_
  uint64_t windowStart_ = 0;
  DestinationClashes clashes_;
  FollowedEntries followed_;
};
