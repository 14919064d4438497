#pragma once
#include <cstdio>

#include "sys/text.h"

// Single-step file operations on wide paths. Both "\\" and "/" separate folders on every
// platform. Failures are reported by the result only.

// True if `path` names an existing folder.
bool IsFolder(const WString& path);
// Creates one folder whose parent exists; true if it was created.
bool MakeFolder(const WString& path);
// Deletes a file; true if it was deleted.
bool RemoveFile(const WString& path);
// fopen with a wide path; null on failure.
std::FILE* OpenFile(const WString& path, const char* mode);
