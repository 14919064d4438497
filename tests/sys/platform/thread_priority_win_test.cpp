#include <windows.h>

#include "tests/sys/thread_priority_check.h"

namespace {

int CallerPriority() { return GetThreadPriority(GetCurrentThread()); }

TEST(LoweredThread, LowersTheCallerAloneAndRestoreGivesItsPriorityBack) {
  CheckLowerAndRestore(CallerPriority, THREAD_PRIORITY_LOWEST, true);
}

TEST(LoweredUntilWaitedFor, EndsAtItsPriorityWhicheverComesFirst) {
  CheckLoweredUntilWaitedFor(CallerPriority, THREAD_PRIORITY_LOWEST, true);
}

}  // namespace
