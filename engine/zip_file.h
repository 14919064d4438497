#pragma once
#include <cstdint>
#include <string>

#include "sys/text.h"

// Opens a ZIP archive by its wide path for minizip's reader (an unzFile), or nullptr. The only
// platform-specific step of reading archives: how a file name reaches the file functions.
void* OpenZipFile(const WString& path);

// Opens an archive that is still being written, for minizip's reader: its first `length` bytes
// (at most 2 GB) followed by `tail`, as if that were the whole file. The file is opened shared, so
// the writer may go on, rename it or delete it meanwhile. Null when it cannot be opened.
void* OpenPartialZipFile(const WString& path, uint64_t length, const std::string& tail);
