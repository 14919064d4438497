#include <windows.h>

#include "sys/thread_priority.h"

void LowerThisThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST); }
