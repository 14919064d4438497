#pragma once
#include <cstdint>
#include <mutex>

// A thread whose work pays only on spare processor time (unpacking beside a download that needs
// the processors itself) lowers itself below the rest of the program: it then runs on what the
// program's other threads, and other programs, leave over.
class LoweredThread {
 public:
  LoweredThread() = default;
  LoweredThread(LoweredThread&& other) noexcept;
  LoweredThread& operator=(LoweredThread&& other) noexcept;
  LoweredThread(const LoweredThread&) = delete;
  LoweredThread& operator=(const LoweredThread&) = delete;
  ~LoweredThread();

  // Lowers the calling thread.
  static LoweredThread LowerThisThread();

  // From any thread, once someone waits for the lowered thread: it gets its former priority back,
  // so that busy programs around cannot keep it waiting. Windows allows this. Linux lets only
  // privileged processes raise a thread again, so there it may stay low; in a desktop session the
  // scheduler weighs it only against the threads of its own session group, which then wait.
  void Restore();

 private:
  // Lets go of the thread, its priority as it is (the platform's part, as are the two above).
  void Release();

  std::intptr_t thread_ = 0;  // Windows: a handle of the thread; Linux: its thread id; 0: none
  int previous_ = 0;          // the priority it had (Windows) or its nice value (Linux)
};

// A worker thread lowered until someone waits for it: the worker calls LowerThisThread as it
// starts, the one that waits calls WaitedFor before it joins. From then on the worker runs at
// its former priority, whichever of the two calls came first.
class LoweredUntilWaitedFor {
 public:
  void LowerThisThread();
  void WaitedFor();

 private:
  std::mutex lock_;
  bool waitedFor_ = false;
  LoweredThread lowered_;
};
