#pragma once
#include <string>

// All the bytes of the file at `path` (a path of the system). False when it cannot be opened or
// read, with errno telling why (ENOENT: there is no such file).
bool ReadWholeNativeFile(const std::string& path, std::string& bytes);
