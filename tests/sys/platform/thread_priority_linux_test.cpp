#include <sys/syscall.h>
#include <unistd.h>

#include "tests/sys/thread_priority_check.h"

namespace {

// The calling thread's nice value (the system call answers 20 minus it).
int CallerNice() { return 20 - static_cast<int>(syscall(SYS_getpriority, 0, syscall(SYS_gettid))); }

// Raising a thread again needs the privilege; without it the thread stays low.
TEST(LoweredThread, LowersTheCallerAloneAndRestoreGivesItsNiceBack) {
  CheckLowerAndRestore(CallerNice, 19, geteuid() == 0);
}

TEST(LoweredUntilWaitedFor, EndsAtItsNiceWhicheverComesFirst) {
  CheckLoweredUntilWaitedFor(CallerNice, 19, geteuid() == 0);
}

}  // namespace
