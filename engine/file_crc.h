#pragma once
#include <cstdint>

#include "sys/text.h"

// True when `path` is a regular file of exactly `size` bytes (more than none) whose CRC-32 is
// `crc`: the file an archive entry of that size and CRC would write.
bool FileHasContent(const WString& path, uint64_t size, uint32_t crc);
