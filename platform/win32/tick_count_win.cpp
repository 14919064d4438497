/*
 * Supplies GetTickCount's milliseconds since system start, wrapping after about 49.7 days.
 */
#include <windows.h>

#include "sys/tick_count.h"

uint32_t TickCount() { return GetTickCount(); }
