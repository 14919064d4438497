#pragma once
#include <windows.h>

// The file faces' side of LastFileError (sys/file_error.h).
void KeepFileError(DWORD code);

// Keeps GetLastError as the reason and answers false, for `return FailWithLastError();` right
// after the call that failed.
inline bool FailWithLastError() {
  KeepFileError(GetLastError());
  return false;
}
