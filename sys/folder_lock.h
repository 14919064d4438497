#pragma once
#include <memory>

#include "sys/text.h"

// A lock that belongs to a place on disk rather than to a user: a lock file that every account
// and process opens, one of them holding it at a time. It is held from Acquire until Release or
// destruction, and the system drops it when the process ends, however it ends, so a file left
// behind never blocks anybody. The file itself stays: removing it could let two processes lock
// two different files.
// - Linux: flock on the file; a file this process makes gets mode 0644 whatever the umask, so
//   that other accounts can open it (flock needs no write access). Links are not followed.
// - Windows: LockFileEx on the file, opened with read and write sharing (never delete sharing,
//   so that nobody can swap the file while it is open).
class FolderLock {
 public:
  enum class Result {
    kTaken,
    kHeld,    // another process (or another FolderLock of this one) holds it
    kFailed,  // the file cannot be made or opened; LastFileError says why
  };

  FolderLock();
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Never waits.
  Result Acquire(const WString& lockFile);
  // Waits for the holder to let go: for a lock held only for moments (a small file's rewrite).
  Result AcquireWaiting(const WString& lockFile);
  // Idempotent.
  void Release();
  bool Held() const { return lock_ != nullptr; }

 private:
  struct Lock;  // each platform's handle, defined in its source
  Result Take(const WString& lockFile, bool wait);
  std::unique_ptr<Lock> lock_;
};
