#pragma once
#include <cstdint>

// Milliseconds since the system started, wrapping at 2^32 like Windows' GetTickCount.
uint32_t TickCount();
