#pragma once
#include "sys/text.h"

// Opens a ZIP archive by its wide path for minizip's reader (an unzFile), or nullptr. The only
// platform-specific step of reading archives: how a file name reaches the file functions.
void* OpenZipFile(const WString& path);
