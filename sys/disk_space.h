#pragma once
#include <cstdint>

#include "sys/text.h"

// Bytes free to the calling user (not the volume's total free bytes) on the volume that holds
// `folder`. Windows: the drive named by the folder's first two characters (C:), as
// GetDiskFreeSpaceExW takes it; a network path fails. Linux: statvfs of the folder, or of its
// nearest existing parent when it does not exist yet. False when the volume cannot be asked.
bool GetFreeDiskSpace(const WString& folder, uint64_t& available);
