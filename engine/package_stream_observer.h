#pragma once
#include "engine/followed_entries.h"
#include "engine/package_arrival.h"

// What a test watches of the stream: the follower's waits (as an ArrivalWatcher, under the
// arrival's lock), and each entry it follows, on its thread, as soon as it is done. Nothing in the
// program sets one.
class PackageStreamObserver : public ArrivalWatcher {
 public:
  // An entry followed: unpacked into staging, or left out because it is in place already.
  virtual void EntryFollowed(const EntryExtent& extent) = 0;
};
