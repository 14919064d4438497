/*
 * Asks Windows how many bytes the calling user may still write on the drive named by a path's
 * first two characters.
 */
#include "sys/disk_space.h"

#include <windows.h>

#include "platform/win32/wide_path.h"

bool GetFreeDiskSpace(const WString& folder, uint64_t& available) {
  ULARGE_INTEGER forCaller;
  if (!GetDiskFreeSpaceExW(W(folder.substr(0, 2)), &forCaller, nullptr, nullptr)) return false;
  available = forCaller.QuadPart;
  return true;
}
