#pragma once
#include <cerrno>

// The file faces' side of LastFileError (sys/file_error.h).
void KeepFileError(int code);

// Keeps errno as the reason and answers false, for `return FailWithErrno();` right after the
// call that failed.
inline bool FailWithErrno() {
  KeepFileError(errno);
  return false;
}
