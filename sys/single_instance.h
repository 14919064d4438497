#pragma once
#include <memory>

#include "sys/text.h"

// A named lock that marks the one running instance of a program for the current user, held from
// Acquire until Release or destruction.
// - Windows: a named mutex (CreateMutexW, initial owner); another instance is
//   ERROR_ALREADY_EXISTS.
// - Linux: flock on a file named after the lock in a folder only the user can change: the private
//   runtime folder ($XDG_RUNTIME_DIR, /run/user/UID), else qh-runtime-UID in the temporary folder,
//   else, when another user has taken that name, qh-runtime in the user's cache folder. The kernel
//   drops the lock when the process dies, however it dies, so a left-over file never blocks the
//   next start.
class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False only when another process holds the lock of that name. When the lock cannot be made for
  // any other reason the answer is true: the program runs anyway, without the guard.
  bool Acquire(const WString& name);
  // Gives the lock up (nothing when none is held). Idempotent.
  void Release();

 private:
  struct Lock;  // each platform's handle, defined in its source
  std::unique_ptr<Lock> lock_;
};
