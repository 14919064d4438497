#pragma once
#include <cstdio>

#include "sys/text.h"

// fopen with a wide path ("\\" is a separator on Linux too); null on failure.
std::FILE* OpenFile(const WString& path, const char* mode);

// Opens a file for reading while another handle may still write it, rename it or delete it (on
// Windows, with every kind of sharing). Null on failure.
std::FILE* OpenFileSharedForReading(const WString& path);

// Opens the file at `path` for writing from its start, made when missing, like fopen(path, "wb"),
// but only a regular file with one name. A final link (a symbolic link; on Windows any reparse
// point), a folder, a device, a pipe or a file with further hard links is refused and left as it
// was: a program with more rights than whoever named the path must not overwrite another file
// through it. Null on failure.
std::FILE* OpenRegularFileForWriting(const WString& path);
