/*
 * Derives a millisecond counter from the system's monotonic clock.
 */
#include <time.h>

#include "sys/tick_count.h"

uint32_t TickCount() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // Wraps to 0 about every 49.7 days.
  return static_cast<uint32_t>(ms);
}
