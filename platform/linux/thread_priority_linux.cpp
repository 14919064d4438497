#include <sys/syscall.h>
#include <unistd.h>

#include "sys/thread_priority.h"

void LowerThisThreadPriority() {
  // Linux keeps a nice value per thread: with a thread id, setpriority changes that thread alone.
  // Made as a plain system call because the project's own sys/resource.h shadows the C library's.
  constexpr long kPrioProcess = 0;
  constexpr long kLowestNice = 19;
  syscall(SYS_setpriority, kPrioProcess, syscall(SYS_gettid), kLowestNice);
}
